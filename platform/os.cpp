// The OS function set: program folder, current directory, cursor, clocks, sleep, names, libraries.
#include "platform/os.h"

#include <GL/freeglut.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/msg.h"
#include "core/npdata.h"

static_assert(PATH_MAX <= kNPosPathMax, "the path buffers must hold PATH_MAX");
static_assert(sizeof(NPosFuncSet) == 17 * sizeof(void*), "the set has 17 slots");

char gAppPath[kNPosPathMax];
unsigned char gAppPathStale = 1;

namespace {

// Guards gAppPath and gAppPathStale.
std::mutex gAppPathLock;

// The cursor belongs to the freeglut window; before freeglut is up there is nothing to change.
bool glutWindowUp(void) { return glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0; }

// Setting the system's date does not move this clock. Its zero point is arbitrary, so only
// differences between two readings mean something.
double monotonicSeconds(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Read from every thread; set by tests before threads start.
std::atomic<NPosGetTimeFn> gClock{monotonicSeconds};

time_t timeNow(void) { return time(nullptr); }
std::atomic<NPosWallClockFn> gWallClock{timeNow};

}  // namespace

NPosFuncSet* npNewOsFuncSet(void) {
  return static_cast<NPosFuncSet*>(calloc(1, sizeof(NPosFuncSet)));
}

// NULL passes through, so the result of npNewOsFuncSet can be handed in unchecked and tested once
// afterwards.
NPosFuncSet* npOsHook(NPosFuncSet* set) {
  if (!set) return set;
  set->getCWD = nposGetCWD;
  set->getAppPath = nposGetAppPath;
  set->setCWD = nposSetCWD;
  set->noOp = nposNoOp;
  set->fileDialog = nposFileDialog;
  set->showCursor = nposShowCursor;
  set->setCursorPos = nposSetCursorPos;
  set->getTime = nposGetTime;
  set->updateTime = nposUpdateTime;
  set->sleep = nposSleep;
  set->unused10 = nullptr;
  set->timeStampName = nposTimeStampName;
  set->beginThread = nposBeginThread;
  set->endThread = nposEndThread;
  set->returnTrue = nposReturnTrue;
  set->loadLibrary = nposLoadLibrary;
  set->getLibSymbol = nposGetLibSymbol;
  return set;
}

void npFreeOsFuncSet(NPosFuncSet* set) { free(set); }

// Gives the program's folder, not the process's current directory, so nposSetCWD does not change
// the result. The lock is held while the path is first computed, so a second thread waits for the
// finished text. A failed lookup is cached too, as an empty path.
void nposGetCWD(char* buffer, int* length) {
  std::lock_guard<std::mutex> hold(gAppPathLock);
  if (gAppPathStale) {
    int fullLength = 0;
    nposGetAppPath(gAppPath, &fullLength);
    gAppPathStale = 0;
  }
  size_t n = strnlen(gAppPath, sizeof gAppPath - 1);
  if (buffer) {
    memcpy(buffer, gAppPath, n);
    buffer[n] = '\0';
  }
  if (length) *length = static_cast<int>(n);
}

// The two results differ on purpose: for /opt/a/prog the buffer gets "/opt/a/", 7 characters,
// while *length gets 11. nposGetCWD therefore ignores this length and measures the folder itself.
void nposGetAppPath(char* buffer, int* length) {
  char name[kNPosPathMax];
  // readlink does not terminate and cuts silently: a result that fills the buffer is too long.
  ssize_t n = readlink("/proc/self/exe", name, sizeof name);
  if (n < 0 || n >= static_cast<ssize_t>(sizeof name)) {
    if (n < 0 && errno != ENAMETOOLONG)
      npPrintf("err 9937 - program path unknown: %s\n", strerror(errno));
    else
      npPrintf("err 9937 - program path longer than %d characters\n", kNPosPathMax - 1);
    buffer[0] = '\0';
    if (length) *length = 0;
    return;
  }
  name[n] = '\0';
  if (length) *length = static_cast<int>(n);
  char* slash = strrchr(name, '/');
  // The + 1 keeps the slash, so a file name can be appended directly.
  size_t keep = slash ? static_cast<size_t>(slash - name) + 1 : 0;
  memcpy(buffer, name, keep);
  buffer[keep] = '\0';
  npPrintf("CWD Path: %s\n", buffer);
}

int nposSetCWD(const char* path) {
  int ok = (path && chdir(path) == 0) ? 1 : 0;
  npPrintf("SetCWD: %d\n", ok);
  return ok;
}

void nposNoOp(void) {}

void nposShowCursor(int show) {
  if (!glutWindowUp()) return;
  glutSetCursor(show ? GLUT_CURSOR_INHERIT : GLUT_CURSOR_NONE);
}

void nposSetCursorPos(int x, int y) {
  if (!glutWindowUp()) return;
  // freeglut warps relative to the window; x, y are screen positions.
  glutWarpPointer(x - glutGet(GLUT_WINDOW_X), y - glutGet(GLUT_WINDOW_Y));
}

void nposSetClock(NPosGetTimeFn clock) { gClock = clock ? clock : monotonicSeconds; }

// The pointer is loaded once and then called, so a clock set meanwhile takes effect at the next
// reading.
double nposGetTime(void) { return gClock.load()(); }

void nposUpdateTime(NPdata* data) {
  if (!data) return;
  double t = nposGetTime();
  // A startTime of 0 marks the first call, which leaves deltaTime alone. With calls at 10.0 and
  // 10.5 the second gives deltaTime 0.5, and startTime stays 10.0. The difference must be taken
  // before currentTime is overwritten.
  if (data->io.startTime == 0.0) {
    data->io.currentTime = t;
    data->io.startTime = t;
  } else {
    data->io.deltaTime = t - data->io.currentTime;
    data->io.currentTime = t;
  }
}

void nposSleep(double seconds) {
  // Whole milliseconds toward zero; the comparison also turns NaN away.
  if (!(seconds >= 0.001)) return;
  // The cap keeps the conversion to an integer in range, also for infinity.
  if (seconds > 1e9) seconds = 1e9;
  // 1.2345 seconds become 1234 ms, then 1 second and 234000000 nanoseconds; tv_nsec has to stay
  // below one thousand million.
  long long ms = static_cast<long long>(seconds * 1000.0);
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  // nanosleep leaves the unslept rest in left, so after a signal the loop sleeps only what
  // remains.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void nposSetWallClock(NPosWallClockFn clock) { gWallClock = clock ? clock : timeNow; }

int nposTimeStampName(char* buffer) {
  time_t now = gWallClock.load()();
  struct tm t;
  if (!localtime_r(&now, &t)) memset(&t, 0, sizeof t);
  // tm_year counts from 1900 and tm_mon from 0: 5 March 2025, 14:07:09 has year 125 and month 2
  // and gives qaro250305140709.
  int n = snprintf(buffer, kNPtimeStampNameMax, "qaro%02d%02d%02d%02d%02d%02d", t.tm_year - 100,
                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // On a cut, snprintf's result exceeds what was written; the length returned is that of the text
  // in buffer.
  return n < kNPtimeStampNameMax ? n : kNPtimeStampNameMax - 1;
}

bool nposReturnTrue(void) { return true; }

void* nposLoadLibrary(const char* name) {
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not at its
  // first call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
  void* library = name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!library) npPrintf("err 9933 - failed to load library: %s\n", name ? name : "(null)");
  return library;
}

void* nposGetLibSymbol(void* library, const char* name) {
  // dlsym(NULL, ...) would search the whole program; only a loaded library is asked.
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

// Pointers obtained through nposGetLibSymbol must not be used after this, as the library may be
// unmapped.
void nposFreeLibrary(void* library) {
  if (library) dlclose(library);
}
