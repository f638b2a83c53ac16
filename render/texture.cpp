#include "render/texture.h"

#include <GL/glew.h>
#include <FreeImage.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "files/file_ext.h"
#include "platform/os.h"
#include "render/glut.h"

void npInitTexPaths(NPtextures* textures, NPdata* data) {
  textures->textureCount = 0;
  for (int i = 0; i < kNPtexExtraPathMax; i++) textures->extraPaths[i] = nullptr;
  char global[64];
  snprintf(global, sizeof global, "%s/%s/%s", "usr", "global", "images");
  textures->extraPaths[0] = npNewStrcpy("usr/images", data);
  textures->extraPaths[1] = npNewStrcpy(global, data);
  textures->extraPathCount = 2;
  textures->maxTextureSize = 1024;
}

void npInitTextures(NPdata* data) {
  NPtextures* textures = &data->io.gl.textures;
  char msg[kNPmsgLengthMax + 1];

  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (maxSize > 0) textures->maxTextureSize = maxSize;
  snprintf(msg, sizeof msg, "Max Texture Size: %dx%d", textures->maxTextureSize,
           textures->maxTextureSize);
  npPostMsg(msg, kNPmsgFile, data);
  npPrintf("\n");

  int before = textures->textureCount;
  npPostMsg("texture search: usr/images/map*.jpg", kNPmsgFile, data);
  npLoadTexDir("usr/images", "map*.jpg", data);

  int extraCount = textures->extraPathCount;
  if (extraCount > kNPtexExtraPathMax) extraCount = kNPtexExtraPathMax;
  for (int i = 0; i < extraCount; i++) {
    const char* path = textures->extraPaths[i];
    snprintf(msg, sizeof msg, "texture search: %s", path ? path : "(null)");
    npPostMsg(msg, kNPmsgFile, data);
    npLoadTexDir(path, nullptr, data);
  }

  bool none = textures->textureCount == before;
  textures->textureCount++;
  if (none) {
    npPostMsg("No textures loaded!!!", kNPmsgWarn, data);
  } else {
    snprintf(msg, sizeof msg, "texture count: %d", textures->textureCount);
    npPostMsg(msg, kNPmsgFile, data);
  }
  npPrintf("\n");
}

void npLoadTexDir(const char* dirPath, const char* filter, NPdata* data) {
  if (!dirPath) {
    npPostMsg("err 4330 - npLoadTexDir null dirPath", kNPmsgErr, data);
    return;
  }
  NPfileInfo* info = nposNewFileInfo(data);
  if (!info) return;
  if (nposFindFirstFile(info, dirPath, filter ? filter : "*.*") <= 0) {
    npPrintf("warn 4331 - err or empty folder: %s\n", dirPath);
    nposDeleteFileInfo(info);
    return;
  }

  // On the heap: a deep tree recurses once per level.
  char* path = static_cast<char*>(malloc(kNPpathMax));
  if (!path) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    nposDeleteFileInfo(info);
    return;
  }

  int imageCount = 0;
  do {
    const char* name = info->entryName;
    if (!name) continue;
    // the maps were taken by the filtered pass
    if (!filter && strncmp(name, "map0", 4) == 0) continue;

    int n = snprintf(path, kNPpathMax, "%s/%s", dirPath, name);
    if (n < 0 || n >= kNPpathMax) {
      npPrintf("warn 4331 - path too long, skipped: %.200s...\n", dirPath);
      continue;
    }
    if (info->isDirectory) {
      npLoadTexDir(path, filter, data);
      continue;
    }
    int category = kNPfileCatNone;
    npGetFileType(&category, path, data);
    if (category != kNPfileCatImage) continue;

    imageCount++;
    if (imageCount <= 5)
      npPrintf(" %.70s\n", name);
    else if (imageCount % 10 == 0)
      npPrintf(".");
    npLoadTexture(path, data);
  } while (nposFindNextFile(info) == 1);

  nposDeleteFileInfo(info);
  free(path);
  if (imageCount > 5) npPrintf("\n");
}

int npLoadTexture(const char* path, NPdata* data) {
  int name = npImageFileToTexture(path, data);
  if (name) {
    data->io.gl.textures.textureCount++;
    return name;
  }
  int category = kNPfileCatNone;
  if (path) npGetFileType(&category, path, data);
  if (category == kNPfileCatImage) {
    npPrintf("\n");
    npPostMsg("err 4332 - failed to load image:", kNPmsgErr, data);
    npPostMsg(path, kNPmsgErr, data);
  }
  return 0;
}

// --- reading an image whole -------------------------------------------------------------------
//
// FreeImage fills what is missing from a short BMP, TGA, PNM or PSD file and returns the image as
// if it were whole. Reading through our own handle tells: a decoder that asks for exact bytes
// past the end of the file, or asks again once nothing is left, is reading a cut-off file.

namespace {

struct NPimageReader {
  FILE* file;
  int shortReads;
};

unsigned DLL_CALLCONV npImageRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  NPimageReader* reader = static_cast<NPimageReader*>(handle);
  size_t got = fread(buffer, size, count, reader->file);
  // A buffered read (byte items, many of them) may end short at the end of a whole file.
  if (got < count && size > 0 && (got == 0 || size > 1 || count == 1)) reader->shortReads++;
  return static_cast<unsigned>(got);
}

