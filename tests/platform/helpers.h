// Helpers of the platform tests: a temporary folder, output capture, a zero-filled state record.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/msg.h"
#include "core/npdata.h"

// A fresh folder under /tmp, removed with everything in it at the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/qaro-platform.XXXXXX";
    const char* made = mkdtemp(tmpl);
    path = made ? made : "";
  }
  ~TempDir();
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Removes a tree through descriptors, so trees deeper than PATH_MAX go too.
void removeTreeAt(int dirFd, const char* name);
inline TempDir::~TempDir() {
  if (!path.empty()) removeTreeAt(AT_FDCWD, path.c_str());
}

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// Everything npPrintf and npPostMsg write while it lives.
struct CaptureOutput {
  FILE* file;
  CaptureOutput() : file(tmpfile()) { npSetOutput(file); }
  ~CaptureOutput() {
    npSetOutput(nullptr);
    if (file) fclose(file);
  }
  std::string text() const;
};

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using DataPtr = std::unique_ptr<NPdata, FreeDeleter>;
inline DataPtr newData() { return DataPtr(static_cast<NPdata*>(calloc(1, sizeof(NPdata)))); }
