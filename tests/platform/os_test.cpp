// The OS function set: slots, program folder, current directory, clocks, names, libraries, threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <spawn.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/helpers.h"
#include "platform/os.h"

// The environment handed to the child, with the variable that runAppPathChild sets for it.
extern char** environ;

namespace {

// Started again as a child (see runAppPathChild), the test program reports its folder and exits
// before anything else starts (the test framework cannot start in a folder past PATH_MAX).
__attribute__((constructor(101))) void appPathChild() {
  // An ordinary run of the tests has no such variable and goes on to main.
  if (!getenv("QARO_APP_PATH_CHILD")) return;
  char folder[kNPosPathMax];
  int length = -1;
  nposGetAppPath(folder, &length);
  printf("APP<%s>LEN<%d>\n", folder, length);
  // _exit does not flush stdio, and output to a pipe is buffered, so without this the parent would
  // read nothing of it.
  fflush(stdout);
  _exit(0);
}

const char* kTestProgram = QARO_BINARY_DIR "/tests/test_platform";

// Runs `program` (relative to the current directory or absolute) as the app path child and
// returns what it printed.
std::string runAppPathChild(const char* program) {
  // The child's standard output becomes the pipe's write end. An empty result means that no pipe
  // could be made, the start failed or the child printed nothing.
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Set only around the start: the child takes over the variable, while the test process and later
  // children do not keep it.
  setenv("QARO_APP_PATH_CHILD", "1", 1);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  unsetenv("QARO_APP_PATH_CHILD");
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its own write end, or the read loop below would wait forever for the
  // end of input.
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  // Collects the ended child; pid is set only when the start succeeded.
  if (rc == 0) waitpid(pid, nullptr, 0);
  return out;
}

// Puts the test program at dir/name (a hard link, or a copy across file systems).
bool placeProgramAt(int dirFd, const char* name) {
  // A hard link needs no copying but works only within one file system, hence the copy below. Both
  // name the target relative to dirFd, so it may lie deeper than a path can express.
  if (linkat(AT_FDCWD, kTestProgram, dirFd, name, 0) == 0) return true;
  int in = open(kTestProgram, O_RDONLY);
  int out = openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC, 0755);
  bool ok = in >= 0 && out >= 0;
  char buf[65536];
  // A write of fewer bytes than were read counts as a failure.
  for (ssize_t n; ok && (n = read(in, buf, sizeof buf)) > 0;) ok = write(out, buf, n) == n;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return ok;
}

TEST(OsFuncSet, NewSetIsEmptyAndHookFillsTheSlotsInOrder) {
  NPosFuncSet* set = npNewOsFuncSet();
  ASSERT_NE(set, nullptr);
  // Reads the structure as an array of 17 pointers, so the position of each function counts and
  // not just its member name.
  void* const* slots = reinterpret_cast<void* const*>(set);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(slots[i], nullptr) << "slot " << i;
  EXPECT_EQ(npOsHook(set), set);

  // Slot 10 stays empty even after the hook; the other 16 are filled.
  const void* expected[17] = {
      reinterpret_cast<void*>(nposGetCWD),        reinterpret_cast<void*>(nposGetAppPath),
      reinterpret_cast<void*>(nposSetCWD),        reinterpret_cast<void*>(nposNoOp),
      reinterpret_cast<void*>(nposFileDialog),    reinterpret_cast<void*>(nposShowCursor),
      reinterpret_cast<void*>(nposSetCursorPos),  reinterpret_cast<void*>(nposGetTime),
      reinterpret_cast<void*>(nposUpdateTime),    reinterpret_cast<void*>(nposSleep),
      nullptr,                                    reinterpret_cast<void*>(nposTimeStampName),
      reinterpret_cast<void*>(nposBeginThread),   reinterpret_cast<void*>(nposEndThread),
      reinterpret_cast<void*>(nposReturnTrue),    reinterpret_cast<void*>(nposLoadLibrary),
      reinterpret_cast<void*>(nposGetLibSymbol)};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(slots[i], expected[i]) << "slot " << i;
  EXPECT_TRUE(set->returnTrue());
  npFreeOsFuncSet(set);
  EXPECT_EQ(npOsHook(nullptr), nullptr);
}

// realpath resolves links, to match the folder that the running program reports. The result is
// empty if it fails.
std::string testProgramFolder() {
  char real[PATH_MAX];
  if (!realpath(QARO_BINARY_DIR "/tests", real)) return "";
  return std::string(real) + "/";
}

