#include "render/glut.h"

void npInitGlut(NPdata* data) {
  (void)data;
  // filled by the render subsystem
}
