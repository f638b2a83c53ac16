#include "files/globals.h"

void npLoadGlobals(NPdata* data) {
  (void)data;
  // filled by the files subsystem
}
