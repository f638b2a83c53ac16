#include "render/texture.h"

#include "core/npdata.h"
#include "render/draw.h"

void npInitTexPaths(NPtextures* textures, NPdata* data) {
  (void)textures;
  (void)data;
  // filled by the render subsystem
}

// Placeholder until textures load from the image folders.
void npInitTextures(NPdata* data) { (void)data; }

// Placeholder until captures are written: the frame is drawn as usual and the request ends.
void npScreenGrab(void) {
  NPdata* data = gData;
  if (!data) return;
  npGLDrawScene(data);
  data->io.gl.screenGrab = 0;
}

int npLoadTexture(const char* path, NPdata* data) {
  (void)path;
  (void)data;
  return 0;  // filled by the render subsystem
}
