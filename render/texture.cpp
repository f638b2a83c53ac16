#include "render/texture.h"

void npInitTexPaths(NPtextures* textures, NPdata* data) {
  (void)textures;
  (void)data;
  // filled by the render subsystem
}
