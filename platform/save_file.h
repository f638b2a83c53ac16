// Every file the program saves is written through here: into a new temporary file beside the
// target, which replaces the target by a rename only once every byte was written, flushed to the
// disk and the file closed without error. A failed save leaves the earlier file as it was, removes
// the temporary file and posts the reason at the error level.
#pragma once
#include <cstddef>

#include "platform/os_types.h"  // kNPosPathMax

struct NPdata;

struct NPsaveFile {
  char path[kNPosPathMax];  // the file put in place (a link's target when path is a link)
  char temp[kNPosPathMax];  // the temporary file beside it
  int fd;                   // the temporary file, -1 when none is open
  int error;                // errno of the first failure, 0 while all went well
  long long written;        // bytes written so far
};

// Makes the temporary file beside path (a name no other save uses, in this or another program).
// False, with "err 4228" posted at the error level, when it cannot be made; f then needs no
// discard.
bool npSaveOpen(NPsaveFile* f, const char* path, NPdata* data);

// Writes all length bytes, or notes the failure: false once any write failed (later writes then
// write nothing).
bool npSaveWrite(NPsaveFile* f, const void* bytes, size_t length);

// Flushes the temporary file to the disk, closes it and renames it over path. False, with the
// temporary file removed, path untouched and "err 4229" posted at the error level, when any step
// failed (or a write before). Either way f is closed.
bool npSaveCommit(NPsaveFile* f, NPdata* data);

// Notes a failure of the caller's own (what it had to write could not be made): the commit then
// fails with this reason.
void npSaveFail(NPsaveFile* f, int error);

// Closes and removes the temporary file without touching path and without a message.
void npSaveDiscard(NPsaveFile* f);

// Writes a whole file of length bytes: open, write, commit. False as they are.
bool npSaveBytes(const char* path, const void* bytes, size_t length, NPdata* data);

// Test seam: the write call of the saves (a full disk, a failing device). It returns what
// write(2) returns, with errno set on -1. NULL restores write(2).
typedef long (*NPsaveWriteFn)(int fd, const void* bytes, size_t length);
void npSetSaveWriteFn(NPsaveWriteFn fn);
