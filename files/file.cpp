// File helpers: the path limit, the block size of a read and the messages of a failed open,
// read or close live here, so every table and map reader reports them the same way.
#include "files/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"

namespace {

std::atomic<int> gFileBlockSize{kNPfileBlockSize};

}  // namespace

void npSetFileBlockSize(int size) { gFileBlockSize.store(size > 0 ? size : kNPfileBlockSize); }

int npFileBlockSize(void) { return gFileBlockSize.load(); }

FILE* npFileOpen(const char* path, const char* mode, NPdata* data) {
  size_t length = path ? strnlen(path, kNPfileNameMax) : 0;
  if (length == 0 || length >= kNPfileNameMax || !mode) {
    npPostMsg("warn 7249 - invalid fileName", kNPmsgFile, data);
    return nullptr;
  }
  FILE* file = nullptr;
  if (mode[0] == 'r') {
    // An outside file is read only when it is a regular file: a FIFO or a device would block the
    // open or the reads for ever (and a load that cannot end holds up the end of the run). The
    // descriptor stays non-blocking; a regular file reads as ever.
    int fd = open(path, (strchr(mode, '+') ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        npPostMsgf(kNPmsgErr, data, "err 4993 - not a regular file, not read: %.261s", path);
        return nullptr;
      }
      file = fdopen(fd, mode);
      if (!file) close(fd);
    }
  } else {
    file = fopen(path, mode);
  }
  if (file) return file;

  char* msg = (char*)malloc(512);
  if (!msg) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", 512);
    return nullptr;
  }
  snprintf(msg, 512, "warn 7888 - could not open file: %.261s", path);
  npPostMsg(msg, kNPmsgFile, data);
  free(msg);
  return nullptr;
}

int npFileRead(char* buffer, FILE* file) {
  if (!buffer || !file) return 0;
  size_t count = fread(buffer, 1, (size_t)npFileBlockSize(), file);
  if (count == 0) npPrintf(" warn 7218 - empty file\n");
  return (int)count;
}

size_t npFileWrite(const char* buffer, size_t length, FILE* file) {
  if (!buffer || !file || length == 0) return 0;
  return fwrite(buffer, 1, length, file);
}

int npFileWriteStr(const char* text, FILE* file) {
  if (!text) return 0;
  return (int)npFileWrite(text, strlen(text), file);
}

int npFileClose(FILE* file) {
  if (!file) return 0;
  int result = fclose(file);
  if (result != 0) npPrintf(" err 4286 - file close result: %d\n", result);
  return result;
}

int npFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data) {
  char local[kNPosPathMax];
  if (!buffer) {
    memset(local, 0, sizeof local);
    buffer = local;
  }
  NPosFuncSet* os = data ? data->io.osFuncSet : nullptr;
  if (os && os->fileDialog) return os->fileDialog(buffer, initialFolder, kind, data);
  return nposFileDialog(buffer, initialFolder, kind, data);
}
