#include "render/texture.h"

#include <GL/glew.h>
#include <FreeImage.h>
#include <cstdint>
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
  textures->extraPaths[0] = npNewStrcpy("usr/images", data);
  textures->extraPaths[1] = npNewStrcpy("usr/global/images", data);
  textures->extraPathCount = 2;
  textures->maxTextureSize = 1024;
}

void npInitTextures(NPdata* data) {
  NPtextures* textures = &data->io.gl.textures;

  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (maxSize > 0) textures->maxTextureSize = maxSize;
  npPostMsgf(kNPmsgFile, data, "Max Texture Size: %dx%d", textures->maxTextureSize,
             textures->maxTextureSize);
  npPrintf("\n");

  int before = textures->textureCount;
  npPostMsg("texture search: usr/images/map*.jpg", kNPmsgFile, data);
  npLoadTexDir("usr/images", "map*.jpg", data);

  int extraCount = textures->extraPathCount;
  if (extraCount > kNPtexExtraPathMax) extraCount = kNPtexExtraPathMax;
  for (int i = 0; i < extraCount; i++) {
    const char* path = textures->extraPaths[i];
    npPostMsgf(kNPmsgFile, data, "texture search: %s", path ? path : "(null)");
    npLoadTexDir(path, nullptr, data);
  }

  bool none = textures->textureCount == before;
  textures->textureCount++;
  if (none) {
    npPostMsg("No textures loaded!!!", kNPmsgWarn, data);
  } else {
    npPostMsgf(kNPmsgFile, data, "texture count: %d", textures->textureCount);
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
  if (!npOnGLThread()) {
    npGLThreadRefused("npLoadTexture");
    return 0;
  }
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
// past the end of the file, or comes back for more once a buffered read has reached the end, is
// reading a cut-off file.

namespace {

struct NPimageReader {
  FILE* file;
  bool buffers;    // the decoder reads ahead in blocks (JPEG, run-length TGA)
  int shortReads;  // reads that wanted bytes the file does not have
  bool atEnd;      // a block read came back short: every byte left was handed over
};

unsigned DLL_CALLCONV npImageRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  NPimageReader* reader = static_cast<NPimageReader*>(handle);
  size_t got = fread(buffer, size, count, reader->file);
  if (got < count && size > 0) {
    // A read-ahead block (byte items, many of them) may end short once, at the end of a whole
    // file; every other read asks for bytes the decoder needs.
    bool block = reader->buffers && size == 1 && count > 1;
    if (!block || got == 0 || reader->atEnd) reader->shortReads++;
    reader->atEnd = true;
  }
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
  FIBITMAP* standard = img;
  switch (FreeImage_GetImageType(img)) {
    case FIT_BITMAP: break;
    case FIT_RGB16:
    case FIT_RGBA16: standard = FreeImage_ConvertTo32Bits(img); break;
    case FIT_RGBF:
    case FIT_RGBAF: standard = FreeImage_ToneMapping(img, FITMO_DRAGO03, 0, 0); break;
    default: standard = FreeImage_ConvertToStandardType(img, TRUE); break;  // one channel
  }
  if (standard != img) {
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
  for (unsigned a = 1; a <= 8; a *= 2) {
    unsigned padded = (rowBytes + a - 1) / a * a;
    if (padded == pitch) return (int)a;
  }
  return 0;
}

// Two decoders misbehave on a cut-off file: the PSD reader writes past its buffers and the
// OpenEXR reader, cut inside its header, never returns. Their files are walked here first: every
// length they declare must lie within the file.

uint64_t npReadBig(FILE* f, int bytes, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) {
    int c = fgetc(f);
    if (c == EOF) *ok = false;
    v = (v << 8) | (uint64_t)(c & 0xFF);
  }
  return v;
}

uint64_t npReadLittle(FILE* f, int bytes, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) {
    int c = fgetc(f);
    if (c == EOF) *ok = false;
    v |= (uint64_t)(c & 0xFF) << (8 * i);
  }
  return v;
}

// Length of the zero-terminated name at the file position (the zero read too); -1 when it does
// not end within the file or within limit characters.
int npReadName(FILE* f, int limit) {
  for (int n = 0; n <= limit; n++) {
    int c = fgetc(f);
    if (c == EOF) return -1;
    if (c == 0) return n;
  }
  return -1;
}

bool npPSDHeaderFits(FILE* f, uint64_t size) {
  bool ok = true;
  if (npReadBig(f, 4, &ok) != 0x38425053u) return false;  // "8BPS"
  uint64_t version = npReadBig(f, 2, &ok);
  if (fseek(f, 12, SEEK_SET) != 0) return false;
  uint64_t channels = npReadBig(f, 2, &ok);
  uint64_t height = npReadBig(f, 4, &ok);
  uint64_t width = npReadBig(f, 4, &ok);
  uint64_t depth = npReadBig(f, 2, &ok);
  if (!ok || (version != 1 && version != 2)) return false;
  if (channels == 0 || height == 0 || width == 0 || depth == 0 || depth > 32) return false;

  uint64_t pos = 26;
  for (int section = 0; section < 3; section++) {  // colour mode, resources, layers and masks
    int lengthBytes = (section == 2 && version == 2) ? 8 : 4;
    if (fseek(f, (long)pos, SEEK_SET) != 0) return false;
    uint64_t length = npReadBig(f, lengthBytes, &ok);
    if (!ok || length > size) return false;
    pos += lengthBytes + length;
    if (pos > size) return false;
  }

  // the merged image: raw rows, or run-length rows behind a table of their byte counts
  if (fseek(f, (long)pos, SEEK_SET) != 0) return false;
  uint64_t compression = npReadBig(f, 2, &ok);
  if (!ok) return false;
  pos += 2;
  const uint64_t rows = channels * height;
  if (compression == 0) {
    uint64_t rowBytes = (width * depth + 7) / 8;
    return rowBytes <= size && rows <= size / rowBytes && pos + rows * rowBytes <= size;
  }
  if (compression == 1) {
    const int countBytes = version == 2 ? 4 : 2;
    if (rows > size / countBytes || pos + rows * countBytes > size) return false;
    uint64_t data = 0;
    for (uint64_t r = 0; r < rows; r++) {
      data += npReadBig(f, countBytes, &ok);
      if (!ok || data > size) return false;
    }
    return pos + rows * countBytes + data <= size;
  }
  return false;  // compressions the reader does not know
}

bool npEXRHeaderFits(FILE* f, uint64_t size) {
  bool ok = true;
  if (npReadLittle(f, 4, &ok) != 0x01312f76u) return false;
  uint64_t flags = npReadLittle(f, 4, &ok);
  if (!ok) return false;
  const bool multipart = (flags & 0x1000) != 0;
  const int nameLimit = (flags & 0x400) ? 255 : 31;
  for (;;) {  // headers
    for (;;) {  // attributes: name, type name, size, value; an empty name ends the header
      int name = npReadName(f, nameLimit);
      if (name < 0) return false;
      if (name == 0) break;
      if (npReadName(f, nameLimit) <= 0) return false;
      uint64_t length = npReadLittle(f, 4, &ok);
      if (!ok || length > 0x7FFFFFFFu) return false;
      long at = ftell(f);
      if (at < 0 || (uint64_t)at + length > size) return false;
      if (fseek(f, (long)length, SEEK_CUR) != 0) return false;
    }
    if (!multipart) break;
    int next = fgetc(f);  // a zero ends the list of part headers
    if (next == EOF) return false;
    if (next == 0) break;
    if (ungetc(next, f) == EOF) return false;
  }
  long at = ftell(f);
  return at >= 0 && (uint64_t)at < size;  // the chunk offsets follow
}

bool npImageHeaderFits(FREE_IMAGE_FORMAT format, FILE* f) {
  if (format != FIF_PSD && format != FIF_EXR) return true;
  if (fseek(f, 0, SEEK_END) != 0) return false;
  long size = ftell(f);
  if (size <= 0 || fseek(f, 0, SEEK_SET) != 0) return false;
  return format == FIF_PSD ? npPSDHeaderFits(f, (uint64_t)size) : npEXRHeaderFits(f, (uint64_t)size);
}

// The image, or NULL when it cannot be identified or does not read whole.
FIBITMAP* npReadImageFile(const char* path) {
  if (!path) return nullptr;
  FILE* file = fopen(path, "rb");
  if (!file) return nullptr;
  FreeImage_SetOutputMessage(npImageMessage);
  FreeImageIO io{npImageRead, npImageWrite, npImageSeek, npImageTell};
  NPimageReader reader{file, false, 0, false};

  FIBITMAP* img = nullptr;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
    reader.shortReads = 0;  // identifying a small file may read past its end
    reader.atEnd = false;
    reader.buffers = format == FIF_JPEG || format == FIF_TARGA;
    if (fseek(file, 0, SEEK_SET) == 0 && npImageHeaderFits(format, file) &&
        fseek(file, 0, SEEK_SET) == 0)
      img = FreeImage_LoadFromHandle(format, &io, &reader, 0);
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
  if (err != GL_NO_ERROR)
    npPostMsgf(kNPmsgErr, data, "err 4494 - GL err: %d  image file: %s", (int)err, path);

  free(packed);
  FreeImage_Unload(img);
  return (int)name;
}
