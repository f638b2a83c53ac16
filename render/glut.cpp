#include "render/glut.h"

void npInitGlut(NPdata* data) {
  (void)data;
  // filled by the render subsystem
}

void npResizeConsole(NPdata* data) {
  (void)data;
  // filled by the render subsystem
}

void npGlutFullScreen(NPdata* data) {
  (void)data;
  // filled by the render subsystem
}
