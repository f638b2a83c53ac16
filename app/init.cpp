// Start-up of the state record, the hooks of the lower layers, the per-frame io update and the
// end of the run.
#include "app/init.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/msg.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "channels/channel.h"
#include "console/args.h"
#include "console/console.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "ctrl/command.h"
#include "files/file_load.h"
#include "db/db.h"
#include "files/globals.h"
#include "files/map_item.h"
#include "input/key.h"
#include "input/mouse.h"
#include "net/curl.h"
#include "net/github.h"
#include "net/osc.h"
#include "platform/os.h"
#include "render/glut.h"
#include "render/hud.h"
#include "render/texture.h"

namespace {

// The record page of a node is this address with its record id appended; the globals file and
// "-u" replace it.
const char kBrowserUrlDefault[] = "http://localhost/docs/id.html?id=";
const char kGithubRepoDefault[] = "kestrove/qaro";

// calloc hands the start-up records over zeroed, so a field no init function sets starts at 0 or
// NULL. A replacement must return zeroed memory that free() accepts, because npCloseData releases
// these records with free().
void* defaultInitAlloc(size_t count, size_t size, const char* what) {
  (void)what;
  return calloc(count, size);
}
NPinitAllocFn gInitAlloc = defaultInitAlloc;

}  // namespace

void npSetInitAlloc(NPinitAllocFn alloc) { gInitAlloc = alloc ? alloc : defaultInitAlloc; }

void npInitHooks(void) {
  npSetNodeReleaseHook(npChForgetNode);
  npFileSetLoadHooks(npChSubscribeAll, npLoadTexture);
  npSetWindowHook(npTakeWindowSettings);
  npCtrlSetConsoleHook(npConsoleCmd);
  npOscSetHooks(npCtrlCommand, npGlutMotion);
  npGithubSetTextureHook(npLoadTexture);
}

NPdata* npInitData(int argc, char** argv) {
  // The hooks go in before the scene and io set-up, so a lower layer that needs a higher one
  // during start-up already has its route.
  npInitHooks();
  if (argc > 1) npPrintHelp(argv);

  npPrintf("%s v%d.%d.%d\n", kNPappName, kNPappVer, kNPappVerMajor, kNPappVerMinor);
  npPrintf("Starting...\n\n");
  npPrintf("kNPnodeMax: %d\n", kNPnodeMax);

  NPdata* data = (NPdata*)gInitAlloc(1, sizeof(NPdata), "NPdata");
  if (!data) {
    npPrintf("err 4213 - malloc failed cannot run app \n");
    exit(1);
  }
  // gData is set before the init calls below, so code under them can reach the record without the
  // parameter.
  gData = data;

  npInitScene(data);
  npInitIO(argc, argv, data);
  npInitCtrl(data);
  return gData;
}

// Writes defaults only. npInitSubsystems later lays the globals file and the command line over
// them, so a value set here is a fallback.
void npInitIO(int argc, char** argv, NPdata* data) {
  NPio* io = &data->io;

  io->currentTime = 0.0;
  io->startTime = 0.0;
  io->argc = argc;
  // Only the pointer is kept: the argument array must outlive the record's use of it, as
  // npInitSubsystems and the first frame read it again.
  io->argv = argv;
  io->targetFps = 60.0;
  // The period is the reciprocal of targetFps, about 0.0167 s for 60. npGlutDisplay holds the
  // frame by the period, so both must change together.
  io->targetPeriod = 1.0 / 60.0;
  io->deltaTime = 1.0 / 60.0;
  io->frameCount = 0;
  io->blink = 0;
  io->backgroundMode = 0;
  io->background_rgba[0] = 0.0f;
  io->background_rgba[1] = 0.0f;
  io->background_rgba[2] = 0.0f;
  io->background_rgba[3] = 1.0f;
  io->hideLevel = -1;
  io->axisLock[0] = io->axisLock[1] = io->axisLock[2] = 1;
  io->deleteMsgCount = 0;
  io->cmdMsgCount = 0;

  memset(io->browserUrl, 0, sizeof io->browserUrl);
  snprintf(io->browserUrl, sizeof io->browserUrl, "%s", kBrowserUrlDefault);
  memset(io->githubRepo, 0, sizeof io->githubRepo);
  snprintf(io->githubRepo, sizeof io->githubRepo, "%s", kGithubRepoDefault);

  npInitKey(data);
  npInitGLData(data);

  npInitChData(data);
  npInitOscData(&io->osc);
  npdbInit(data);
  npInitFilePaths(&io->file);
  nposUpdateTime(data);
}