unsigned DLL_CALLCONV npImageWrite(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV npImageSeek(fi_handle handle, long offset, int origin) {
  return fseek(static_cast<NPimageReader*>(handle)->file, offset, origin);
}

long DLL_CALLCONV npImageTell(fi_handle handle) {
  return ftell(static_cast<NPimageReader*>(handle)->file);
}

void DLL_CALLCONV npImageMessage(FREE_IMAGE_FORMAT, const char*) {
  // decoder complaints are answered by the load's result; nothing is printed
}

// The image as 8-bit-per-channel BGR or BGRA, or NULL. Releases img when it returns another.
FIBITMAP* npImageToUpload(FIBITMAP* img) {
  if (FreeImage_GetImageType(img) != FIT_BITMAP) {
    FIBITMAP* standard = FreeImage_ConvertToType(img, FIT_BITMAP, TRUE);
    FreeImage_Unload(img);
    if (!standard) return nullptr;
    img = standard;
  }
  unsigned bpp = FreeImage_GetBPP(img);
  if (bpp != 24 && bpp != 32) {
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(img);
    FreeImage_Unload(img);
    img = converted;
  }
  return img;
}

// The unpack alignment that makes GL step rows by the image's pitch; 0 when none does.
int npRowAlignment(unsigned rowBytes, unsigned pitch) {
  for (int a : {1, 2, 4, 8}) {
    unsigned padded = (rowBytes + a - 1) / a * a;
    if (padded == pitch) return a;
  }
  return 0;
}

// The image, or NULL when it cannot be identified or does not read whole.
FIBITMAP* npReadImageFile(const char* path) {
  if (!path) return nullptr;
  FILE* file = fopen(path, "rb");
  if (!file) return nullptr;
  FreeImage_SetOutputMessage(npImageMessage);
  FreeImageIO io{npImageRead, npImageWrite, npImageSeek, npImageTell};
  NPimageReader reader{file, 0};

  FIBITMAP* img = nullptr;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
    reader.shortReads = 0;  // identifying a small file may read past its end
    if (fseek(file, 0, SEEK_SET) == 0) img = FreeImage_LoadFromHandle(format, &io, &reader, 0);
    if (img && (reader.shortReads > 0 || !FreeImage_HasPixels(img) ||
                FreeImage_GetWidth(img) == 0 || FreeImage_GetHeight(img) == 0)) {
      FreeImage_Unload(img);
      img = nullptr;
    }
  }
  fclose(file);
  return img;
}

}  // namespace

int npImageFileToTexture(const char* path, NPdata* data) {
  if (!npOnGLThread()) {
    npGLThreadRefused("npImageFileToTexture");
    return 0;
  }
  FIBITMAP* img = npReadImageFile(path);
  if (!img) return 0;
  img = npImageToUpload(img);
  if (!img) return 0;

  // Larger than GL takes: scaled down to fit rather than refused.
  int maxSize = data->io.gl.textures.maxTextureSize;
  unsigned w = FreeImage_GetWidth(img), h = FreeImage_GetHeight(img);
  if (maxSize > 0 && (w > (unsigned)maxSize || h > (unsigned)maxSize)) {
    double k = (double)maxSize / (double)(w > h ? w : h);
    int nw = (int)(w * k), nh = (int)(h * k);
    FIBITMAP* scaled = FreeImage_Rescale(img, nw > 0 ? nw : 1, nh > 0 ? nh : 1, FILTER_BILINEAR);
    FreeImage_Unload(img);
    if (!scaled) return 0;
    img = scaled;
    w = FreeImage_GetWidth(img);
    h = FreeImage_GetHeight(img);
  }

  unsigned bpp = FreeImage_GetBPP(img);
  unsigned pixelBytes = bpp / 8;
  unsigned rowBytes = w * pixelBytes;
  unsigned pitch = FreeImage_GetPitch(img);
  const BYTE* bits = FreeImage_GetBits(img);
  BYTE* packed = nullptr;
  int alignment = npRowAlignment(rowBytes, pitch);
  if (alignment == 0) {  // an unusual pitch: rows copied tight
    packed = static_cast<BYTE*>(malloc((size_t)rowBytes * h));
    if (!packed) {
      FreeImage_Unload(img);
      return 0;
    }
    for (unsigned y = 0; y < h; y++)
      memcpy(packed + (size_t)y * rowBytes, bits + (size_t)y * pitch, rowBytes);
    bits = packed;
    alignment = 1;
  }

#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
  const GLenum format = bpp == 24 ? GL_BGR : GL_BGRA;
#else
  const GLenum format = bpp == 24 ? GL_RGB : GL_RGBA;
#endif
  const GLint internal = bpp == 24 ? GL_RGB : GL_RGBA;

  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)w, (GLsizei)h, 0, format, GL_UNSIGNED_BYTE,
               bits);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    char msg[kNPmsgLengthMax + 1];
    snprintf(msg, sizeof msg, "err 4494 - GL err: %d  image file: %s", (int)err, path);
    npPostMsg(msg, kNPmsgErr, data);
  }

  free(packed);
  FreeImage_Unload(img);
  return (int)name;
}

int npLoadTexture(const char* path, NPdata* data) {
  (void)path;
  (void)data;
  return 0;  // filled by the render subsystem
}
