// File dialogs: a provider behind the dialog slot; the default one runs zenity without a shell.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/constants.h"
#include "core/msg.h"
#include "platform/os.h"

extern char** environ;

namespace {

// Room for a result longer than any caller's buffer, so an over-long path is seen, not cut.
enum { kDialogResultMax = 2 * kNPosPathMax };

NPfileDialogProvider gDialogProvider = nposZenityDialog;

void dialogUnavailable(const char* why, NPdata* data) {
  npPostMsgf(kNPmsgWarn, data, "warn 9934 - file dialog unavailable: %s", why);
}

bool hasDisplay(void) {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Runs the provider and hands over its path only when it fits buffer (bufferSize bytes, at most
// kNPosPathMax); an over-long path is refused whole, never cut.
int runDialog(int save, char* buffer, int bufferSize, const char* initialFolder, NPdata* data) {
  char result[kDialogResultMax];
  result[0] = '\0';
  int r = gDialogProvider(save, initialFolder, result, sizeof result, data);
  if (r != kNPdialogChosen && r != kNPdialogTooLong) return 0;
  size_t length = strnlen(result, sizeof result);
  if (r == kNPdialogTooLong || length >= static_cast<size_t>(bufferSize)) {
    npPostMsgf(kNPmsgErr, data, "err 9936 - file dialog path too long, longest is %d characters",
               bufferSize - 1);
    return 0;
  }
  if (length == 0) return 0;
  memcpy(buffer, result, length + 1);
  return 1;
}

}  // namespace

void nposSetFileDialogProvider(NPfileDialogProvider provider) {
  gDialogProvider = provider ? provider : nposZenityDialog;
}

int nposZenityDialog(int save, const char* initialFolder, char* out, int outSize, NPdata* data) {
  if (!out || outSize < 1) return kNPdialogCancelled;
  if (!hasDisplay()) {
    dialogUnavailable("no display", data);
    return kNPdialogUnavailable;
  }

  // zenity starts in a folder given as a file name ending in '/'.
  char folderArg[kNPosPathMax + 16];
  bool useFolder = false;
  if (initialFolder && *initialFolder) {
    size_t n = strlen(initialFolder);
    const char* tail = initialFolder[n - 1] == '/' ? "" : "/";
    int w = snprintf(folderArg, sizeof folderArg, "--filename=%s%s", initialFolder, tail);
    useFolder = w > 0 && w < static_cast<int>(sizeof folderArg);
  }
  const char* argv[6];
  int argc = 0;
  argv[argc++] = "zenity";
  argv[argc++] = "--file-selection";
  if (save) argv[argc++] = "--save";
  argv[argc++] = save ? "--title=Save File" : "--title=Open File";
  if (useFolder) argv[argc++] = folderArg;
  argv[argc] = nullptr;

  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) {
    dialogUnavailable(strerror(errno), data);
    return kNPdialogUnavailable;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  // GTK writes its warnings to stderr; they are noise on the program's console.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFd[1]);
  if (rc != 0) {
    close(pipeFd[0]);
    dialogUnavailable(rc == ENOENT ? "zenity not found" : strerror(rc), data);
    return kNPdialogUnavailable;
  }

  // Read to the end even past the buffer, so zenity never blocks on a full pipe.
  long total = 0;
  char last = '\0';
  char chunk[4096];
  for (;;) {
    ssize_t got = read(pipeFd[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i, ++total)
      if (total < outSize - 1) out[total] = chunk[i];
    last = chunk[got - 1];
  }
  close(pipeFd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  bool exited = WIFEXITED(status);
  int code = exited ? WEXITSTATUS(status) : -1;
  if (exited && code == 0) {
    // zenity ends its answer with one line break.
    long length = (total > 0 && last == '\n') ? total - 1 : total;
    if (length > outSize - 1) {
      out[0] = '\0';
      return kNPdialogTooLong;
    }
    out[length] = '\0';
    return length > 0 ? kNPdialogChosen : kNPdialogCancelled;
  }
  out[0] = '\0';
  if (!exited || code != 1) {  // 1 is the user's cancel
    char why[64];
    snprintf(why, sizeof why, "zenity ended with status %d", exited ? code : -1);
    dialogUnavailable(why, data);
    return kNPdialogUnavailable;
  }
  return kNPdialogCancelled;
}

int nposOpenFileDialog(char* buffer, const char* initialFolder, NPdata* data) {
  char path[kNPosPathMax];
  if (!runDialog(0, path, sizeof path, initialFolder, data)) return 0;
  // The whole path is posted; the message queue keeps what fits a line.
  char msg[kNPosPathMax + 8];
  snprintf(msg, sizeof msg, "Open: %s", path);
  npPostMsg(msg, kNPmsgStatus, data);
  if (buffer) memcpy(buffer, path, strlen(path) + 1);
  return 1;
}

int nposSaveFileDialog(char* buffer, int bufferSize, NPdata* data) {
  npPrintf("\nSave File Dialog Function Called\n");
  char path[kNPosPathMax];
  int size = (buffer && bufferSize > 0 && bufferSize < kNPosPathMax) ? bufferSize : kNPosPathMax;
  if (!runDialog(1, path, size, nullptr, data)) {
    npPrintf("\nSave Returned False\n");
    return 0;
  }
  if (buffer && bufferSize > 0) memcpy(buffer, path, strlen(path) + 1);
  return 1;
}

int nposFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data) {
  switch (kind) {
    case 1:
    case 2:
    case 5:
      return nposOpenFileDialog(buffer, initialFolder, data);
    case 3:
    case 4:
    case 6:
    case 7:
      nposSaveFileDialog(nullptr, 0, data);
      return 0;
    default:
      return 0;
  }
}
