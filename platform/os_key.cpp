// One key from the text console, for the help pages and the errors that wait for a key.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/os.h"

namespace {

int gKeyFd = -1;

int readByte(int fd) {
  unsigned char c;
  for (;;) {
    ssize_t got = read(fd, &c, 1);
    if (got == 1) return c;
    if (got < 0 && errno == EINTR) continue;
    return -1;  // end of input or a read error
  }
}

}  // namespace

void nposSetKeyInput(int fd) { gKeyFd = fd; }

int nposWaitKey(void) {
  int fd = gKeyFd >= 0 ? gKeyFd : STDIN_FILENO;
  struct termios saved;
  bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
  if (terminal) {
    // One key at a time, not echoed; signals (Ctrl-C) still work.
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  int c = readByte(fd);
  int key;
  if (c < 0) {
    key = kNPwaitKeyEsc;
  } else if (c == 10 || c == 13) {
    key = kNPwaitKeyEnter;
  } else if (c == 27 && terminal) {
    // A lone Esc, or the start of a key's escape sequence (arrows, function keys)?
    struct pollfd p = {fd, POLLIN, 0};
    key = kNPwaitKeyEsc;
    if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
      key = kNPwaitKeyNone;
      unsigned char rest[32];
      // The rest of the sequence is already waiting; take it so it is not read as keys.
      while (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
        if (read(fd, rest, sizeof rest) <= 0) break;
      }
    }
  } else {
    key = c;
  }
  if (terminal) tcsetattr(fd, TCSANOW, &saved);
  return key;
}
