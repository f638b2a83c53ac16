// Saves by a temporary file and a rename, so that a full disk or a failing device never leaves a
// half-written file where a whole one was.
#include "platform/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"

namespace {

long systemWrite(int fd, const void* bytes, size_t length) {
  return (long)write(fd, bytes, length);
}

std::atomic<NPsaveWriteFn> gSaveWrite{nullptr};
std::atomic<unsigned> gSaveSequence{0};

void resetSave(NPsaveFile* f) {
  f->path[0] = '\0';
  f->temp[0] = '\0';
  f->fd = -1;
  f->error = 0;
  f->written = 0;
}

// The temporary name: hidden, in the target's folder (a rename never crosses a file system),
// unique by process and sequence, and with an extension no loader takes for a table or an image.
bool tempName(NPsaveFile* f, unsigned sequence) {
  const char* slash = strrchr(f->path, '/');
  int folderLength = slash ? (int)(slash - f->path) + 1 : 0;
  const char* base = f->path + folderLength;
  int n = snprintf(f->temp, sizeof f->temp, "%.*s.%.160s.%ld.%u.tmp", folderLength, f->path,
                   base, (long)getpid(), sequence);
  return n > 0 && n < (int)sizeof f->temp;
}

}  // namespace

void npSetSaveWriteFn(NPsaveWriteFn fn) { gSaveWrite.store(fn); }

bool npSaveOpen(NPsaveFile* f, const char* path, NPdata* data) {
  resetSave(f);
  size_t length = path ? strnlen(path, sizeof f->path) : 0;
  int error = 0;
  if (length == 0 || length >= sizeof f->path || path[length - 1] == '/') {
    error = length == 0 || path[length - 1] == '/' ? EINVAL : ENAMETOOLONG;
  } else {
    memcpy(f->path, path, length + 1);
    // a link keeps pointing at the file it named: the new file replaces its target
    struct stat st;
    if (lstat(f->path, &st) == 0 && S_ISLNK(st.st_mode)) {
      char* target = realpath(path, nullptr);
      if (target && strlen(target) < sizeof f->path)
        snprintf(f->path, sizeof f->path, "%s", target);
      free(target);
    }
    bool exists = stat(f->path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    for (int attempt = 0; !error && f->fd < 0; attempt++) {
      if (!tempName(f, gSaveSequence.fetch_add(1))) {
        error = ENAMETOOLONG;
        break;
      }
      f->fd = open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (f->fd < 0 && (errno != EEXIST || attempt >= 100)) error = errno;
    }
    // the saved file keeps the permissions the earlier one had
    if (f->fd >= 0 && exists) (void)fchmod(f->fd, st.st_mode & 07777);
  }
  if (f->fd >= 0) return true;
  npPostMsgf(kNPmsgErr, data, "err 4228 - cannot save (%s): %s", strerror(error ? error : EIO),
             path ? path : "");
  f->temp[0] = '\0';
  return false;
}

bool npSaveWrite(NPsaveFile* f, const void* bytes, size_t length) {
  if (f->fd < 0 || f->error) return false;
  NPsaveWriteFn fn = gSaveWrite.load();
  if (!fn) fn = systemWrite;
  const char* at = (const char*)bytes;
  while (length > 0) {
    size_t step = length < (size_t)INT_MAX ? length : (size_t)INT_MAX;
    long n = fn(f->fd, at, step);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->error = n < 0 && errno ? errno : ENOSPC;  // a write that takes nothing: the disk is full
      return false;
    }
    at += n;
    length -= (size_t)n;
    f->written += n;
  }
  return true;
}

void npSaveFail(NPsaveFile* f, int error) {
  if (!f->error) f->error = error ? error : EIO;
}

void npSaveDiscard(NPsaveFile* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  if (f->temp[0]) unlink(f->temp);
  f->temp[0] = '\0';
}

bool npSaveCommit(NPsaveFile* f, NPdata* data) {
  if (f->fd < 0) return false;
  // a full disk may only show when the data leaves the page cache: at the sync or the close
  if (!f->error && fsync(f->fd) != 0) f->error = errno ? errno : EIO;
  int fd = f->fd;
  f->fd = -1;
  if (close(fd) != 0 && !f->error) f->error = errno ? errno : EIO;
  if (!f->error && rename(f->temp, f->path) != 0) f->error = errno ? errno : EIO;
  if (f->error) {
    unlink(f->temp);
    f->temp[0] = '\0';
    npPostMsgf(kNPmsgErr, data, "err 4229 - save failed (%s), the earlier file is kept: %s",
               strerror(f->error), f->path);
    return false;
  }
  f->temp[0] = '\0';
  // the rename itself reaches the disk with the folder
  char folder[kNPosPathMax];
  const char* slash = strrchr(f->path, '/');
  snprintf(folder, sizeof folder, "%.*s", slash ? (int)(slash - f->path) + 1 : 1,
           slash ? f->path : ".");
  int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return true;
}

bool npSaveBytes(const char* path, const void* bytes, size_t length, NPdata* data) {
  NPsaveFile f;
  if (!npSaveOpen(&f, path, data)) return false;
  npSaveWrite(&f, bytes, length);
  return npSaveCommit(&f, data);
}
