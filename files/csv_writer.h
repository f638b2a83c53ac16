// A streaming text writer for the CSV tables: rows are formatted straight into one buffer that
// is written out whenever it holds a block, so a scene of any size is written with bounded
// memory. Without a file the text stays in memory and the buffer grows. A file is a save in
// progress (platform/save_file.h): the caller commits or discards it.
#pragma once
#include <cstddef>

struct NPdata;
struct NPsaveFile;

struct NPcsvWriter {
  NPsaveFile* file;  // NULL: the text is kept in buffer
  char* buffer;
  size_t length;     // bytes waiting in buffer
  size_t capacity;
  size_t flushAt;    // write out once this many bytes wait
  long long total;   // bytes written to the file (or kept, without a file)
  int error;         // errno of the first failed write
  bool failed;       // a write or an allocation failed; nothing more is written
};

// Sets the writer up on a save in progress (or NULL) with a buffer of one file block plus room for
// `slack` more bytes. False, with the err 1010 lines, when the buffer cannot be allocated.
bool npCsvWriterInit(NPcsvWriter* out, NPsaveFile* file, size_t slack, NPdata* data);

// Room for n more bytes at the end of the text, writing out or growing first when needed;
// NULL once the writer has failed. Follow with npCsvWriterAdvance(out, bytes used).
char* npCsvWriterReserve(NPcsvWriter* out, size_t n);
void npCsvWriterAdvance(NPcsvWriter* out, size_t n);

// Appends a text; false once the writer has failed.
bool npCsvWriterPut(NPcsvWriter* out, const char* text, size_t length);
// Appends a large text: with a file, what waits is written out and then the text straight
// from where it is, without a copy.
bool npCsvWriterPutLarge(NPcsvWriter* out, const char* text, size_t length);

// Writes out everything that waits; false when a write failed (now or before).
bool npCsvWriterFlush(NPcsvWriter* out);
// The last flush of a file, before its commit; false when a write failed (now or before).
bool npCsvWriterFinish(NPcsvWriter* out);

// The bytes of text produced so far (written out and waiting).
long long npCsvWriterBytes(const NPcsvWriter* out);

// The text kept by a writer without a file (terminated), or NULL.
const char* npCsvWriterText(NPcsvWriter* out);

void npCsvWriterFree(NPcsvWriter* out);

// Number formatting as printf's "%d" and "%f" give it, without the locale and much faster.
// A value that is not finite is written as 0 ("0.000000"), so a saved file always reads back.
// Each returns the characters written; the buffer needs kNPnumberTextMax bytes.
enum { kNPnumberTextMax = 64 };
int npFormatInt(char* buffer, int value);
int npFormatFloat(char* buffer, float value);