void npInitGLData(NPdata* data) {
  NPgl* gl = &data->io.gl;

  gl->windowID = 0;
  snprintf(gl->name, sizeof gl->name, "%s", kNPappName);
  gl->width = 0;
  gl->height = 0;
  // npInitGlut passes this size and position to GLUT when it creates the window, so changes made
  // before then still take effect.
  gl->window_size_xy.x = 800;
  gl->window_size_xy.y = 510;
  gl->position_xy.x = 40;
  gl->position_xy.y = 40;
  gl->fullscreen = 1;
  gl->stereo = 0;
  gl->normalizeMode = 2;
  gl->shadeModel = 1;
  gl->alpha_mode = 1;
  gl->subsample = 1;
  gl->pickPass = 0;
  gl->pickID = 0;
  gl->screenGrab = 0;
  gl->screenGrabName[0] = '\0';

  gl->linkQueCount = 0;
  gl->linkPreQueCount = 0;
  // Both queues have a fixed capacity of kNPlinkQueMax node pointers. They borrow the nodes:
  // npCloseData frees the arrays and leaves the nodes to npFreeMapNodes.
  gl->linkQue = (NPnode**)gInitAlloc(kNPlinkQueMax, sizeof(NPnode*), "linkQue");
  if (!gl->linkQue) {
    npPrintf("err 4282 - malloc failed to allocate linkQue\n");
    exit(1);
  }
  gl->linkPreQue = (NPnode**)gInitAlloc(kNPlinkQueMax, sizeof(NPnode*), "linkPreQue");
  if (!gl->linkPreQue) {
    npPrintf("err 4283 - malloc failed to allocate linkPreQue\n");
    exit(1);
  }

  npInitOverlay(data);
  npInitTexPaths(&gl->textures, data);
}

void npInitOverlay(NPdata* data) {
  NPoverlay* overlay = &data->io.gl.overlay;
  for (int i = 0; i < 8; i++) overlay->displayFlags[i] = 1;
  npInitTags(&overlay->tags);
  npInitConsole(&overlay->console);
  npInitTextTag(&overlay->fpsTag);
  npInitHUD(data);
}

// Derives the data folders from the program folder by plain joining, which is why the trailing '/'
// matters: "/opt/app/" gives "/opt/app/usr/csv/". A result too long for its field is cut but still
// terminated.
NPfile* npInitFilePaths(NPfile* file) {
  file->loading = 0;
  file->saveSelect = 0;
  memset(file->appPath, 0, sizeof file->appPath);
  memset(file->csvPath, 0, sizeof file->csvPath);
  memset(file->imagePath, 0, sizeof file->imagePath);

  // the platform layer's cached program folder, with its trailing '/'
  char folder[kNPosPathMax + 1] = {0};
  int length = 0;
  nposGetCWD(folder, &length);
  // The buffer has one byte more than kNPosPathMax, so even a folder that fills it ends in a zero
  // byte.
  folder[kNPosPathMax] = '\0';

  snprintf(file->appPath, sizeof file->appPath, "%s", folder);
  snprintf(file->csvPath, sizeof file->csvPath, "%susr/csv/", folder);
  snprintf(file->imagePath, sizeof file->imagePath, "%susr/images/", folder);
  return file;
}

void npInitCtrl(NPdata* data) {
  NPctrl* ctrl = &data->ctrl;

  ctrl->rate = 0.05f;
  ctrl->fastRate = 0.5f;
  // Stays 1 through start-up until npInitGlut clears it, once the window is shown.
  ctrl->startupPrint = 1;
  ctrl->cmdValue = 0;
  for (int i = 0; i < kNPtoolRecordMax; i++) ctrl->toolRecord[i] = nullptr;

  // Without these the Select tool's region cannot exist and the draw pass would read through a
  // NULL record, so a failure ends the program as the other start-up tables do.
  NPtool* tool = (NPtool*)gInitAlloc(1, sizeof(NPtool), "NPtool");
  if (!tool) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPtool));
    exit(1);
  }
  // Slot 0 owns the tool, and the tool owns its region node; npCloseData frees both through this
  // slot.
  ctrl->toolRecord[0] = tool;

  NPnode* region = (NPnode*)gInitAlloc(1, sizeof(NPnode), "regionNode");
  if (!region) {
    npPostMsg("err 1012 - malloc failed NPnode", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPnode));
    exit(1);
  }
  // The region node is allocated directly and not made with npNodeNew, so npCloseData has to free
  // it by hand.
  InitNode(region);
  region->hide = 1;
  tool->regionNode = region;
}

