// Placeholder until the message queue lands: prints only.
#include "core/msg.h"
#include <cstdarg>

static FILE* gOut = nullptr;

void npSetOutput(FILE* out) { gOut = out; }
FILE* npGetOutput(void) { return gOut ? gOut : stdout; }

void npPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(npGetOutput(), format, ap);
  va_end(ap);
}

void npPostMsg(const char* text, int level, NPdata* data) {
  (void)level;
  (void)data;
  npPrintf("%s\n", text ? text : "");
}

void npUpdateMsgQue(NPdata* data) { (void)data; }