TEST(AppPath, IsTheRunningProgramsFolderWithTrailingSlash) {
  CaptureOutput out;
  char folder[kNPosPathMax];
  int length = -1;
  nposGetAppPath(folder, &length);
  std::string expected = testProgramFolder();
  EXPECT_EQ(folder, expected);
  // The length covers the whole program path, 13 characters more than the folder returned, for
  // "test_platform".
  EXPECT_EQ(length, static_cast<int>(expected.size() + strlen("test_platform")));
  EXPECT_EQ(out.text(), "CWD Path: " + expected + "\n");
}

TEST(AppPath, GetCwdComputesOnceAndIgnoresLaterChdir) {
  CaptureOutput out;
  // The flag must still be set here, so nothing earlier in this process may have called
  // nposGetCWD.
  EXPECT_EQ(gAppPathStale, 1);
  char first[kNPosPathMax];
  int length = -1;
  nposGetCWD(first, &length);
  EXPECT_EQ(gAppPathStale, 0);
  EXPECT_EQ(first, testProgramFolder());
  // Here the length is that of the folder itself, unlike the one from nposGetAppPath.
  EXPECT_EQ(length, static_cast<int>(strlen(first)));
  std::string printed = out.text();
  EXPECT_EQ(printed, "CWD Path: " + testProgramFolder() + "\n");

  TempDir tmp;
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The current directory really changes, so a second computation from it would give another
  // folder.
  ASSERT_EQ(chdir(tmp.path.c_str()), 0);
  char second[kNPosPathMax];
  nposGetCWD(second, &length);
  EXPECT_STREQ(second, first);
  EXPECT_EQ(out.text(), printed);  // nothing printed the second time
  ASSERT_EQ(chdir(old), 0);
}

