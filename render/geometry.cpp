#include "render/geometry.h"

void npColorIndexToRGB(NPubyteRGBA* rgb, int* index) {
  (void)rgb;
  // filled by the render subsystem; until then only the index is brought into the palette
  int i = *index % kNPpaletteMax;
  if (i < 0) i += kNPpaletteMax;
  *index = i;
}
