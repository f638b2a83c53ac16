/*
 * Turns palette indices and HSL values into RGB. The palette path wraps the index and copies bytes
 * from a fixed table; the HSL path derives two bounds from saturation and lightness, then reads
 * all three channels off one hue curve, a third of a turn apart.
 */
#include "core/palette.h"

const unsigned char gColorPalette[kNPpaletteMax][3] = {
    {50, 101, 101},  {0, 255, 0},     {255, 0, 0},    {0, 0, 255},     {255, 255, 0},
    {152, 0, 255},   {255, 168, 0},   {0, 255, 255},  {255, 0, 255},   {0, 153, 0},
    {185, 153, 102}, {255, 180, 255}, {0, 152, 255},  {185, 255, 0},   {152, 0, 0},
    {127, 127, 127}, {127, 127, 255}, {197, 82, 0},   {0, 0, 0},       {255, 255, 255}};

void npColorIndexToRGB(NPubyteRGBA* rgb, int* index) {
  int i = *index;
  if (i >= kNPpaletteMax || i < 0) {
    i %= kNPpaletteMax;
    // The remainder keeps the sign of i: -3 stays -3 and becomes 17 here, while 45 has already
    // become 5.
    if (i < 0) i += kNPpaletteMax;
    *index = i;
  }
  rgb->r = gColorPalette[i][0];
  rgb->g = gColorPalette[i][1];
  rgb->b = gColorPalette[i][2];
}

namespace {

float hueToRGB(float p, float q, float t) {
  // A single wrap each way is enough only while the caller's h lies within 0 to 1.
  if (t < 0.0f) t += 1.0f;
  if (t > 1.0f) t -= 1.0f;
  if (6.0f * t < 1.0f) return p + (q - p) * 6.0f * t;
  if (2.0f * t < 1.0f) return q;
  if (3.0f * t < 2.0f) return p + (q - p) * (0.6666667f - t) * 6.0f;
  return p;
}

}  // namespace

void npHSLtoRGB(float h, float s, float l, float* r, float* g, float* b) {
  if (s == 0.0f) {
    *r = *g = *b = l;
    return;
  }
  float q = (l < 0.5f) ? l * (1.0f + s) : l + s - l * s;
  float p = 2.0f * l - q;
  *r = hueToRGB(p, q, h + 0.3333333f);
  *g = hueToRGB(p, q, h);
  *b = hueToRGB(p, q, h - 0.3333333f);
}
