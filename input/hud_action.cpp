#include "input/hud_action.h"

void npPostTool(NPnode* item, NPdata* data) {
  (void)item;
  (void)data;
  // filled by the input subsystem
}

void npPostMode(NPnode* item, NPdata* data) {
  (void)item;
  (void)data;
  // filled by the input subsystem
}
