/*
 * Gives saves a disk that runs out of space, in two ways. One mounts a size-limited tmpfs, on a
 * new folder or over an existing one whose files are read first and written back on top. The other
 * hands the saves a write function that counts down a byte allowance and then fails with a chosen
 * error. The allowance and the error are file-wide atomics, so a second live instance would
 * replace the first one's values.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/save_file.h"

NPsmallDisk::NPsmallDisk(long long bytes) {
  char pattern[] = "/tmp/qaro_disk_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    reason_ = std::string("mkdtemp: ") + strerror(errno);
    return;
  }
  path_ = made;
  owned_ = true;
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    mounted_ = true;
  else
    reason_ = std::string("cannot mount a tmpfs here: ") + strerror(errno);
}

NPsmallDisk::NPsmallDisk(long long bytes, const std::string& folder) : path_(folder) {
  // Read before mounting: the tmpfs hides the folder's own files from then on.
  std::map<std::string, std::string> files = npTestFolderFiles(folder);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    reason_ = std::string("cannot mount a tmpfs here: ") + strerror(errno);
    return;
  }
  mounted_ = true;
  for (const auto& [name, text] : files) {
    std::filesystem::path to = std::filesystem::path(folder) / name;
    std::error_code ignored;
    std::filesystem::create_directories(to.parent_path(), ignored);
    std::ofstream out(to, std::ios::binary);
    out << text;
  }
}

NPsmallDisk::~NPsmallDisk() {
  if (path_.empty()) return;
  // MNT_DETACH lets the unmount succeed while a file on the disk is still open.
  if (mounted_ && umount2(path_.c_str(), MNT_DETACH) != 0) return;  // never remove a mount's files
  if (!owned_) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void NPsmallDisk::fill() {
  int fd = open(file(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  size_t step = sizeof block;
  while (step > 0) {
    // A short or failed write halves the step: 4096, 2048, down to 1 and then 0, which ends the
    // loop on an error too.
    if (write(fd, block, step) < (long)step) step /= 2;  // the last pages, then the last bytes
  }
  close(fd);
}

void NPsmallDisk::unfill() { unlink(file(".filler").c_str()); }

static std::atomic<long long> gAllowed{0};
static std::atomic<int> gError{ENOSPC};

static long npTestFailingWrite(int fd, const void* bytes, size_t length) {
  long long left = gAllowed.load();
  if (left <= 0) {
    errno = gError.load();
    return -1;
  }
  // The write that crosses the limit is short: with 10 bytes left and 4096 asked, 10 are written,
  // and the next call fails.
  size_t n = (long long)length < left ? length : (size_t)left;
  long done = (long)write(fd, bytes, n);
  if (done > 0) gAllowed.fetch_sub(done);
  return done;
}

NPfailingWrites::NPfailingWrites(long long allowed, int error) {
  gAllowed.store(allowed);
  gError.store(error);
  npSetSaveWriteFn(npTestFailingWrite);
}

NPfailingWrites::~NPfailingWrites() { npSetSaveWriteFn(nullptr); }

std::map<std::string, std::string> npTestFolderFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // The error_code forms do not throw, so an unreadable folder gives an empty map.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file() || it->path().filename() == ".filler") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files[std::filesystem::relative(it->path(), folder).string()] = text.str();
  }
  return files;
}
