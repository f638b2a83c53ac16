#include "net/osc.h"

void npInitOscData(NPosc* osc) {
  (void)osc;
  // filled by the net subsystem
}

void npOscStartListeners(NPdata* data) {
  (void)data;
  // filled by the net subsystem
}
