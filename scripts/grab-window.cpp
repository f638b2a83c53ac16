// Saves what an X window shows as a PNG (or JPEG, by the file's extension).
// Usage: grab-window WINDOW-ID OUT.png   (built and run by scripts/screenshot)
#include <FreeImage.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW-ID OUT.png\n", argv[0]);
    return 2;
  }
  Window window = (Window)std::strtoul(argv[1], nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "grab-window: cannot open the display\n");
    return 1;
  }
  // The window may reach past the screen (a full-screen window without a window manager): read
  // the part of the screen it covers.
  Window root = DefaultRootWindow(display), child;
  XWindowAttributes screen, attributes;
  int x = 0, y = 0;
  if (!XGetWindowAttributes(display, root, &screen) ||
      !XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
    std::fprintf(stderr, "grab-window: no such window %s\n", argv[1]);
    return 1;
  }
  int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  int x1 = x + attributes.width, y1 = y + attributes.height;
  if (x1 > screen.width) x1 = screen.width;
  if (y1 > screen.height) y1 = screen.height;
  if (x1 <= x0 || y1 <= y0) {
    std::fprintf(stderr, "grab-window: the window is off the screen\n");
    return 1;
  }
  int w = x1 - x0, h = y1 - y0;
  XImage* image = XGetImage(display, root, x0, y0, w, h, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "grab-window: XGetImage failed\n");
    return 1;
  }
  FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
  for (int row = 0; row < h; row++) {
    BYTE* line = FreeImage_GetScanLine(bitmap, h - 1 - row);  // FreeImage rows run bottom up
    for (int col = 0; col < w; col++) {
      unsigned long p = XGetPixel(image, col, row);
      line[col * 3 + FI_RGBA_RED] = (BYTE)((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      line[col * 3 + FI_RGBA_GREEN] =
          (BYTE)((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      line[col * 3 + FI_RGBA_BLUE] =
          (BYTE)((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);

  std::string out = argv[2];
  FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(out.c_str());
  if (format == FIF_UNKNOWN) format = FIF_PNG;
  bool ok = FreeImage_Save(format, bitmap, out.c_str(), 0);
  FreeImage_Unload(bitmap);
  if (!ok) {
    std::fprintf(stderr, "grab-window: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d x %d\n", out.c_str(), w, h);
  return 0;
}
