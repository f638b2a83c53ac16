// The platform layer's plain records: the OS function set's slot types and table, the limits and
// codes it shares, and the folder listing's record. Readable by every layer.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <time.h>

struct NPdata;

// Longest path the layer handles (the program folder, dialog results, folder listings).
enum { kNPosPathMax = 4096 };
// A time-stamped name ("qaro" and yymmddhhmmss) fits in this many bytes, the zero included.
enum { kNPtimeStampNameMax = 32 };

// Key codes of nposWaitKey.
enum { kNPwaitKeyNone = 0, kNPwaitKeyEnter = 13, kNPwaitKeyEsc = 27 };

// File dialog kinds of nposFileDialog: 1, 2 and 5 open; 3, 4, 6 and 7 save; others show nothing.
enum { kNPfileDialogOpen = 1, kNPfileDialogOpenFile = 2, kNPfileDialogSave = 3 };

// What a dialog provider reports.
enum {
  kNPdialogTooLong = -2,     // a path was chosen but did not fit the buffer given to the provider
  kNPdialogUnavailable = -1, // no dialog could be shown (no display, no zenity)
  kNPdialogCancelled = 0,
  kNPdialogChosen = 1        // the chosen path is in the buffer
};

typedef void (*NPosPathFn)(char* buffer, int* length);
typedef int (*NPosSetCwdFn)(const char* path);
typedef void (*NPosVoidFn)(void);
typedef int (*NPosFileDialogFn)(char* buffer, const char* initialFolder, int kind, NPdata* data);
typedef void (*NPosShowCursorFn)(int show);
typedef void (*NPosSetCursorPosFn)(int x, int y);
typedef double (*NPosGetTimeFn)(void);
typedef void (*NPosUpdateTimeFn)(NPdata* data);
typedef void (*NPosSleepFn)(double seconds);
typedef int (*NPosTimeStampNameFn)(char* buffer);
typedef void (*NPthreadFn)(void* argument);
typedef long (*NPosBeginThreadFn)(NPthreadFn function, void* argument);
typedef bool (*NPosReturnTrueFn)(void);
typedef void* (*NPosLoadLibraryFn)(const char* name);
typedef void* (*NPosGetLibSymbolFn)(void* library, const char* name);

// The platform operations, in their fixed slot order (17 slots).
struct NPosFuncSet {
  NPosPathFn getCWD;                 // 0  nposGetCWD
  NPosPathFn getAppPath;             // 1  nposGetAppPath
  NPosSetCwdFn setCWD;               // 2  nposSetCWD
  NPosVoidFn noOp;                   // 3  nposNoOp
  NPosFileDialogFn fileDialog;       // 4  nposFileDialog
  NPosShowCursorFn showCursor;       // 5  nposShowCursor
  NPosSetCursorPosFn setCursorPos;   // 6  nposSetCursorPos
  NPosGetTimeFn getTime;             // 7  nposGetTime
  NPosUpdateTimeFn updateTime;       // 8  nposUpdateTime
  NPosSleepFn sleep;                 // 9  nposSleep
  void* unused10;                    // 10 always NULL
  NPosTimeStampNameFn timeStampName; // 11 nposTimeStampName
  NPosBeginThreadFn beginThread;     // 12 nposBeginThread
  NPosVoidFn endThread;              // 13 nposEndThread
  NPosReturnTrueFn returnTrue;       // 14 nposReturnTrue
  NPosLoadLibraryFn loadLibrary;     // 15 nposLoadLibrary
  NPosGetLibSymbolFn getLibSymbol;   // 16 nposGetLibSymbol
};

// One matching entry of a folder listing.
struct NPfileEntry {
  char* name;
  unsigned char type; // d_type as readdir gave it, used when the entry cannot be examined
};

// A folder listing. The caller makes it with nposNewFileInfo, lists with nposFindFirstFile and
// nposFindNextFile, and ends with nposFindClose (the record can be listed again) or
// nposDeleteFileInfo. Zero-filled: no listing.
struct NPfileInfo {
  DIR* handle;               // the open folder (NULL: no listing)
  NPfileEntry* entries;      // the matching names, sorted by name
  int entryCount;
  int entryIndex;            // the current entry
  char* entryName;           // the current entry's name (points into entries)
  unsigned char isDirectory; // the entry is a folder; a symbolic link never is
  uint32_t sizeLow;          // the entry's size in bytes, low and high words
  uint32_t sizeHigh;
};

