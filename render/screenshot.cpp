#include "render/screenshot.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <FreeImage.h>
#include <cstdio>
#include <cstdlib>

#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"
#include "platform/save_file.h"
#include "render/draw.h"
#include "render/glut.h"

namespace {

// The library's own file writer reports success after a failed write (libtiff's errors are only
// printed), so the image is encoded in memory, checked, and saved through the one file writer.
bool saveImageFile(FIBITMAP* img, FREE_IMAGE_FORMAT format, int flags, const char* path,
                   NPdata* data) {
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  if (!memory) return false;
  bool saved = false;
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (FreeImage_SaveToMemory(format, img, memory, flags) &&
      FreeImage_AcquireMemory(memory, &bytes, &size) && bytes && size > 0 &&
      FreeImage_SeekMemory(memory, 0, SEEK_SET) &&
      FreeImage_GetFileTypeFromMemory(memory, (int)size) == format) {
    saved = npSaveBytes(path, bytes, size, data);
  } else {
    npPostMsgf(kNPmsgErr, data, "err 4396 - image not encoded, not saved: %s", path);
  }
  FreeImage_CloseMemory(memory);
  return saved;
}

// A framebuffer of its own for the thumbnail: drawn there, the thumbnail is the scene at its full
// size however small the window is (the window's buffer has nothing outside the window).
struct Offscreen {
  GLuint framebuffer, color, depth;
};

bool offscreenBegin(Offscreen* o, int w, int h) {
  *o = Offscreen{};
  if (!glGenFramebuffers || !glGenRenderbuffers) return false;
  glGenFramebuffers(1, &o->framebuffer);
  glGenRenderbuffers(1, &o->color);
  glGenRenderbuffers(1, &o->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, o->color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, w, h);  // opaque, like the window
  glBindRenderbuffer(GL_RENDERBUFFER, o->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, o->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o->color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, o->depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &o->depth);
  glDeleteRenderbuffers(1, &o->color);
  glDeleteFramebuffers(1, &o->framebuffer);
  *o = Offscreen{};
  return false;
}

void offscreenEnd(Offscreen* o) {
  if (!o->framebuffer) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &o->depth);
  glDeleteRenderbuffers(1, &o->color);
  glDeleteFramebuffers(1, &o->framebuffer);
  *o = Offscreen{};
}

}  // namespace

int npSaveScreenImage(const char* path, int alpha) {
  NPdata* data = gData;
  if (!data || !path || !path[0]) return -2;
  const int w = data->io.gl.width, h = data->io.gl.height;
  if (w <= 0 || h <= 0) return -2;
  const int pixelBytes = alpha ? 4 : 3;
  unsigned char* pixels = static_cast<unsigned char*>(malloc((size_t)w * h * pixelBytes));
  if (!pixels) return -1;

  // the back buffer the frame drew, or the offscreen framebuffer a thumbnail is drawn into
  GLint offscreen = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &offscreen);
  glReadBuffer(offscreen ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, alpha ? GL_BGRA : GL_BGR, GL_UNSIGNED_BYTE, pixels);

  // bottom row first, as GL reads it
  FIBITMAP* img = FreeImage_ConvertFromRawBits(pixels, w, h, w * pixelBytes, pixelBytes * 8,
                                               FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                               FI_RGBA_BLUE_MASK, FALSE);
  bool saved = img && saveImageFile(img, alpha ? FIF_TIFF : FIF_JPEG,
                                    alpha ? TIFF_DEFAULT : JPEG_DEFAULT, path, data);
  if (img) FreeImage_Unload(img);
  free(pixels);
  return saved ? 0 : -2;
}

void npScreenGrab(void) {
  NPdata* data = gData;
  if (!data) return;
  if (!npOnGLThread()) {
    npGLThreadRefused("npScreenGrab");
    return;
  }
  NPgl* gl = &data->io.gl;

  int w = gl->width, h = gl->height;
  if (glutGetWindow() > 0) {
    w = glutGet(GLUT_WINDOW_WIDTH);
    h = glutGet(GLUT_WINDOW_HEIGHT);
  }
  gl->width = w;
  gl->height = h;

  char file[kNPpathMax + 64];
  char msg[kNPpathMax + 128];
  int result = -2;
  if (gl->screenGrab == kNPscreenGrabThumbnail) {
    // A scene's thumbnail name is relative to the program's folder, where the scene sets are.
    const char* base =
        (gl->screenGrabName[0] == '/' || !gl->screenGrabName[0]) ? "" : data->io.file.appPath;
    int n = snprintf(file, sizeof file, "%s%s.tiff", base, gl->screenGrabName);
    bool named = gl->screenGrabName[0] != '\0' && n > 0 && n < (int)sizeof file;

    NPconsole* console = &gl->overlay.console;
    int level = console->level;
    console->level = 0;  // hides the console rows and the HUD texts
    npGLResizeScene(kNPthumbnailWidth, kNPthumbnailHeight);
    Offscreen offscreen;
    bool own = offscreenBegin(&offscreen, kNPthumbnailWidth, kNPthumbnailHeight);
    // without a framebuffer of its own (an old GL) it is the window's lower left corner
    npGLDrawScene(data);
    if (named) result = npSaveScreenImage(file, 1);
    if (own) offscreenEnd(&offscreen);
    console->level = level;
    npGLResizeScene(w, h);
    npGLDrawScene(data);
    snprintf(msg, sizeof msg, "Save: %s", file);
  } else {
    char name[kNPtimeStampNameMax];
    nposTimeStampName(name);
    int n = snprintf(file, sizeof file, "%s%s.jpg", data->io.file.imagePath, name);
    npGLDrawScene(data);
    if (n > 0 && n < (int)sizeof file) result = npSaveScreenImage(file, 0);
    snprintf(msg, sizeof msg, "Save Screenshot: %s", file);
  }
  if (result != 0) snprintf(msg, sizeof msg, "err 4334 - screenshot failed: %s", file);
  npPostMsg(msg, result != 0 ? kNPmsgErr : kNPmsgFile, data);
  gl->screenGrab = kNPscreenGrabNone;
}
