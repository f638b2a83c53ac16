/*
 * Reads and writes whole files in binary mode, so bytes pass through unchanged, and counts matches
 * in text.
 */
#include "support/file_text.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string npTestReadFile(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  fclose(f);
  return text;
}

void npTestWriteFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

int npTestCount(const std::string& text, const std::string& what) {
  int count = 0;
  // Each search starts one past the last hit, so "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) count++;
  return count;
}
