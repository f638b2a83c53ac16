/*
 * Finds image files in the texture folders at start-up and turns each into a GL texture.
 * npInitTexPaths has to run first, as npInitTextures reads the folder list and the fallback size
 * it sets. From there npLoadTexDir walks each tree, npLoadTexture counts the successes, and
 * npImageFileToTexture decodes and uploads one file. Each name made is marked in gImageNames,
 * which npIsTextureName consults later. Loading a file is refused off the GL thread.
 */
#include "render/texture.h"

#include <GL/glew.h>
#include <FreeImage.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "files/file_ext.h"
#include "platform/os.h"
#include "render/glut.h"
#include "render/image_decode.h"
#include "video/capture.h"

void npInitTexPaths(NPtextures* textures, NPdata* data) {
  textures->textureCount = 0;
  // Cleared first, so slots without a folder hold null.
  for (int i = 0; i < kNPtexExtraPathMax; i++) textures->extraPaths[i] = nullptr;
  textures->extraPaths[0] = npNewStrcpy("usr/images", data);
  textures->extraPaths[1] = npNewStrcpy("usr/global/images", data);
  textures->extraPathCount = 2;
  textures->maxTextureSize = 1024;
}

void npInitTextures(NPdata* data) {
  NPtextures* textures = &data->io.gl.textures;

  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL's default alignment of 4 expects padded rows: a 24-bit row 3 pixels wide is 9 bytes, but GL
  // would step 12.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // If GL gives no size, the earlier default stays as the limit handed to the decoder.
  if (maxSize > 0) textures->maxTextureSize = maxSize;
  npPostMsgf(kNPmsgFile, data, "Max Texture Size: %dx%d", textures->maxTextureSize,
             textures->maxTextureSize);
  npPrintf("\n");

  npRouteImageMessages();
  // The texture folders are found beside the program, as the globals file is, wherever it was
  // started from.
  char* folder = static_cast<char*>(malloc(kNPpathMax));
  // Joins without adding a separator, so appPath has to end in one: "/opt/app/" and "usr/images"
  // give "/opt/app/usr/images". A path that is null, absolute or too long to join comes back
  // unchanged. The result lives in the shared folder buffer, so the next call overwrites it.
  auto beside = [&](const char* path) -> const char* {
    if (!path || path[0] == '/' || !folder || !data->io.file.appPath[0]) return path;
    int n = snprintf(folder, kNPpathMax, "%s%s", data->io.file.appPath, path);
    return (n > 0 && n < kNPpathMax) ? folder : path;
  };

  int before = textures->textureCount;
  npPostMsg("texture search: usr/images/map*.jpg", kNPmsgFile, data);
  npLoadTexDir(beside("usr/images"), "map*.jpg", data);

  int extraCount = textures->extraPathCount;
  if (extraCount > kNPtexExtraPathMax) extraCount = kNPtexExtraPathMax;
  for (int i = 0; i < extraCount; i++) {
    const char* path = textures->extraPaths[i];
    npPostMsgf(kNPmsgFile, data, "texture search: %s", path ? path : "(null)");
    npLoadTexDir(beside(path), nullptr, data);
  }
  free(folder);

  // Compared before the increment below, which would make an empty search look like a successful
  // one.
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
  // A continue in this loop jumps to the condition at its end, so a skipped entry still moves the
  // search on to the next file.
  do {
    const char* name = info->entryName;
    if (!name) continue;
    // the maps were taken by the filtered pass
    if (!filter && strncmp(name, "map0", 4) == 0) continue;

    int n = snprintf(path, kNPpathMax, "%s/%s", dirPath, name);
    // snprintf returns the length it wanted to write, so a value of kNPpathMax or more means the
    // path was cut.
    if (n < 0 || n >= kNPpathMax) {
      npPrintf("warn 4331 - path too long, skipped: %.200s...\n", dirPath);
      continue;
    }
    if (info->isDirectory) {
      // The inner call allocates its own path buffer, so this level's buffer can serve as its
      // dirPath until it returns.
      npLoadTexDir(path, filter, data);
      continue;
    }
    int category = kNPfileCatNone;
    npGetFileType(&category, path, data);
    if (category != kNPfileCatImage) continue;

    imageCount++;
    // Keeps the console short: the first five names, then a dot for every tenth image. A folder of
    // 23 images prints five names and two dots. The count is per folder and includes images that
    // then fail to load.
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
    // Counted here and not in npImageFileToTexture, so a direct call to that one leaves
    // textureCount alone.
    data->io.gl.textures.textureCount++;
    return name;
  }
  int category = kNPfileCatNone;
  if (path) npGetFileType(&category, path, data);
  // Files of another kind fail quietly. A null path keeps the category at none, so it posts
  // nothing here either.
  if (category == kNPfileCatImage) {
    npPrintf("\n");
    npPostMsg("err 4332 - failed to load image:", kNPmsgErr, data);
    npPostMsg(path, kNPmsgErr, data);
  }
  return 0;
}

namespace {

// The image names made here, by name; names are handed out small and in order.
std::vector<bool> gImageNames;

}  // namespace

bool npIsTextureName(int name) {
  if (name <= 0) return false;
  // The size test guards the index, since the vector reaches only as far as the largest name
  // recorded.
  if ((size_t)name < gImageNames.size() && gImageNames[(size_t)name]) return true;
  // Capture textures are compared with the device arrays at each call, so a changed name is seen
  // without being registered.
  for (int i = 0; i < kNPvideoDeviceMax; i++)
    if ((int)renderToTex[i] == name || (int)texVideoYUV[i] == name) return true;
  return false;
}

// Needed because GL may hand out the same names again, and stale marks would vouch for textures
// that no longer exist.
void npForgetTextureNames(void) { gImageNames.clear(); }

int npImageFileToTexture(const char* path, NPdata* data) {
  if (!npOnGLThread()) {
    npGLThreadRefused("npImageFileToTexture");
    return 0;
  }
  // Decoded in a child process (render/image_decode.cpp); an image larger than GL takes is
  // refused from its header there.
  NPimagePixels img{};
  if (!npDecodeImage(path, data->io.gl.textures.maxTextureSize, &img, data)) return 0;

#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
  // Follows the byte order FreeImage was built with; the wrong choice would swap red and blue. Any
  // depth other than 24 is taken as four bytes a pixel.
  const GLenum format = img.bpp == 24 ? GL_BGR : GL_BGRA;
#else
  const GLenum format = img.bpp == 24 ? GL_RGB : GL_RGBA;
#endif
  const GLint internal = img.bpp == 24 ? GL_RGB : GL_RGBA;

  // Empties GL's queue of older errors, so the check after the upload does not blame this image
  // for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Grows to name + 1 entries: name 7 needs 8, and the new entries in between start as false.
  if (name >= gImageNames.size()) gImageNames.resize((size_t)name + 1);
  gImageNames[name] = true;
  // Unpack settings are context-wide, so values left by another upload would skew this one.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the rows come tight
  glTexImage2D(GL_TEXTURE_2D, 0, internal, (GLsizei)img.width, (GLsizei)img.height, 0, format,
               GL_UNSIGNED_BYTE, img.bits);
  // GL's default minifying filter needs mipmaps; with only level 0 loaded, the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  GLenum err = glGetError();
  if (err != GL_NO_ERROR)
    npPostMsgf(kNPmsgErr, data, "err 4494 - GL err: %d  image file: %s", (int)err, path);

  // glTexImage2D has copied the pixels by now, so the decoder's buffer can go.
  free(img.bits);
  return (int)name;
}
