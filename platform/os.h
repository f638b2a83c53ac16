// The platform layer: the operating-system function set, threads and their stop at the end of
// the run, dialogs, key waits, libraries and the folder listing.
// Everything here is POSIX/Linux: the program folder comes from /proc/self/exe, time from
// CLOCK_MONOTONIC, threads from std::thread, libraries from dlopen. It calls only core's message
// functions and reads the state record's clock fields; every layer above may call it.
#pragma once

#include "platform/os_types.h"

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
// The same within a deadline: 0 when the thread ended and was joined, 1 when it still runs after
// `milliseconds` (it is then let go: it runs on unjoined and its record is never freed), -1 for
// an unknown id.
int nposJoinThreadWithin(long id, int milliseconds);
// Waits for every thread started through nposBeginThread; for the end of the run, after each
// subsystem has told its threads to stop. Returns how many it joined (threads that had ended
// are also joined whenever a new thread starts).
int nposJoinAllThreads(void);
// Ends the calling thread (one started by nposBeginThread) at once; elsewhere it does nothing.
void nposEndThread(void);

// End of the run. A subsystem that starts a thread registers how to tell it to stop (and may
// join it there); npStopThreads runs those stops, newest first, then joins every thread started
// through nposBeginThread, before anything of the record is freed.
typedef void (*NPthreadStopFn)(NPdata* data);
enum { kNPthreadStopMax = 64 };
int npAddThreadStop(NPthreadStopFn stop);  // 0, or -1 when the table is full
void npStopThreads(NPdata* data);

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
