// Application commands: each starts work that belongs to another part of the program.
#include "ctrl/cmd_app.h"

#include <atomic>
#include <cstring>

#include "channels/channel.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "files/file.h"
#include "files/file_load.h"
#include "files/fileviz.h"
#include "files/scene_set.h"
#include "net/github.h"
#include "net/web.h"
#include "render/hud_text.h"
#include "platform/os.h"
#include "video/capture.h"

namespace {

void sceneSlot(const char* name, NPdata* data) {
  if (data->io.key.shift)
    npSaveScene(name, data);
  else
    npOpenScene(name, data);
}

// Each use looks for capture devices again: new ones and those that failed to start are started,
// running ones keep their textures. Only textures this start really made are counted.
void videoCapture(NPdata* data) {
  npPostStatus("Init Video Capture and YUV->RGB shader", data);
  int before = npVideoTextureCount();
  npInitVideoCapture();
  npInitVideoTextures();
  int made = npVideoTextureCount() - before;
  if (made > 0) data->io.gl.textures.textureCount += made;
}

void databaseUpdate(NPdata* data) {
  if (data->io.key.shift)
    npdbSaveUpdate(data->io.dbs.activeDB, data);
  else
    npdbRequestLoadUpdate(data);
}

}  // namespace

// The window leaves full screen while the dialog is up, so the dialog is not hidden behind it.
void npFileOpenDialog(NPdata* data) {
  static std::atomic<bool> shown{false};
  const char* initialFolder = shown.exchange(true) ? nullptr : data->io.file.csvPath;
  bool fullscreen = data->io.gl.fullscreen != 0;
  if (fullscreen) npCtrlCommand(kNPcmdFullscreen, data);
  char path[kNPosPathMax];
  memset(path, 0, sizeof path);
  int chosen = npFileDialog(path, initialFolder, kNPfileDialogOpenFile, data);
  if (fullscreen) npCtrlCommand(kNPcmdFullscreen, data);
  if (chosen == 1 && path[0])
    npLoadFileByType(path, data);
  else
    npPostMsg("File Dialog Cancelled", kNPmsgStatus, data);
}

void npCtrlAppCommand(int code, NPdata* data) {
  if (!data) data = gData;
  if (!data) return;
  NPkey* key = &data->io.key;

  switch (code) {
    case kNPcmdOpenDialog:
      npFileDialog(nullptr, nullptr, kNPfileDialogOpen, data);  // the dialog posts the choice
      break;
    case kNPcmdFileOpen:
      npFileOpenDialog(data);
      break;
    case kNPcmdSaveDialog:
    case kNPcmdSaveDialog2:
      npFileDialog(nullptr, nullptr, kNPfileDialogSave, data);
      break;
    case kNPcmdSaveScene: {
      char name[kNPtimeStampNameMax];
      nposTimeStampName(name);
      npSaveScene(name, data);
      break;
    }
    case kNPcmdSaveFileDialog:
      // only the path is asked for: the dialog never opens the file it returns
      nposSaveFileDialog(nullptr, 0, data);
      break;
    case kNPcmdChannelFiles:
      if (key->shift) {
        // always set 0001, whatever set is current
        char path[kNPpathMax];
        if (npChFilePath(path, sizeof path, data->io.file.csvPath, "qarochmap", "0001"))
          npSaveChMap(path, data);
        else
          npPostMsg("warn 7249 - invalid fileName", kNPmsgFile, data);
      } else {
        npLoadChSet(data);
      }
      npPostTool(nullptr, data);
      break;
    case kNPcmdScreenshot:
      data->io.gl.screenGrab = kNPscreenGrabScreenshot;
      break;
    case kNPcmdScene1:
      sceneSlot(kNPsceneSlot1, data);
      break;
    case kNPcmdScene2:
      sceneSlot(kNPsceneSlot2, data);
      break;
    case kNPcmdScene3:
      sceneSlot(kNPsceneSlot3, data);
      break;
    case kNPcmdVideoCapture:
      videoCapture(data);
      break;
    case kNPcmdFileViz:
      npPostStatus("Building FileViz Directory Tree", data);
      npFileVizScanDir(data->io.file.appPath, nullptr, 0, data);
      npPostStatus("FileViz Done!", data);
      break;
    case kNPcmdGitViz:
      if (npGithubRequestFetch(data) == 0) npPostStatus("Fetching GitViz Issues", data);
      break;
    case kNPcmdWebViz:
      npPostStatus("WebViz not yet implemented", data);
      break;
    case kNPcmdBrowser:
      npLaunchBrowser(data);
      break;
    case kNPcmdDatabase:
      if (key->alt)
        databaseUpdate(data);
      else if (key->shift)
        npdbSaveNewDatabase(data);
      else
        npCtrlDbConsole(data);
      break;
    case kNPcmdDatabaseUpdate:
      databaseUpdate(data);
      break;
    default:  // 17, 18, 19: nothing
      break;
  }
}
