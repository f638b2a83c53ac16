/*
 * Shared set-up, checks and clean-up for the fuzz targets. The first npFuzzData call builds one
 * scene in a temporary folder and records its counts and node fields; later calls return the same
 * scene. A target changes it, and npFuzzRestore then cuts it back to that recorded state for the
 * next input. The recorded values are file-level globals, so npFuzzData must run before
 * npFuzzRestore.
 */
#include "fuzz/fuzz_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/select.h"
#include "core/tag.h"
#include "ctrl/command.h"
#include "files/file.h"
#include "files/map_item.h"
#include "fuzz/tree_check.h"
#include "platform/os.h"

namespace {

NPdata* gFuzzData = nullptr;
std::string gFolder;
int gRoots = 0;          // roots after set-up
int gCameraChildren = 0;
int gGridChildren = 0;
int gLastID = 0;
int gTags = 0;
// The fixed roots and the preset cameras as set up, to put their fields back.
std::vector<std::pair<NPnode*, NPnode>> gSaved;

// Stands in for the file dialog: it answers at once with an empty name and a cancel, so no input
// waits for a user.
int npFuzzNoDialog(int, const char*, char* out, int outSize, NPdata*) {
  if (out && outSize > 0) out[0] = '\0';
  return kNPdialogCancelled;
}

// Copies the node's fields by value. Pointers in the copy still refer to the live node's lists,
// which may have changed by the time it is put back.
void save(NPnode* node) {
  if (node) gSaved.push_back({node, *node});
}

}  // namespace

// Aborts on failure, so the fuzzer stops and reports the input as a crash.
void npFuzzCheck(bool ok, const char* format, ...) {
  if (ok) return;
  va_list ap;
  va_start(ap, format);
  fprintf(stderr, "fuzz check failed: ");
  vfprintf(stderr, format, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  abort();
}

void npFuzzCheckTree(NPdata* data, const char* when) {
  std::string problem = npCheckTree(data);
  npFuzzCheck(problem.empty(), "%s: %s", when, problem.c_str());
}

std::string npFuzzFolder(void) { return gFolder; }

std::string npFuzzWriteFile(const char* name, const uint8_t* bytes, size_t size) {
  std::string path = gFolder + name;
  FILE* f = fopen(path.c_str(), "wb");
  npFuzzCheck(f != nullptr, "cannot write %s", path.c_str());
  // An empty input still creates the file, with no bytes in it.
  if (size) fwrite(bytes, 1, size, f);
  fclose(f);
  return path;
}

NPdata* npFuzzData(void) {
  if (gFuzzData) return gFuzzData;
  char pattern[] = "/tmp/qaro_fuzz_XXXXXX";
  const char* made = mkdtemp(pattern);
  npFuzzCheck(made != nullptr, "no temporary folder");
  gFolder = std::string(made) + "/";
  mkdir((gFolder + "usr").c_str(), 0700);
  mkdir((gFolder + "usr/csv").c_str(), 0700);
  mkdir((gFolder + "usr/images").c_str(), 0700);
  npSetOutput(fopen("/dev/null", "w"));
  // key waits (help pages) read standard input: its end counts as Esc
  if (!freopen("/dev/null", "r", stdin)) npFuzzCheck(false, "no /dev/null");

  static char arg0[] = "qaro";
  static char* argv[] = {arg0, nullptr};
  NPdata* data = npInitData(1, argv);
  NPfile* file = &data->io.file;
  snprintf(file->appPath, sizeof file->appPath, "%s", gFolder.c_str());
  snprintf(file->csvPath, sizeof file->csvPath, "%susr/csv/", gFolder.c_str());
  snprintf(file->imagePath, sizeof file->imagePath, "%susr/images/", gFolder.c_str());
  // npFuzzRestore indexes roots[3], so a scene that starts with three roots gets a fourth here,
  // before the counts are taken.
  if (data->map.nodeRootCount == 3) npNodeNew(kNodeHUD, nullptr, data);
  npInitMapItems(data);
  nposSetFileDialogProvider(npFuzzNoDialog);
  gCtrlInitialized = 1;

  NPmap* map = &data->map;
  gRoots = map->nodeRootCount;
  gCameraChildren = map->roots[1]->childCount;
  gGridChildren = map->roots[2]->childCount;
  for (int i = 0; i < gRoots; i++) save(map->roots[i]);
  for (int i = 0; i < gCameraChildren; i++) save(map->roots[1]->children[i]);
  gLastID = gLastNodeID;
  gTags = data->io.gl.overlay.tags.recordCount;
  gFuzzData = data;
  return data;
}

void npFuzzRestore(NPdata* data) {
  NPmap* map = &data->map;
  npSetFileBlockSize(0);
  npMapSortClear(data);
  // Goes from the last root down, so a deletion doesn't shift the roots still to be visited.
  for (int i = map->nodeRootCount - 1; i >= gRoots; i--) npNodeDelete(map->roots[i], data);
  NPnode* camera = map->roots[1];
  while (camera->childCount > gCameraChildren)
    npNodeDelete(camera->children[camera->childCount - 1], data);
  NPnode* grid = map->roots[2];
  while (grid->childCount > gGridChildren) npNodeDelete(grid->children[grid->childCount - 1], data);
  for (NPnode* root : {map->roots[0], map->roots[3]})
    for (int i = root->childCount - 1; i >= 0; i--)
      if (root->children[i]->type != kNodeHUD) npNodeDelete(root->children[i], data);
  npFuzzCheckTree(data, "after the input's nodes were deleted");

  // the kept nodes' fields as they were; their lists and records stay their own
  for (auto& [node, was] : gSaved) {
    // a preset camera may have been deleted (by the console, say): nothing to put back
    if (was.id <= 0 || was.id >= kNPnodeMax || map->nodeID[was.id] != node) continue;
    npNodeRestoreValues(node, &was);
  }
  // The id counter goes back only if no id above the recorded one is in use. With 10 recorded and
  // 13 reached, a node still holding 12 leaves the counter at 13.
  bool idsFree = true;
  for (int id = gLastID + 1; id <= gLastNodeID && id < kNPnodeMax; id++) idsFree &= !map->nodeID[id];
  if (idsFree) gLastNodeID = gLastID;

  NPtags* tags = &data->io.gl.overlay.tags;
  if (tags->recordCount != gTags) {
    for (int i = gTags; i < tags->recordCount; i++) {
      npNodeBlockFree(tags->recordList[i]);
      tags->recordList[i] = nullptr;
    }
    // The count drops before the reindex, so the index is rebuilt without the freed records.
    tags->recordCount = gTags;
    npReindexTags(tags);
  }
  map->nodesReady = map->tagsReady = 0;
  data->io.file.loading = 0;
  npSelectNode(map->roots[1], data);
}
