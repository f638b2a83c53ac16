#include "files/globals.h"

void npLoadGlobals(NPdata* data) {
  (void)data;
  // filled by the files subsystem
}

int npLoadMapCSV(const char* path, NPdata* data) {
  (void)path;
  (void)data;
  return 0;  // filled by the map items work
}
