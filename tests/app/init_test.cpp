// Start-up of the state record, the per-frame io update and the end of the run.
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/init.h"
#include "channels/channel.h"
#include "core/node.h"
#include "core/tag.h"
#include "core/msg.h"
#include "platform/os.h"
#include "support/fixture.h"
#include "support/run_folder.h"

namespace {

// Finds each of `wanted` in `text`, in order; returns the first one missing.
std::string missingInOrder(const std::string& text, const std::vector<std::string>& wanted) {
  // The search resumes behind the last match, so text that is present but too early counts as
  // missing. An empty result means that everything was found.
  size_t at = 0;
  for (const std::string& w : wanted) {
    size_t found = text.find(w, at);
    if (found == std::string::npos) return w;
    at = found + w.size();
  }
  return "";
}

const char kBanner[] = "Qaro+Vu v0.205.1\nStarting...\n\nkNPnodeMax: 4002200\n";

TEST(Startup, FirstStagePrintsTheBannerFirst) {
  NPtestArgs args;
  std::string printed;
  NPdata* data = npTestInitData(args, &printed);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, gData);
  // rfind with position 0 can match at the start alone, so this is a prefix test that does not
  // scan the rest of the output.
  EXPECT_EQ(printed.rfind(kBanner, 0), 0u) << printed;
  EXPECT_EQ(gCtrlInitialized, 0);
}

TEST(Startup, SecondStagePostsItsStepsOnStandardOutputOnly) {
  NPtestArgs args;
  std::string printed;
  NPdata* data = npTestStart(args, &printed);
  EXPECT_EQ(missingInOrder(printed, {kBanner, "Init JANNSON\n", "Init CURL\n", "Init GitHub\n"}),
            "")
      << printed;
  // the stage ends with an empty line
  EXPECT_GE(printed.size(), 2u);
  EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n") << printed;
  // printed only: nothing waits for the console
  EXPECT_EQ(data->io.msg.queIndex, 0);
  // Running the queue update shows that no start-up line was waiting to reach the console late.
  npUpdateMsgQue(data);
  EXPECT_TRUE(npTestConsoleLines(data).empty());
  EXPECT_NE(data->io.osFuncSet, nullptr);
  EXPECT_EQ(data->io.osFuncSetNew, &npNewOsFuncSet);
  EXPECT_EQ(data->io.osFuncSetHook, &npOsHook);
  EXPECT_EQ(data->io.json.page, -1);
}

TEST(Startup, ArgumentsAreKeptForTheFirstFrame) {
  NPtestArgs args{"-f", "scene.csv"};
  NPdata* data = npTestInitData(args);
  // Three, not two: argv[0] is the program's name, and the arguments given follow it.
  ASSERT_EQ(data->io.argc, 3);
  EXPECT_STREQ(data->io.argv[1], "-f");
  EXPECT_STREQ(data->io.argv[2], "scene.csv");
}

class StartupDefaults : public NPdataTest {};

