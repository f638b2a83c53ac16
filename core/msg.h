// The program's one status and error channel, and where standard output goes.
#pragma once
#include <cstdio>

struct NPdata;
struct NPconsole;

// Posts a numbered status or error line: printed, and queued for the console once the window is up.
// data may be NULL (gData is used).
void npPostMsg(const char* text, int level, NPdata* data);

// npPostMsg of a formatted text of any length.
void npPostMsgf(int level, NPdata* data, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Posts a status line (the tools' and commands' one-line reports).
void npPostStatus(const char* text, NPdata* data);

// Moves this frame's queued messages into the console's display lines (main thread, once a frame).
void npUpdateMsgQue(NPdata* data);

// Empties the console's input and every display line (the command and the database console).
void npConsoleClear(NPconsole* console);

// Everything the program prints on standard output goes through here, one whole write at a time,
// so lines from several threads never interleave. npPrintf writes the text as it is (a piece of a
// line, such as a progress dot, stays open); npPrintLine writes one whole line: a line left open
// is ended first, and the line end is added when the text has none. Posted messages print as
// whole lines.
void npPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void npPrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test seam: where npPrintf and npPostMsg write (NULL restores stdout).
void npSetOutput(FILE* out);
FILE* npGetOutput(void);
