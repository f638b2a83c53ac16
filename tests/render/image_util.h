// Image files for the texture and capture tests: a private folder, images drawn with FreeImage,
// textures and files read back.
#pragma once
#include <FreeImage.h>
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"

// A fresh folder under /tmp, removed with the object.
class NPtempDir {
 public:
  NPtempDir() {
    char name[] = "/tmp/qaro-hud.XXXXXX";
    if (mkdtemp(name)) path_ = name;
    else ADD_FAILURE() << "mkdtemp failed";
  }
  ~NPtempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string sub(const std::string& name) const { return path_ + "/" + name; }
  std::string mkdir(const std::string& name) const {
    std::string p = sub(name);
    std::filesystem::create_directories(p);
    return p;
  }

 private:
  std::string path_;
};

// The pixel (x, y) of a test pattern; y counts up from the bottom row.
inline void npTestPattern(int x, int y, int seed, unsigned char out[4]) {
  out[0] = (unsigned char)(x * 7 + seed * 31);          // blue
  out[1] = (unsigned char)(y * 13 + seed * 17);         // green
  out[2] = (unsigned char)((x ^ y) * 5 + seed * 53);    // red
  out[3] = (unsigned char)(255 - ((x + y) % 200));      // alpha
}

// A bitmap of the pattern at 24 or 32 bits (caller unloads).
inline FIBITMAP* npTestBitmap(int w, int h, int bpp, int seed) {
  FIBITMAP* img = FreeImage_Allocate(w, h, bpp);
  for (int y = 0; y < h; y++) {
    BYTE* row = FreeImage_GetScanLine(img, y);
    for (int x = 0; x < w; x++) {
      unsigned char p[4];
      npTestPattern(x, y, seed, p);
      BYTE* px = row + x * (bpp / 8);
      px[FI_RGBA_BLUE] = p[0];
      px[FI_RGBA_GREEN] = p[1];
      px[FI_RGBA_RED] = p[2];
      if (bpp == 32) px[FI_RGBA_ALPHA] = p[3];
    }
  }
  return img;
}

// A one-colour 24-bit image file; the colour tells which file a texture came from.
inline bool npTestSolidImage(const std::string& path, FREE_IMAGE_FORMAT format, int w, int h,
                             unsigned char r, unsigned char g, unsigned char b) {
  FIBITMAP* img = FreeImage_Allocate(w, h, 24);
  for (int y = 0; y < h; y++) {
    BYTE* row = FreeImage_GetScanLine(img, y);
    for (int x = 0; x < w; x++) {
      row[x * 3 + FI_RGBA_RED] = r;
      row[x * 3 + FI_RGBA_GREEN] = g;
      row[x * 3 + FI_RGBA_BLUE] = b;
    }
  }
  bool ok = FreeImage_Save(format, img, path.c_str(), format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
  FreeImage_Unload(img);
  return ok;
}

// A texture's level 0 as tightly packed bytes of the format (GL_BGR, GL_BGRA, ...).
inline std::vector<unsigned char> npTestTexImage(GLuint name, GLenum format, int* w, int* h) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint tw = 0, th = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
  int channels = (format == GL_BGRA || format == GL_RGBA) ? 4 : 3;
  std::vector<unsigned char> bytes((size_t)tw * th * channels);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!bytes.empty()) glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  *w = tw;
  *h = th;
  return bytes;
}

inline GLint npTestTexInternalFormat(GLuint name) {
  GLint internal = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  glBindTexture(GL_TEXTURE_2D, 0);
  return internal;
}

// The average colour of a texture (r, g, b), to tell solid-colour images apart after JPEG.
inline std::array<int, 3> npTestTexColor(GLuint name) {
  int w = 0, h = 0;
  std::vector<unsigned char> px = npTestTexImage(name, GL_RGB, &w, &h);
  long sum[3] = {0, 0, 0};
  for (size_t i = 0; i + 2 < px.size(); i += 3)
    for (int c = 0; c < 3; c++) sum[c] += px[i + c];
  long n = (long)px.size() / 3;
  if (n == 0) return {-1, -1, -1};
  return {(int)(sum[0] / n), (int)(sum[1] / n), (int)(sum[2] / n)};
}

// Runs in a folder for the life of the object (the texture search reads usr/images there).
class NPchdir {
 public:
  explicit NPchdir(const std::string& to) {
    char here[4096];
    if (getcwd(here, sizeof here)) back_ = here;
    EXPECT_EQ(chdir(to.c_str()), 0) << to;
  }
  ~NPchdir() {
    if (!back_.empty() && chdir(back_.c_str()) != 0) ADD_FAILURE() << "chdir back failed";
  }

 private:
  std::string back_;
};

// A 3-channel 8-bit PSD of the pattern, written here (FreeImage's own PSD writer leaks):
// run-length rows (PackBits literals) when rle is set, else raw planes.
inline bool npTestWritePSD(const std::string& path, int w, int h, int seed, bool rle) {
  std::vector<unsigned char> b;
  auto be = [&b](unsigned long v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) b.push_back((unsigned char)(v >> (8 * i)));
  };
  b.insert(b.end(), {'8', 'B', 'P', 'S'});
  be(1, 2);     // version
  be(0, 6);     // reserved
  be(3, 2);     // channels
  be(h, 4);
  be(w, 4);
  be(8, 2);     // depth
  be(3, 2);     // RGB
  be(0, 4);     // colour mode data
  be(0, 4);     // image resources
  be(0, 4);     // layers and masks
  be(rle ? 1 : 0, 2);
  // planes R, G, B; rows top first
  std::vector<std::vector<unsigned char>> rows;
  for (int c = 0; c < 3; c++)
    for (int y = h - 1; y >= 0; y--) {
      std::vector<unsigned char> row;
      for (int x = 0; x < w; x++) {
        unsigned char p[4];
        npTestPattern(x, y, seed, p);
        row.push_back(p[2 - c]);
      }
      if (rle) {
        std::vector<unsigned char> packed;
        for (size_t at = 0; at < row.size(); at += 128) {
          size_t n = std::min<size_t>(128, row.size() - at);
          packed.push_back((unsigned char)(n - 1));
          packed.insert(packed.end(), row.begin() + at, row.begin() + at + n);
        }
        row = packed;
      }
      rows.push_back(row);
    }
  if (rle)
    for (const auto& row : rows) be(row.size(), 2);
  for (const auto& row : rows) b.insert(b.end(), row.begin(), row.end());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}
