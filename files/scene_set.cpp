// Scene sets: three files from one scene name, saved with a thumbnail and opened on two load
// threads.
#include "files/scene_set.h"

#include <cstdio>

#include "core/msg.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "files/globals.h"

long long npSaveScene(const char* name, NPdata* data) {
  if (!name || !data) return 0;
  NPgl* gl = &data->io.gl;
  snprintf(gl->screenGrabName, sizeof gl->screenGrabName, "usr/images/%s", name);
  gl->screenGrab = kNPscreenGrabThumbnail;

  long long result = npSaveMapCSV(name, kNPmapGlobals, data);
  result += npSaveMapCSV(name, kNPmapNode, data);
  result += npSaveMapCSV(name, kNPmapTag, data);
  return result;
}

int npOpenScene(const char* name, NPdata* data) {
  if (!name || !data) return 0;
  // the load threads clear it when the last of them ends, whatever they found
  data->io.file.loading = 1;

  char path[kNPpathMax];
  char msg[kNPpathMax + 32];
  int result = 0;
  if (npMapFilePath(path, (int)sizeof path, name, kNPmapGlobals, data)) {
    snprintf(msg, sizeof msg, "File Open: %s", path);
    npPostMsg(msg, kNPmsgStatus, data);
    result += npLoadMapCSV(path, data);
  }
  npFileLoadBatchBegin();
  if (npMapFilePath(path, (int)sizeof path, name, kNPmapNode, data))
    result += npLoadFileByType(path, data);
  else if (npFileLoadsRunning() == 0)
    data->io.file.loading = 0;  // no load will clear it
  if (npMapFilePath(path, (int)sizeof path, name, kNPmapTag, data))
    result += npLoadFileByType(path, data);
  npFileLoadBatchEnd(data);
  return result;
}
