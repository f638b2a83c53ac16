// The message queue: every thread posts here; the main thread hands the frame's messages to the
// console once a frame. One lock serialises a post's queue steps and the hand-over; a second one
// keeps each printed line whole.
#include "core/msg.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/npdata.h"

namespace {

std::atomic<FILE*> gOut{nullptr};
std::mutex gOutMutex;
std::mutex gMsgMutex;

// The output whose last line was printed without its line end (a piece such as a progress dot),
// or NULL; under gOutMutex.
FILE* gOpenLine = nullptr;

// How a write ends: a piece stays as it is; a line gets its line end when it has none; a posted
// message always gets one (a text that ends with its own then prints a blank line, as it always
// has). A line or a message first ends a line left open.
enum WriteEnd { kWritePiece, kWriteLine, kWriteMessage };

void writeOut(const char* text, size_t length, WriteEnd end) {
  std::lock_guard<std::mutex> hold(gOutMutex);
  FILE* out = npGetOutput();
  if (end != kWritePiece && gOpenLine == out) fputc('\n', out);
  fwrite(text, 1, length, out);
  bool ends = length > 0 && text[length - 1] == '\n';
  if (end == kWriteMessage || (end == kWriteLine && !ends)) fputc('\n', out);
  if (end != kWritePiece || ends)
    gOpenLine = nullptr;
  else if (length > 0)
    gOpenLine = out;
  fflush(out);  // status lines must show at once, even when stdout is a pipe
}

void writeFormatted(WriteEnd end, const char* format, va_list ap) {
  char local[1024];
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(local, sizeof local, format, ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  char* text = local;
  char* heap = nullptr;
  size_t length = (size_t)n;
  if (length >= sizeof local) {
    heap = (char*)malloc(length + 1);
    if (heap) {
      vsnprintf(heap, length + 1, format, again);
      text = heap;
    } else {
      length = sizeof local - 1;  // out of memory: print what fits
    }
  }
  va_end(again);
  writeOut(text, length, end);
  free(heap);
}

void printText(const char* text) { writeOut(text, strlen(text), kWriteMessage); }

}  // namespace

void npSetOutput(FILE* out) { gOut.store(out); }
FILE* npGetOutput(void) {
  FILE* out = gOut.load();
  return out ? out : stdout;
}

void npPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  writeFormatted(kWritePiece, format, ap);
  va_end(ap);
}

void npPrintLine(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  writeFormatted(kWriteLine, format, ap);
  va_end(ap);
}

void npPostMsg(const char* text, int level, NPdata* data) {
  if (!text) text = "";
  if (!data) data = gData;
  if (level == kNPmsgSilent) return;
  if (!data) {  // before the record exists there is no queue
    printText(text);
    return;
  }
  // a branch command that walks many nodes goes quiet after the fifth
  if (data->io.cmdMsgCount > 5) return;
  if (data->ctrl.startupPrint) {
    printText(text);
    return;
  }

  std::lock_guard<std::mutex> hold(gMsgMutex);
  NPmsgQue* msg = &data->io.msg;
  msg->queIndex++;
  if (msg->queIndex >= kNPmsgQueMax) {
    // the frame's earlier messages have been printed; the console loses them
    npPrintLine("WARNING 8888 - kNPmsgQueMax discarding messages");
    msg->queIndex = 1;
  }
  printText(text);

  int mode = __atomic_load_n(&data->io.gl.overlay.console.mode, __ATOMIC_RELAXED);
  if (mode == kNPconsoleModeDB && level != kNPmsgConsole) {
    msg->queIndex--;  // the database console shows its own output only
    return;
  }

  size_t length = strlen(text);
  if (length >= kNPmsgLengthMax) {
    npPrintLine("err 8889 - kNPmsgLengthMax exceeded: %.30s", text);
    length = kNPmsgLengthMax;
  }
  memcpy(msg->que[msg->queIndex], text, length);
  msg->que[msg->queIndex][length] = '\0';
}

void npPostStatus(const char* text, NPdata* data) { npPostMsg(text, kNPmsgStatus, data); }

void npUpdateMsgQue(NPdata* data) {
  if (!data) data = gData;
  if (!data) return;
  std::lock_guard<std::mutex> hold(gMsgMutex);
  NPmsgQue* msg = &data->io.msg;
  NPconsole* console = &data->io.gl.overlay.console;
  for (int i = 1; i <= msg->queIndex && i < kNPmsgQueMax; i++) {
    int line = console->lineIndex + 1;
    if (line >= kNPconsoleLines || line < 0) line = 0;
    console->lineIndex = line;
    // a shorter message clears the rest of the line; the last byte stays the terminator
    size_t length = strnlen(msg->que[i], kNPconsoleLineLength);
    memset(console->lines[line], 0, kNPconsoleLineLength + 1);
    memcpy(console->lines[line], msg->que[i], length);
  }
  msg->queIndex = 0;
}

void npConsoleClear(NPconsole* console) {
  if (!console) return;
  console->cursor = 0;
  console->cursorLine = 0;
  console->cursorColumn = 0;
  console->inputText[0] = '\0';
  console->inputText[kNPconsoleInputMax] = '\0';
  memset(console->lines, 0, sizeof console->lines);
}

void npPostMsgf(int level, NPdata* data, const char* format, ...) {
  // standard output gets the whole text; npPostMsg bounds the queued copy itself
  char local[kNPmsgLengthMax + 1];
  va_list ap;
  va_list again;
  va_start(ap, format);
  va_copy(again, ap);
  int n = vsnprintf(local, sizeof local, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  char* heap = nullptr;
  if ((size_t)n >= sizeof local) {
    heap = (char*)malloc((size_t)n + 1);
    if (heap) vsnprintf(heap, (size_t)n + 1, format, again);
  }
  va_end(again);
  npPostMsg(heap ? heap : local, level, data);  // out of memory: what fits
  free(heap);
}
