// Makes qaro's default images in usr/images: the grid map (map00.jpg, texture 1 of a fresh
// clone) and a few node textures. Everything is drawn here from numbers; nothing is read.
// Build and run with scripts/make-images.
#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Paints images from formulas and writes them with FreeImage. A shade function turns a position
// (u, v), both between 0 and 1 with v = 0 at the bottom, into a colour; save calls it once per
// pixel and stores the result. The map, brick and marble shades draw their irregularity from
// layered noise built on an integer hash with fixed seeds, so a new run computes the same colours.
// Colour parts are doubles with 1 as full brightness, and become bytes in save.
struct RGB {
  double r, g, b;
};

// t is clamped, so callers may pass a ratio outside 0 to 1 and get the nearer end colour; map
// relies on this.
RGB mix(RGB a, RGB b, double t) {
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A repeatable hash of a lattice point to [0, 1).
double hash(int x, int y, int seed) {
  // The casts to unsigned come before the products, so negative coordinates and overflow wrap in a
  // defined way.
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // 24 bits over 2^24: the largest result is 16777215 / 16777216, just below 1.
  return (h & 0xFFFFFF) / 16777216.0;
}

// Eases 0 to 1 with zero slope at both ends, so neighbouring noise cells meet without a crease.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise that wraps every `period` cells in x, so the map joins at its edges.
double noise(double x, double y, int period, int seed) {
  int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
  double fx = smooth(x - x0), fy = smooth(y - y0);
  // The double remainder keeps negative columns in range: for i = -1 and period 6, -1 + 6 gives 5.
  // Rows are not wrapped.
  auto at = [&](int i, int j) { return hash(((i % period) + period) % period, j, seed); };
  double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Sums six octaves, each twice as fine and half as strong. The period doubles along with x, so the
// sum still wraps where the first octave does. Dividing by total (0.984375) brings the result back
// to the range 0 to 1.
double fractal(double x, double y, int period, int seed) {
  double sum = 0, amp = 0.5, total = 0;
  for (int octave = 0; octave < 6; octave++) {
    sum += amp * noise(x, y, period, seed + octave);
    total += amp;
    x *= 2;
    y *= 2;
    period *= 2;
    amp *= 0.5;
  }
  return sum / total;
}

bool save(const std::string& path, int w, int h, const std::function<RGB(double, double)>& shade,
          FREE_IMAGE_FORMAT format, int flags) {
  FIBITMAP* img = FreeImage_Allocate(w, h, 24);
  if (!img) return false;
  for (int y = 0; y < h; y++) {
    BYTE* row = FreeImage_GetScanLine(img, y);  // row 0 is the bottom
    for (int x = 0; x < w; x++) {
      // Sampled at pixel centres, so u and v stay strictly between 0 and 1.
      RGB c = shade((x + 0.5) / w, (y + 0.5) / h);
      auto byte = [](double v) { return (BYTE)(v <= 0 ? 0 : (v >= 1 ? 255 : std::lround(v * 255))); };
      row[x * 3 + FI_RGBA_RED] = byte(c.r);
      row[x * 3 + FI_RGBA_GREEN] = byte(c.g);
      row[x * 3 + FI_RGBA_BLUE] = byte(c.b);
    }
  }
  bool ok = FreeImage_Save(format, img, path.c_str(), flags);
  FreeImage_Unload(img);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

// An invented planet: oceans, coasts, lowlands, highlands and ice, with a 30-degree graticule.
RGB map(double u, double v) {
  const double lat = (v - 0.5) * 180.0, lon = (u - 0.5) * 360.0;
  // Six cells across with period 6 make the left and right edges meet. The second term lowers the
  // land by up to 0.04 towards the poles.
  double land = fractal(u * 6, v * 3, 6, 11) - 0.04 * std::fabs(lat) / 90.0;
  double relief = fractal(u * 24, v * 12, 24, 29);
  const RGB deep{0.04, 0.12, 0.30}, shallow{0.10, 0.32, 0.55}, sand{0.76, 0.70, 0.50},
      lowland{0.22, 0.46, 0.20}, highland{0.45, 0.40, 0.28}, ice{0.92, 0.94, 0.97};
  const double sea = 0.50;
  RGB c;
  // Land at 0.40 is halfway from deep to shallow; below 0.30 the clamp in mix keeps it deep.
  if (land < sea)
    c = mix(deep, shallow, (land - 0.30) / (sea - 0.30));
  else if (land < sea + 0.008)
    c = sand;
  else
    c = mix(lowland, highland, (land - sea) / 0.18 + (relief - 0.5) * 0.6);
  // The relief makes the ice edge ragged, between 78 and 84 degrees of latitude.
  if (std::fabs(lat) > 78 + 6 * relief) c = mix(c, ice, 0.85);

  // graticule: thin lines every 30 degrees, the equator and prime meridian brighter
  auto line = [](double deg, double step, double width) {
    // Distance to the nearest multiple of step: 59.9 with step 30 gives 0.1. The equator runs
    // between two pixel rows of the 512-row map, their centres 0.18 degrees away, so a width below
    // that would lose it.
    double d = std::fabs(std::remainder(deg, step));
    return d < width ? 1.0 - d / width : 0.0;
  };
  double grid = std::fmax(line(lat, 30, 0.35), line(lon, 30, 0.35));
  // With a step of 360, zero is the one multiple the lines can reach, which leaves the equator and
  // the prime meridian.
  double axes = std::fmax(line(lat, 360, 0.5), line(lon, 360, 0.5));
  c = mix(c, RGB{0.85, 0.85, 0.85}, 0.35 * grid);
  c = mix(c, RGB{1.0, 0.85, 0.3}, 0.7 * axes);
  return c;
}

RGB checker(double u, double v) {
  // u and v stay below 1, so the cell numbers run from 0 to 7; an even sum is a dark square.
  bool odd = ((int)(u * 8) + (int)(v * 8)) % 2;
  return odd ? RGB{0.95, 0.95, 0.92} : RGB{0.15, 0.18, 0.25};
}

RGB bricks(double u, double v) {
  const double rows = 8, cols = 4;
  double y = v * rows;
  int row = (int)y;
  // Odd rows shift by half a brick.
  double x = u * cols + (row % 2 ? 0.5 : 0.0);
  int col = (int)std::floor(x);
  double fx = x - col, fy = y - row;
  // A brick is 64 x 32 pixels at size 256, so 0.04 of its width and 0.08 of its height are the
  // same joint, about 2.6 pixels.
  bool mortar = fx < 0.04 || fx > 0.96 || fy < 0.08 || fy > 0.92;
  if (mortar) return {0.78, 0.76, 0.70};
  // The hash gives one tone per brick; the fractal adds grain of at most 0.05 either way within
  // it.
  double tone = 0.8 + 0.2 * hash(col, row, 5) + 0.1 * (fractal(u * 16, v * 16, 16, 7) - 0.5);
  return {0.62 * tone, 0.26 * tone, 0.18 * tone};
}

RGB rings(double u, double v) {
  double dx = u - 0.5, dy = v - 0.5;
  double r = std::sqrt(dx * dx + dy * dy);
  // Six bands per unit of radius: yellow at the centre, blue at r = 1/12, yellow again at 1/6.
  double band = 0.5 + 0.5 * std::cos(r * 2 * M_PI * 6);
  return mix(RGB{0.05, 0.25, 0.45}, RGB{0.95, 0.75, 0.20}, band);
}

RGB marble(double u, double v) {
  double turbulence = fractal(u * 4, v * 4, 4, 41);
  double vein = 0.5 + 0.5 * std::sin((u + v) * 10 + turbulence * 12);
  // vein cannot fall below 0, which the fractional power needs. The power lightens the middle
  // tones: 0.25 becomes about 0.44.
  return mix(RGB{0.35, 0.38, 0.42}, RGB{0.93, 0.93, 0.95}, std::pow(vein, 0.6));
}

// Blends four corner colours, first up the two sides, then across.
RGB gradient(double u, double v) {
  RGB left = mix(RGB{0.9, 0.1, 0.2}, RGB{0.1, 0.2, 0.9}, v);
  RGB right = mix(RGB{0.9, 0.8, 0.1}, RGB{0.1, 0.8, 0.4}, v);
  return mix(left, right, u);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "usr/images";
  bool ok = true;
  // &= does not short-circuit, so a failed image does not keep the later ones from being made.
  ok &= save(dir + "/map00.jpg", 1024, 512, map, FIF_JPEG, JPEG_QUALITYGOOD);
  ok &= save(dir + "/bricks.jpg", 256, 256, bricks, FIF_JPEG, JPEG_QUALITYNORMAL);
  ok &= save(dir + "/marble.jpg", 256, 256, marble, FIF_JPEG, JPEG_QUALITYNORMAL);
  ok &= save(dir + "/checker.png", 128, 128, checker, FIF_PNG, PNG_Z_BEST_COMPRESSION);
  ok &= save(dir + "/rings.png", 128, 128, rings, FIF_PNG, PNG_Z_BEST_COMPRESSION);
  ok &= save(dir + "/gradient.png", 64, 64, gradient, FIF_PNG, PNG_Z_BEST_COMPRESSION);
  return ok ? 0 : 1;
}