TEST_F(StartupDefaults, IoSide) {
  NPio& io = data_->io;
  EXPECT_EQ(io.targetFps, 60.0);
  EXPECT_DOUBLE_EQ(io.targetPeriod, 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(io.deltaTime, 1.0 / 60.0);
  EXPECT_EQ(io.frameCount, 0);
  EXPECT_EQ(io.backgroundMode, 0);
  EXPECT_EQ(io.background_rgba[0], 0.0f);
  EXPECT_EQ(io.background_rgba[3], 1.0f);
  EXPECT_EQ(io.hideLevel, -1);
  EXPECT_EQ(io.axisLock[0] + io.axisLock[1] + io.axisLock[2], 3);
  EXPECT_EQ(io.cmdMsgCount, 0);
  EXPECT_STREQ(io.githubRepo, "kestrove/qaro");
  std::string url = io.browserUrl;
  // The suffix compared below is 17 characters long; this keeps size() - 17 from wrapping round.
  // The host and port between the two checked ends are left open.
  ASSERT_GE(url.size(), 18u);
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_EQ(url.substr(url.size() - 17), "/docs/id.html?id=") << url;
  // the clock has been read once
  EXPECT_GT(io.startTime, 0.0);
  // Equal values show that both fields come from a single clock reading, not from two readings
  // close together.
  EXPECT_EQ(io.startTime, io.currentTime);
}

TEST_F(StartupDefaults, WindowAndOverlay) {
  NPgl& gl = data_->io.gl;
  EXPECT_EQ(gl.windowID, 0);
  EXPECT_STREQ(gl.name, "Qaro+Vu");
  EXPECT_EQ(gl.window_size_xy.x, 800);
  EXPECT_EQ(gl.window_size_xy.y, 510);
  EXPECT_EQ(gl.position_xy.x, 40);
  EXPECT_EQ(gl.position_xy.y, 40);
  EXPECT_EQ(gl.fullscreen, 1);
  EXPECT_EQ(gl.normalizeMode, 2);
  EXPECT_EQ(gl.shadeModel, 1);
  EXPECT_EQ(gl.alpha_mode, 1);
  EXPECT_EQ(gl.subsample, 1);
  EXPECT_EQ(gl.pickPass, 0);
  EXPECT_EQ(gl.screenGrab, 0);
  ASSERT_NE(gl.linkQue, nullptr);
  ASSERT_NE(gl.linkPreQue, nullptr);
  // Reading the last slot checks that the queue has its full length and starts out cleared; a
  // shorter block would be caught under the address sanitizer.
  EXPECT_EQ(gl.linkQue[kNPlinkQueMax - 1], nullptr);
  EXPECT_EQ(gl.linkQueCount, 0);
  EXPECT_EQ(gl.linkPreQueCount, 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(gl.overlay.displayFlags[i], 1) << i;
}

TEST_F(StartupDefaults, ControlSide) {
  NPctrl& ctrl = data_->ctrl;
  EXPECT_FLOAT_EQ(ctrl.rate, 0.05f);
  EXPECT_FLOAT_EQ(ctrl.fastRate, 0.5f);
  EXPECT_EQ(ctrl.startupPrint, 1);
  EXPECT_EQ(ctrl.cmdValue, 0);
  ASSERT_NE(ctrl.toolRecord[0], nullptr);
  // Slot 0 holds the default tool and the rest must be null, so code can tell a free slot by its
  // pointer.
  for (int i = 1; i < kNPtoolRecordMax; i++) EXPECT_EQ(ctrl.toolRecord[i], nullptr) << i;
  NPnode* region = ctrl.toolRecord[0]->regionNode;
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->hide, 1);
  EXPECT_EQ(region->parent, nullptr);
  EXPECT_EQ(region->id, 0);  // no id, no place in any table
}

TEST_F(StartupDefaults, FilePathsAreTheProgramFolderAndItsSubfolders) {
  char exe[4096] = {0};
  // readlink does not terminate its result. The zeroed buffer, with one byte held back, supplies
  // the terminator.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string folder = exe;
  // The + 1 keeps the final slash, which the expected subfolder paths are built on: /a/b/prog
  // becomes /a/b/.
  folder = folder.substr(0, folder.rfind('/') + 1);
  NPfile& file = data_->io.file;
  EXPECT_EQ(std::string(file.appPath), folder);
  EXPECT_EQ(std::string(file.csvPath), folder + "usr/csv/");
  EXPECT_EQ(std::string(file.imagePath), folder + "usr/images/");
  EXPECT_EQ(file.loading, 0);
  EXPECT_EQ(file.saveSelect, 0);
}

// Changes the flags and a path first, so that values left from start-up cannot make the test pass.
TEST_F(StartupDefaults, InitFilePathsClearsTheFlagsAndReturnsTheRecord) {
  NPfile& file = data_->io.file;
  file.loading = 1;
  file.saveSelect = 1;
  // A long path goes in beforehand, so a leftover tail would show if the shorter one were not
  // properly terminated.
  snprintf(file.csvPath, sizeof file.csvPath, "%s", "/elsewhere/with/a/longer/path/than/before/");
  EXPECT_EQ(npInitFilePaths(&file), &file);
  EXPECT_EQ(file.loading, 0);
  EXPECT_EQ(file.saveSelect, 0);
  EXPECT_EQ(std::string(file.csvPath), std::string(file.appPath) + "usr/csv/");
}

// A clock time in seconds and the blink value expected for it.
struct BlinkCase {
  double time;
  int blink;
};
class Blink : public NPdataTest, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(Blink, FirstHalfOfEachSecond) {
  // The time is set by hand before the update, so blink has to follow from this value and not from
  // the moment the test runs.
  data_->io.currentTime = GetParam().time;
  npUpdateIO(data_);
  EXPECT_EQ(data_->io.blink, GetParam().blink) << GetParam().time;
}

// The pairs sit around the switch: 12.0 is already on and 12.5 already off, so the lit half
// includes its start but not its end. 0.49 covers the first second of all.
INSTANTIATE_TEST_SUITE_P(Times, Blink,
                         ::testing::Values(BlinkCase{12.3, 1}, BlinkCase{12.7, 0},
                                           BlinkCase{12.0, 1}, BlinkCase{12.5, 0},
                                           BlinkCase{0.49, 1}),
                         [](const ::testing::TestParamInfo<BlinkCase>& info) {
                           // Test names may not contain a point, so 12.3 becomes At1230. Rounding
                           // keeps a product just under a whole number from losing one.
                           return "At" + std::to_string((int)std::lround(info.param.time * 100));
                         });

TEST_F(StartupDefaults, EveryFrameCountsAndResetsTheMessageCounters) {
  for (int frame = 1; frame <= 3; frame++) {
    // The counters are filled again on each pass, so the reset is proved for later frames too, not
    // just the first.
    data_->io.cmdMsgCount = 40 * frame;
    data_->io.deleteMsgCount = 7;
    npUpdateIO(data_);
    EXPECT_EQ(data_->io.frameCount, frame);
    EXPECT_EQ(data_->io.cmdMsgCount, 0);
    EXPECT_EQ(data_->io.deleteMsgCount, 0);
  }
}

// -- allocation failures at start-up end the program --

const char* gFailWhat = nullptr;
// Stands in for the start-up allocator and fails the block whose label equals gFailWhat. Other
// blocks come zeroed from calloc, and with gFailWhat null nothing fails.
void* failing(size_t count, size_t size, const char* what) {
  if (gFailWhat && strcmp(what, gFailWhat) == 0) return nullptr;
  return calloc(count, size);
}

// Runs in the child process of a death test. The output stream and the allocator must be in place
// before npInitData, since the first record is allocated there. Both stages run, so one helper
// serves failures in either; status 99 would mean that the failure went unnoticed.
void startFailing(const char* what) {
  npSetOutput(stderr);  // death tests read standard error
  gFailWhat = what;
  npSetInitAlloc(failing);
  NPtestArgs args;
  npInitData(args.argc(), args.argv());
  npInitSubsystems(gData);
  exit(99);  // not reached when the allocation ends the program
}

// what is the allocation's label and also names the test; output is a regular expression for
// standard error. Its closing \n$ requires the message to be the last thing printed.
struct AllocCase {
  const char* what;
  const char* output;
};

class StartupAllocFailure : public ::testing::TestWithParam<AllocCase> {};

TEST_P(StartupAllocFailure, EndsWithStatusOne) {
  // The statement runs in a process of its own, so neither the exit nor the replaced allocator
  // reaches the other tests.
  EXPECT_EXIT(startFailing(GetParam().what), ::testing::ExitedWithCode(1), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StartupAllocFailure,
    ::testing::Values(
        AllocCase{"NPdata", "err 4213 - malloc failed cannot run app \n$"},
        AllocCase{"linkQue", "err 4282 - malloc failed to allocate linkQue\n$"},
        AllocCase{"linkPreQue", "err 4283 - malloc failed to allocate linkPreQue\n$"},
        AllocCase{"NPtool",
                  "err 1010 - malloc failed default\nerr 1010 - malloc failed at size: 8\n$"},
        AllocCase{"regionNode",
                  "err 1012 - malloc failed NPnode\nerr 1010 - malloc failed at size: [0-9]+\n$"}),
    [](const ::testing::TestParamInfo<AllocCase>& info) { return std::string(info.param.what); });

// -- the end of the run --

std::atomic<bool> gWorkerStop{false};
// Set by the worker as its last act, after its final read of the record; seeing it true right
// after the close proves that the close waited.
std::atomic<bool> gWorkerStopped{false};
// Lets the test wait until the worker is really running.
std::atomic<long> gWorkerReads{0};
// Counts the calls of stopWorker, to show that registering it twice still runs it once.
std::atomic<int> gStopsRun{0};

// reads the record until told to stop; a read after the free is caught by the sanitizer
void worker(void* argument) {
  NPdata* data = (NPdata*)argument;
  while (!gWorkerStop.load()) {
    // The + 1 makes the sum grow even while frameCount is 0; without it the test's wait for a
    // first read would not end.
    gWorkerReads += data->io.frameCount + 1;
    usleep(1000);
  }
  // The 50 ms leave time for a close that does not join to free the record, so that the read below
  // would hit freed memory.
  usleep(50000);  // still busy for a while after the request
  gWorkerReads += data->io.frameCount + 1;
  gWorkerStopped = true;
}

void stopWorker(NPdata* data) {
  (void)data;
  // Asks and returns at once. Waiting here would hide a close that forgets to join.
  gStopsRun++;
  gWorkerStop = true;  // told only; the join is the clean-up's
}

TEST(EndOfRun, EveryThreadIsJoinedBeforeTheRecordIsFreed) {
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  // The order matters: the thread starts, its stop function is registered, and the close begins
  // after at least one read, so the worker is surely using the record by then.
  ASSERT_GT(nposBeginThread(worker, data), 0);
  ASSERT_EQ(npAddThreadStop(stopWorker), 0);
  EXPECT_EQ(npAddThreadStop(stopWorker), 0);  // once is enough
  while (gWorkerReads.load() == 0) usleep(1000);

  NPoutputCapture quiet;
  npCloseData(data);
  // Checked directly after the close, with no wait: the worker still needs some 50 ms after the
  // request, so true here means that it was joined.
  EXPECT_TRUE(gWorkerStopped.load());
  EXPECT_EQ(gStopsRun.load(), 1);
  EXPECT_EQ(gData, nullptr);
}

// Whatever start-up and the run made goes with the record: the leak check at the end of this
// test's process fails it for any block left behind.
TEST(EndOfRun, TheCloseFreesEverythingTheRunMade) {
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  ASSERT_NE(data, nullptr);
  NPoutputCapture quiet;
  // Holds the previous root, so that neighbouring roots are linked into a chain; 50 roots give 49
  // links. After the loop it is the last root, used below as a sample block.
  NPnode* a = nullptr;
  for (int r = 0; r < 50; r++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    ASSERT_NE(root, nullptr);
    for (int c = 0; c < 30; c++) ASSERT_NE(npNodeNew(kNodePin, root, data), nullptr);
    if (a) {
      ASSERT_NE(npNodeNewLink(a, root, data), nullptr);
    }
    a = root;
  }
  ASSERT_NE(npNodeNew(kNodeCamera, data->map.roots[1], data), nullptr);
  ASSERT_NE(npNodeNew(kNodeGrid, data->map.roots[2], data), nullptr);
  for (int t = 0; t < 20; t++) {
    NPrecordTag* tag = npNewTag();
    ASSERT_NE(tag, nullptr);
    // Tags get the ids 1 to 20.
    tag->record_id = t + 1;
    npAddTag(tag, data);
  }
  NPchTrackSet* tracks = CreateTracks(3, data);
  ASSERT_NE(tracks, nullptr);
  // From here the record holds the track set, so the close has to release it; the test does not
  // free it itself.
  data->io.ch.tracks.store(tracks);
  // Guards the test against proving nothing: 50 roots with 30 children each are 1550 pins before
  // links, camera and grid.
  ASSERT_GT(data->map.nodeTotal, 1500);
  // Read now, because a itself is gone after the close. Later both pointers serve as plain
  // addresses and are not followed.
  void* children = a->children;

  npCloseData(data);
  EXPECT_EQ(gData, nullptr);
#if defined(__SANITIZE_ADDRESS__)
  // the nodes live in the node heap, whose released blocks are poisoned
  EXPECT_TRUE(__asan_address_is_poisoned(a));
  // Asks the sanitizer about the address without reading it. The child array is checked apart from
  // the node, as it is a block of its own.
  EXPECT_TRUE(__asan_address_is_poisoned(children));
#endif
}

// -- the program itself --

TEST(Program, VersionFlagPrintsTheVersionOnly) {
  NPrunResult r = npTestRun(npTestQaroBinary(), {"-v"});
  // Compares the whole output, so a banner or start-up line before or after the version would fail
  // it.
  EXPECT_EQ(r.out, "Qaro+Vu v0.205.1\n");
  EXPECT_FALSE(r.killed);
  EXPECT_EQ(r.status, 0);
}

TEST(Program, PlainStartPrintsTheStartUpLinesInOrder) {
  // the main loop never returns by itself once a window is up, so reading stops at the
  // second stage's closing empty line
  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  NPrunResult r = npTestRun(run.program(), {}, "Init GitHub\n\n");
  EXPECT_EQ(r.out.rfind(kBanner, 0), 0u) << r.out;
  // The last entry includes the empty line, so it matches only when nothing is printed between the
  // GitHub step and the end of the stage.
  EXPECT_EQ(missingInOrder(r.out, {kBanner, "Init JANNSON\n", "Init CURL\n", "Init GitHub\n\n"}),
            "")
      << r.out;
}

}  // namespace
