#include "render/hud.h"

NPnode* npInitHUD(NPdata* data) {
  (void)data;
  // filled by the render subsystem
  return nullptr;
}
