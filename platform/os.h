// The operating-system function set and the folder listing.
// Everything here is POSIX/Linux: the program folder comes from /proc/self/exe, time from
// CLOCK_MONOTONIC, threads from std::thread, libraries from dlopen.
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

// The set: npNewOsFuncSet gives one with every slot NULL (or NULL when it cannot be allocated),
// npOsHook fills it and returns it, npFreeOsFuncSet releases it.
NPosFuncSet* npNewOsFuncSet(void);
NPosFuncSet* npOsHook(NPosFuncSet* set);
void npFreeOsFuncSet(NPosFuncSet* set);

// The program folder, cached on first use. gAppPathStale starts 1 and is cleared once gAppPath
// has been computed; both are read and written under the layer's own lock.
extern char gAppPath[kNPosPathMax];
extern unsigned char gAppPathStale;

// The program folder (cached) with its trailing '/'. buffer holds kNPosPathMax bytes; *length
// gets the copy's length. Safe from any thread.
void nposGetCWD(char* buffer, int* length);
// Computes the program folder from /proc/self/exe into buffer (kNPosPathMax bytes), ending in
// '/', and prints "CWD Path: ...". *length gets the length of the program's full file name.
// A file name that does not fit is refused: buffer becomes "" and *length 0.
void nposGetAppPath(char* buffer, int* length);
// chdir; prints "SetCWD: %d" with 1 for success, 0 for failure, and returns that.
int nposSetCWD(const char* path);
void nposNoOp(void);

// File dialogs. nposFileDialog and nposOpenFileDialog take a buffer of kNPosPathMax bytes; a
// chosen path that does not fit is refused with a message and the buffer is left as it was.
int nposFileDialog(char* buffer, const char* initialFolder, int kind, NPdata* data);
// 1 when a file was chosen (its path is then in buffer and "Open: %s" is posted), else 0.
int nposOpenFileDialog(char* buffer, const char* initialFolder, NPdata* data);
// 1 when a path was chosen (copied into buffer when buffer is not NULL), else 0. Never opens,
// creates or empties the chosen file.
int nposSaveFileDialog(char* buffer, int bufferSize, NPdata* data);

// Test seam: the dialog provider. It shows a dialog (save non-zero: a save dialog) starting in
// initialFolder (may be NULL), writes the zero-terminated path into out (outSize bytes) and
// returns a kNPdialog code. NULL restores the default, nposZenityDialog.
typedef int (*NPfileDialogProvider)(int save, const char* initialFolder, char* out, int outSize,
                                    NPdata* data);
void nposSetFileDialogProvider(NPfileDialogProvider provider);
// The default provider: `zenity --file-selection [--save]`, run without a shell; the path is read
// from its standard output. No display or no zenity: kNPdialogUnavailable, with a message.
int nposZenityDialog(int save, const char* initialFolder, char* out, int outSize, NPdata* data);

// The system cursor of the program's window (freeglut); nothing happens before the window exists.
void nposShowCursor(int show);
// Moves the pointer to the screen position x, y.
void nposSetCursorPos(int x, int y);

// Seconds from the clock (CLOCK_MONOTONIC unless a test clock is set).
double nposGetTime(void);
// Test seam: the clock nposGetTime reads. NULL restores the monotonic clock.
void nposSetClock(NPosGetTimeFn clock);
// The frame clock: the first call (startTime 0) sets io.currentTime and io.startTime to now;
// later calls set io.deltaTime to the time since the last call and io.currentTime to now.
void nposUpdateTime(NPdata* data);
// Sleeps seconds * 1000 milliseconds, cut toward zero; nothing for under 1 ms.
void nposSleep(double seconds);

// Writes "qaro" and the local time as yymmddhhmmss into buffer (kNPtimeStampNameMax bytes);
// returns its length.
int nposTimeStampName(char* buffer);
// Test seam: "now" for nposTimeStampName. NULL restores time(NULL).
typedef time_t (*NPosWallClockFn)(void);
void nposSetWallClock(NPosWallClockFn clock);

// Threads. Every thread of the program starts here. Returns the thread's id (1 and up, never
// reused) or -1 when no thread could be started.
long nposBeginThread(NPthreadFn function, void* argument);
// Waits until the thread of that id has ended. 0 once it has ended (also when it was already
// joined), -1 for an unknown id or for the calling thread itself.
int nposJoinThread(long id);
// Waits for every thread started through nposBeginThread; for the end of the run, after each
// subsystem has told its threads to stop. Returns how many it joined (threads that had ended
// are also joined whenever a new thread starts).
int nposJoinAllThreads(void);
// Ends the calling thread (one started by nposBeginThread) at once; elsewhere it does nothing.
void nposEndThread(void);

bool nposReturnTrue(void);

// dlopen/dlsym. A library that cannot be loaded prints "err 9933 - failed to load library: %s".
void* nposLoadLibrary(const char* name);
void* nposGetLibSymbol(void* library, const char* name);
void nposFreeLibrary(void* library);

// Waits for one key on the text console, without echo when it is a terminal. Enter (10 or 13)
// gives kNPwaitKeyEnter, Esc and the end of input give kNPwaitKeyEsc, a terminal's escape sequence (an
// arrow key) gives kNPwaitKeyNone; any other key gives its byte. Without a terminal the key is read
// from standard input as it is, so it never waits on a closed or empty input.
int nposWaitKey(void);
// Test seam: the descriptor keys are read from (-1 restores standard input).
void nposSetKeyInput(int fd);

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

// A new record with no listing, or NULL (with "err 1010" messages) when it cannot be allocated.
NPfileInfo* nposNewFileInfo(NPdata* data);
// Lists the folder path for the names matching pattern (NULL: "*.*", every name; '*' and '?',
// case-insensitive), without "." and "..", sorted by name. 1 with the first entry in info, 0 when
// nothing matches, -1 when the folder cannot be listed (with "err 7357").
int nposFindFirstFile(NPfileInfo* info, const char* path, const char* pattern);
// The next entry: 1 with it in info, 0 at the end.
int nposFindNextFile(NPfileInfo* info);
// Ends the listing and frees its names; the record stays usable.
void nposFindClose(NPfileInfo* info);
// Ends the listing and frees the record.
void nposDeleteFileInfo(NPfileInfo* info);
// The pattern rule of the listing: '*' any run, '?' one character, case-insensitive; "*.*" (and
// any pattern ending in ".*") also matches a name without a dot.
bool nposMatchPattern(const char* pattern, const char* name);
