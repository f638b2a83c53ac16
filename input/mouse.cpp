#include "input/mouse.h"

void npInitMouse(NPdata* data) {
  (void)data;
  // filled by the input subsystem
}

void npUpdateMouse(NPdata* data) {
  (void)data;
  // filled by the input subsystem
}

void npSetCamTarget(NPdata* data) {
  (void)data;
  // filled by the input subsystem
}