// Second stage of start-up, run after npInitData has filled in the defaults and before npInitGlut,
// so no GL context exists yet and nothing here may make GL calls.
void npInitSubsystems(NPdata* data) {
  NPio* io = &data->io;

  io->osFuncSetNew = npNewOsFuncSet;
  io->osFuncSetHook = npOsHook;
  NPosFuncSet* set = io->osFuncSetNew();
  if (!set) {
    npPrintf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPosFuncSet));
    exit(1);
  }
  // The set returned by the hook is the one the record keeps, and npCloseData frees it with
  // npFreeOsFuncSet.
  io->osFuncSet = io->osFuncSetHook(set);

  // The globals file is read before the arguments are applied, so a command-line value replaces
  // one from the file.
  npLoadGlobals(data);
  npApplyArgMapItems(io->argc, io->argv, data);

  npInitCh(data);
  npInitMouse(data);
  npProcessOscArgs(io->argc, io->argv, data);  // the command line's ports and addresses win
  npOscStartListeners(data);
  npdbStart(data);

  npPostMsg("Init JANNSON", kNPmsgStartup, data);
  memset(&io->json, 0, sizeof io->json);
  io->json.page = -1;

  npPostMsg("Init CURL", kNPmsgStartup, data);
  npCurlInit(data);

  npPostMsg("Init GitHub", kNPmsgStartup, data);
  npGithubInit(&io->github, data);

  npPrintf("\n");
}

// Runs once per frame from npGlutDisplay, under the scene guard and after the hand-overs from
// other threads have been drained.
void npUpdateIO(NPdata* data) {
  NPio* io = &data->io;

  io->frameCount++;
  // These two counts cover one frame, so they restart here.
  io->deleteMsgCount = 0;
  io->cmdMsgCount = 0;

  npUpdateMouse(data);

  double whole = floor(io->currentTime);
  // On for the first half of every second: a time of 12.3 leaves 0.3 and gives 1, while 12.7
  // leaves 0.7 and gives 0.
  io->blink = (io->currentTime - whole < 0.5) ? 1 : 0;

  NPconsole* console = &io->gl.overlay.console;
  if (console->mode == kNPconsoleModeTagEdit) npConsoleLayout(console, data);

  npUpdateCh(data);
  npdbUpdate(data);
  npGithubUpdate(data);
}

// -- end of the run --

void npCloseData(NPdata* data) {
  if (!data) return;
  // nothing runs on beside the main thread from here on
  npStopThreads(data);
  npdbClose(data);

  // what start-up and the run made, newest first
  npChFreeRetired(&data->io.ch);
  // The exchange takes the track pointer and leaves NULL in one step, so the record no longer
  // refers to the freed tracks.
  npChFreeTracks(data->io.ch.tracks.exchange(nullptr));
  npFreeMapItems(data);
  npFreeOsFuncSet(data->io.osFuncSet);
  data->io.osFuncSet = nullptr;

  NPtool* tool = data->ctrl.toolRecord[0];
  if (tool) {
    // The child array is a separate block reached through the node, so it goes first.
    if (tool->regionNode) free(tool->regionNode->children);
    free(tool->regionNode);
    free(tool);
    data->ctrl.toolRecord[0] = nullptr;
  }

  NPgl* gl = &data->io.gl;
  NPtextures* textures = &gl->textures;
  for (int i = 0; i < kNPtexExtraPathMax; i++) {
    free(textures->extraPaths[i]);
    textures->extraPaths[i] = nullptr;
  }
  textures->extraPathCount = 0;
  npFreeMapNodes(data);  // the HUD items and every node of the scene, then the node tables
  npFreeTags(&gl->overlay.tags);
  free(gl->linkPreQue);
  free(gl->linkQue);
  gl->linkQue = gl->linkPreQue = nullptr;
  gl->linkQueCount = gl->linkPreQueCount = 0;

  // Cleared only if it still points at this record; npGlutDisplay returns at once when it is NULL.
  if (gData == data) gData = nullptr;
  free(data);
}
