#include "net/curl.h"

void npCurlInit(NPdata* data) {
  (void)data;
  // filled by the net subsystem
}