TEST(AppPath, FolderLongerThan256Characters) {
  TempDir tmp;
  // The two parts and their slashes alone make 322 characters, while each part stays below the
  // usual limit of 255 for one name.
  std::string folder = tmp.path + "/" + std::string(200, 'd') + "/" + std::string(120, 'e');
  ASSERT_EQ(mkdir((tmp.path + "/" + std::string(200, 'd')).c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_GT(folder.size(), 300u);
  ASSERT_TRUE(placeProgramAt(AT_FDCWD, (folder + "/qaro").c_str()));
  std::string out = runAppPathChild((folder + "/qaro").c_str());
  EXPECT_NE(out.find("CWD Path: " + folder + "/\n"), std::string::npos) << out;
  // 5 more than the folder, for "/qaro".
  EXPECT_NE(out.find("APP<" + folder + "/>LEN<" + std::to_string(folder.size() + 5) + ">"),
            std::string::npos)
      << out;
}

TEST(AppPath, FileNamePastPathMaxIsRefused) {
  TempDir tmp;
  int dir = open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  std::string part(250, 'x');
  size_t depth = tmp.path.size();
  // Each round adds 251 characters, a slash and 250 letters. Folders are made and opened relative
  // to the last one, because the full path soon becomes too long for a system call.
  while (depth <= PATH_MAX + 100) {
    ASSERT_EQ(mkdirat(dir, part.c_str(), 0755), 0);
    int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(dir);
    dir = next;
    depth += part.size() + 1;
  }
  ASSERT_TRUE(placeProgramAt(dir, "qaro"));
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The folder can be entered only through its descriptor; the program is then started by a short
  // relative name, though its full path is past the limit.
  ASSERT_EQ(fchdir(dir), 0);
  std::string out = runAppPathChild("./qaro");
  ASSERT_EQ(chdir(old), 0);
  close(dir);
  EXPECT_NE(out.find("err 9937 - program path longer than 4095 characters\n"), std::string::npos)
      << out;
  // On refusal the folder is empty and the length 0, and no "CWD Path" line is printed.
  EXPECT_NE(out.find("APP<>LEN<0>"), std::string::npos) << out;
  EXPECT_EQ(out.find("CWD Path"), std::string::npos) << out;
}

TEST(SetCwd, ChangesDirectoryAndPrintsTheResult) {
  TempDir tmp;
  CaptureOutput out;
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  EXPECT_EQ(nposSetCWD(tmp.path.c_str()), 1);
  char now[PATH_MAX];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // getcwd reports the path without links, so the expected one is resolved too, in case /tmp is a
  // link.
  char real[PATH_MAX];
  ASSERT_NE(realpath(tmp.path.c_str(), real), nullptr);
  EXPECT_STREQ(now, real);
  EXPECT_EQ(nposSetCWD((tmp / "missing").c_str()), 0);
  EXPECT_EQ(out.text(), "SetCWD: 1\nSetCWD: 0\n");
  ASSERT_EQ(chdir(old), 0);
}

double gFakeNow = 0.0;
double fakeClock() { return gFakeNow; }

TEST(Clock, UpdateTimeFromTheInjectedClock) {
  DataPtr data = newData();
  // A preset value, to show that the first update leaves the delta alone.
  data->io.deltaTime = 1.0 / 60.0;
  nposSetClock(fakeClock);
  gFakeNow = 100.0;
  EXPECT_EQ(nposGetTime(), 100.0);

  nposUpdateTime(data.get());  // the first call sets both times, no delta
  EXPECT_EQ(data->io.startTime, 100.0);
  EXPECT_EQ(data->io.currentTime, 100.0);
  EXPECT_DOUBLE_EQ(data->io.deltaTime, 1.0 / 60.0);

  // 100.25 - 100.0 = 0.25. The clock values are exact in binary, so the times can be compared with
  // EXPECT_EQ.
  gFakeNow = 100.25;
  nposUpdateTime(data.get());
  EXPECT_DOUBLE_EQ(data->io.deltaTime, 0.25);
  EXPECT_EQ(data->io.currentTime, 100.25);
  EXPECT_EQ(data->io.startTime, 100.0);

  // 101.0 - 100.25 = 0.75: the delta counts from the last update, while the start time stays at
  // 100.
  gFakeNow = 101.0;
  data->io.osFuncSet = npOsHook(npNewOsFuncSet());
  data->io.osFuncSet->updateTime(data.get());  // the slot is the same clock
  EXPECT_DOUBLE_EQ(data->io.deltaTime, 0.75);
  EXPECT_EQ(data->io.startTime, 100.0);
  // Released by hand, because DataPtr frees only the record itself.
  npFreeOsFuncSet(data->io.osFuncSet);
}

TEST(Clock, DefaultClockIsMonotonicSeconds) {
  // The fake goes in first, so the test shows that NULL really restores the default, whatever ran
  // before.
  nposSetClock(fakeClock);
  nposSetClock(nullptr);
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  double before = ts.tv_sec + ts.tv_nsec * 1e-9;
  double t = nposGetTime();
  EXPECT_GE(t, before);
  // A wide margin, so that a slow machine does not fail the test.
  EXPECT_LT(t - before, 60.0);
}

TEST(Clock, SleepWaitsAtLeastTheWholeMilliseconds) {
  // Timed with nposGetTime, so the default clock must be in place; a fixed one would show no time
  // passing.
  double start = nposGetTime();
  // 0.0209 s is 20.9 ms, of which the fraction is dropped, so the wait may end after 20 ms.
  nposSleep(0.0209);  // 20 ms
  EXPECT_GE(nposGetTime() - start, 0.020);
  // Under a millisecond, negative and NaN sleep nothing and return.
  nposSleep(0.0005);
  nposSleep(-1.0);
  nposSleep(std::nan(""));
}

time_t gFixedNow;
time_t fixedNow() { return gFixedNow; }

TEST(TimeStampName, FromAFixedLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* name;
  };
  const Case cases[] = {
      {2017, 1, 8, 20, 5, 9, "qaro170108200509"},
      {2000, 1, 1, 0, 0, 0, "qaro000101000000"},
      {2099, 12, 31, 23, 59, 58, "qaro991231235958"},
      {2123, 6, 15, 12, 0, 0, "qaro1230615120000"},  // past 2099 the year takes three digits
  };
  nposSetWallClock(fixedNow);
  for (const Case& c : cases) {
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0: January 2017 is year 117, month 0.
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    // -1 lets mktime work out daylight saving time, so the local time comes back unchanged in the
    // name.
    t.tm_isdst = -1;
    gFixedNow = mktime(&t);
    char name[kNPtimeStampNameMax];
    int n = nposTimeStampName(name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(n, static_cast<int>(strlen(c.name)));
  }
  nposSetWallClock(nullptr);
  char name[kNPtimeStampNameMax];
  // With the real clock: 4 letters and six two-digit fields, 4 + 12 = 16.
  EXPECT_EQ(nposTimeStampName(name), 16);
}

TEST(Library, LoadsASystemLibraryAndFindsASymbol) {
  CaptureOutput out;
  void* libm = nposLoadLibrary("libm.so.6");
  ASSERT_NE(libm, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(nposGetLibSymbol(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  // An unknown symbol and a NULL library both give NULL, and neither prints anything, as the empty
  // output below shows.
  EXPECT_EQ(nposGetLibSymbol(libm, "qaro_no_such_symbol"), nullptr);
  EXPECT_EQ(nposGetLibSymbol(nullptr, "cos"), nullptr);
  nposFreeLibrary(libm);
  EXPECT_EQ(out.text(), "");
}

TEST(Library, MissingLibraryPrintsAndGivesNull) {
  CaptureOutput out;
  EXPECT_EQ(nposLoadLibrary("libqaro-missing.so.9"), nullptr);
  EXPECT_EQ(out.text(), "err 9933 - failed to load library: libqaro-missing.so.9\n");
}

// release holds the threads back until the test has looked at the count.
struct Counter {
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
};

void countAndWait(void* arg) {
  Counter* c = static_cast<Counter*>(arg);
  while (!c->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  c->runs.fetch_add(1);
}

TEST(Threads, StartAndJoinEach) {
  Counter c;
  std::vector<long> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(nposBeginThread(countAndWait, &c));
  for (long id : ids) EXPECT_GE(id, 1);
  EXPECT_EQ(std::set<long>(ids.begin(), ids.end()).size(), 4u);  // ids are distinct
  // Certain to be 0, since a thread counts only after release is set.
  EXPECT_EQ(c.runs.load(), 0);
  c.release = true;
  for (long id : ids) EXPECT_EQ(nposJoinThread(id), 0);
  EXPECT_EQ(c.runs.load(), 4);  // every join waited for its thread
  EXPECT_EQ(nposJoinThread(ids[0]), 0);  // already joined: it has ended
  // An id that was not given out, and 0, are errors, unlike the id of a thread that has already
  // been joined.
  EXPECT_EQ(nposJoinThread(ids.back() + 100), -1);
  EXPECT_EQ(nposJoinThread(0), -1);
  EXPECT_EQ(nposBeginThread(nullptr, nullptr), -1);
}

struct Nested {
  std::atomic<int> runs{0};
};

// The pause makes it likely that a leaf still runs after its parent has ended, which is the case
// that the join has to cover.
void leaf(void* arg) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  static_cast<Nested*>(arg)->runs.fetch_add(1);
}

// Leaves its three threads unjoined and keeps no ids, so only nposJoinAllThreads can wait for
// them.
void parent(void* arg) {
  for (int i = 0; i < 3; ++i) nposBeginThread(leaf, arg);
  static_cast<Nested*>(arg)->runs.fetch_add(1);
}

TEST(Threads, JoinAllWaitsForThreadsStartedByThreads) {
  Nested n;
  NPosFuncSet* set = npOsHook(npNewOsFuncSet());
  for (int i = 0; i < 2; ++i) EXPECT_GE(set->beginThread(parent, &n), 1);
  // Threads that had already ended may have been joined when later ones started, so the count
  // returned is not fixed; that every thread ran to its end is.
  EXPECT_GE(nposJoinAllThreads(), 1);
  // 2 parents and 2 x 3 leaves make 8. They write to n on this stack, so they must have ended
  // before the test returns.
  EXPECT_EQ(n.runs.load(), 8);
  EXPECT_EQ(nposJoinAllThreads(), 0);
  npFreeOsFuncSet(set);
}

// An id of 0 means "not yet known" and a selfJoin of 1 "not yet tried"; the join results tested
// here are 0 and -1.
struct EndProbe {
  std::atomic<bool> unwound{false};
  std::atomic<bool> pastEnd{false};
  std::atomic<long> id{0};
  std::atomic<int> selfJoin{1};
};

// Its destructor shows whether ending the thread unwinds the stack and so runs the cleanup of
// local objects.
struct Unwind {
  EndProbe* p;
  ~Unwind() { p->unwound = true; }
};

void endsEarly(void* arg) {
  EndProbe* p = static_cast<EndProbe*>(arg);
  while (p->id.load() == 0) std::this_thread::yield();
  p->selfJoin = nposJoinThread(p->id.load());  // a thread cannot wait for itself
  Unwind guard{p};
  nposEndThread();
  // Reached only if nposEndThread returns, which it must not do on a thread started here.
  p->pastEnd = true;
}

TEST(Threads, EndThreadEndsOnlyAThreadStartedHere) {
  EndProbe p;
  long id = nposBeginThread(endsEarly, &p);
  ASSERT_GE(id, 1);
  // The thread may run before nposBeginThread has returned its id, so it waits for this store
  // before it uses the id.
  p.id = id;
  while (p.selfJoin.load() == 1) std::this_thread::yield();
  // Joined only after the thread has tried to join itself, so that attempt happens while nobody
  // else is waiting for it.
  EXPECT_EQ(nposJoinThread(id), 0);
  EXPECT_EQ(p.selfJoin.load(), -1);
  EXPECT_TRUE(p.unwound.load());
  EXPECT_FALSE(p.pastEnd.load());
  nposEndThread();  // on the main thread: nothing happens
  SUCCEED();
}

}  // namespace
