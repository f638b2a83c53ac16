// The five file helpers through which tables, map files and channel files are opened, read,
// written and closed, and the file dialog.
// The files layer (CSV tables, file types, the load thread, map items, the globals file, scene
// sets, FileViz) calls core and platform only. What a load must tell the layers above (channels,
// render) goes through hooks they register at start-up: npFileSetLoadHooks, npSetWindowHook.
#pragma once
#include <cstddef>
#include <cstdio>

#include "files/file_types.h"  // kNPfileNameMax: a usable path has 1 to 259 characters

struct NPdata;

// Opens path with a standard mode ("r", "w+"). NULL, with "warn 7249" for an empty or too long
// path and "warn 7888" when the file cannot be opened.
FILE* npFileOpen(const char* path, const char* mode, NPdata* data);

// One read of at most npFileBlockSize() bytes into buffer; " warn 7218 - empty file" when
// nothing comes. The buffer is not terminated: the caller owns its size.
int npFileRead(char* buffer, FILE* file);

// Writes the text without its terminating zero in one write; the count written.
int npFileWriteStr(const char* text, FILE* file);
// Writes length bytes in one write; the count written (short on a write error).
size_t npFileWrite(const char* buffer, size_t length, FILE* file);

// Closes the file; 0 on success, else the result with " err 4286 - file close result: %d".
// A close that fails to flush what was written counts as a failure.
int npFileClose(FILE* file);

// Runs the platform's file dialog of a kind (2: open). buffer holds kNPosPathMax bytes, or NULL
// (the chosen path is then dropped). The dialog's result: for kind 2, 1 when a file was chosen.
int npFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data);

// The block size of reads and of the writers' chunks. A test seam: a setting, not a second code
// path. 0 or less restores kNPfileBlockSize.
void npSetFileBlockSize(int size);
int npFileBlockSize(void);
