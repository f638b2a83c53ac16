#include "input/key.h"

void npInitKey(NPdata* data) {
  (void)data;
  // filled by the input subsystem
}
