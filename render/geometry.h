// Geometry display lists and the colour palette.
#pragma once

#include "core/npdata.h"

// Wraps index into the palette (written back when it changes) and sets rgb's red, green, blue.
void npColorIndexToRGB(NPubyteRGBA* rgb, int* index);
