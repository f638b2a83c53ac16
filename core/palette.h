// The colour palette behind a node's color_index, and HSL colours. Plain values: the scene
// model, the commands and the draw pass all read them.
#pragma once
#include "core/npdata.h"

extern const unsigned char gColorPalette[kNPpaletteMax][3];

// rgb gets the palette colour of *index (alpha untouched); an index outside 0..19 is wrapped and
// written back.
void npColorIndexToRGB(NPubyteRGBA* rgb, int* index);
void npHSLtoRGB(float h, float s, float l, float* r, float* g, float* b);
