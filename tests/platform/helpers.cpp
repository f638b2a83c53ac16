/*
 * Removes folder trees, reads and writes whole files in binary mode, and reads back captured
 * output for the platform tests.
 */
#include "platform/helpers.h"

#include <dirent.h>

#include <fstream>
#include <sstream>

// Links are unlinked themselves and not followed, so their targets outside the tree stay. A
// missing name is ignored.
void removeTreeAt(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
      // On success the stream owns fd and closedir closes it; only a failed fdopendir leaves it to
      // close.
      DIR* dir = fdopendir(fd);
      if (dir) {
        for (struct dirent* e = readdir(dir); e; e = readdir(dir)) {
          if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
          removeTreeAt(dirfd(dir), e->d_name);
        }
        closedir(dir);
      } else {
        close(fd);
      }
    }
    unlinkat(dirFd, name, AT_REMOVEDIR);
  } else {
    unlinkat(dirFd, name, 0);
  }
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CaptureOutput::text() const {
  if (!file) return "";
  fflush(file);
  long end = ftell(file);
  std::string s(end > 0 ? static_cast<size_t>(end) : 0, '\0');
  rewind(file);
  size_t got = s.empty() ? 0 : fread(&s[0], 1, s.size(), file);
  s.resize(got);
  // Back to the end, so that later output is appended after this read.
  fseek(file, 0, SEEK_END);
  return s;
}
