// Capture devices: the start sequence over a scripted backend, the frame callback's hand-over,
// backend selection and the end of the run.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "support/fixture.h"
#include "video/capture.h"
#include "video/synthetic.h"
#include "video_fake.h"

#include "platform/os.h"

namespace {

// Exercises the CPU side of video capture without a GL window. Scripted devices are started
// through npInitVideoCapture, and the tests compare the printed lines, each fake device's list of
// calls and the globals indexed by device. Frames enter through the callback objects in
// gVideoCallback, by way of a fake device or directly, and takeFrame hands the newest one to the
// main thread. That state is global and carries over from one start to the next, which the tests
// on repeated starts rely on. The direct callback tests use slots 5 to 7, which no served device
// occupies.
std::string startCapture(int* result = nullptr) {
  NPoutputCapture out;
  int r = npInitVideoCapture();
  if (result) *result = r;
  return out.text();
}

// The steps run in the order query, enable, callback, start, and the first failure ends the start
// of that device. Each row scripts one failing step and lists the calls made up to and including
// it.
TEST(VideoStart, EachDeviceReportsItsFirstFailingStepAndIsCounted) {
  struct Case {
    FakeVideoDevice::Step failAt;
    const char* line;
    std::vector<std::string> calls;  // what was asked before the start gave up
  } cases[] = {
      {FakeVideoDevice::kNone, "Video Device: 0 - Input Streaming\n",
       {"query", "enable", "callback", "start"}},
      {FakeVideoDevice::kQuery, "Video Device: 0 - failed to open input\n", {"query"}},
      {FakeVideoDevice::kEnable, "Video Device: 0 - input format failed\n", {"query", "enable"}},
      {FakeVideoDevice::kCallback, "Video Device: 0 - callback fail\n",
       {"query", "enable", "callback"}},
      {FakeVideoDevice::kStart, "Video Device: 0 - start stream failed\n",
       {"query", "enable", "callback", "start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakeVideoBackend fake(1);
    fake.device(0).failAt = c.failAt;
    // Set to a value the start must not return, so a result that was never written cannot pass for
    // success.
    int result = -1;
    std::string out = startCapture(&result);
    // A device that fails does not make the whole start fail: the result stays 0, the device is
    // counted, and the trouble shows only in the printed line.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(gVideoDeviceCount, 1);
    EXPECT_EQ(fake.device(0).calls, c.calls);
    // Only a failed query leaves the slot null. After a later failure the input stays there,
    // because it still has to be stopped, disabled and released by the next start or the close.
    EXPECT_EQ(gVideoInput[0] != nullptr, c.failAt != FakeVideoDevice::kQuery);
  }
}

TEST(VideoStart, InputIsAskedForTheBuildsModeInUYVYWithTheDevicesOwnCallback) {
  FakeVideoBackend fake(2);
  startCapture();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(fake.device(i).mode, (uint32_t)kNPvideoDisplayMode);
    EXPECT_EQ(fake.device(i).format, 0x32767579u);  // '2vuy'
    EXPECT_EQ(fake.device(i).flags, 0u);
    // Each device gets the callback object at its own index, which keeps the frames of two devices
    // in separate buffers.
    EXPECT_EQ(fake.device(i).callback, &gVideoCallback[i]);
  }
}

TEST(VideoStart, ADeviceThatCannotOpenKeepsItsIndexSoTheNextGetsIndexOne) {
  FakeVideoBackend fake(2);
  fake.device(0).failAt = FakeVideoDevice::kQuery;
  std::string out = startCapture();
  EXPECT_EQ(out, "Video Device: 0 - failed to open input\nVideo Device: 1 - Input Streaming\n");
  EXPECT_EQ(gVideoDeviceCount, 2);
  EXPECT_EQ(fake.device(1).callback, &gVideoCallback[1]);
  // Delivering through device 1 shows that the index carries on to the frame buffers: slot 1
  // fills, while slot 0 of the device that never opened stays null.
  std::vector<unsigned char> frame = npTestUniformFrame(1, 2, 3, 4);
  EXPECT_EQ(fake.device(1).deliver(frame.data()), kNPvideoOK);
  EXPECT_EQ(gVideoCallback[0].frameBuffer.load(), nullptr);
  EXPECT_NE(gVideoCallback[1].frameBuffer.load(), nullptr);
}

TEST(VideoStart, WithoutDriversOrDevicesItSaysSo) {
  {
    // With false the backend reports no drivers at all, which is an error result, unlike drivers
    // that find no device.
    FakeVideoBackend fake(1, false);
    int result = 0;
    EXPECT_EQ(startCapture(&result), "video capture drivers not installed\n");
    EXPECT_EQ(result, kNPvideoNoDrivers);
    // Pins the number as well as the name, so changing the constant's value fails here.
    EXPECT_EQ(result, 3704);
    EXPECT_EQ(gVideoDeviceCount, 0);
  }
  {
    // Drivers without a device are a normal outcome: a line is printed, but the result is 0.
    FakeVideoBackend fake(0);
    int result = -1;
    EXPECT_EQ(startCapture(&result), "DeckLink device not found\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gVideoDeviceCount, 0);
  }
}

// Six devices meet four slots, so indices 0 to 3 stream and 4 and 5 are turned away.
TEST(VideoStart, DevicesBeyondTheFourFramebuffersAreReleasedUnused) {
  FakeVideoBackend fake(6);
  std::string out = startCapture();
  EXPECT_EQ(gVideoDeviceCount, kNPvideoDeviceMax);
  EXPECT_NE(out.find("Video Device: 3 - Input Streaming\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Video Device: 4 - not used, at most 4 devices are served\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("Video Device: 5 - not used"), std::string::npos) << out;
  for (int i = 4; i < 6; i++) {
    // The release is the only call: a device without a slot is never queried, yet the reference
    // from the iterator must still be given back.
    EXPECT_EQ(fake.device(i).calls, std::vector<std::string>{"release device"}) << i;
  }
}

TEST(VideoStart, ASecondStartLeavesRunningDevicesAlone) {
  FakeVideoBackend fake(1);
  startCapture();
  int result = -1;
  EXPECT_EQ(startCapture(&result), "");
  EXPECT_EQ(result, 0);
  // The second start makes its own iterator and lets go of the first, so two are made and one
  // released; the newer one is held until the close.
  EXPECT_EQ(fake.iteratorsMade, 2) << "each start looks for devices again";
  EXPECT_EQ(fake.iteratorsReleased, 1);
  EXPECT_EQ(fake.device(0).inputsMade, 1);
  EXPECT_EQ(fake.device(0).count("enable"), 1);
  EXPECT_EQ(fake.device(0).count("start"), 1);
  EXPECT_EQ(fake.device(0).count("stop"), 0);
  EXPECT_TRUE(fake.device(0).streaming);
  EXPECT_EQ(gVideoDeviceCount, 1);
}

TEST(VideoStart, ADeviceWhoseStartFailedIsTriedAgainUnderItsOwnIndex) {
  // A failed query made no input, so only the device is given back. After any later failure the
  // full teardown runs, stop and disable included, even if the stream never started.
  struct Case {
    FakeVideoDevice::Step failAt;
    std::vector<std::string> released;  // what the second start gives back of the first
  } cases[] = {
      {FakeVideoDevice::kQuery, {"release device"}},
      {FakeVideoDevice::kEnable, {"stop", "disable", "release input", "release device"}},
      {FakeVideoDevice::kCallback, {"stop", "disable", "release input", "release device"}},
      {FakeVideoDevice::kStart, {"stop", "disable", "release input", "release device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.failAt);
    FakeVideoBackend fake(2);
    fake.device(0).failAt = c.failAt;  // busy, say
    startCapture();
    // Kept before the retry because calls keeps growing over both starts. For kEnable the whole
    // list is query, enable, then stop, disable, release input, release device, then the four
    // start steps.
    std::vector<std::string> first = fake.device(0).calls;
    fake.device(0).failAt = FakeVideoDevice::kNone;
    // Only device 0 prints a line; device 1 is already streaming and is passed over in silence.
    EXPECT_EQ(startCapture(), "Video Device: 0 - Input Streaming\n");
    EXPECT_EQ(gVideoDeviceCount, 2);

    std::vector<std::string> want = first;
    want.insert(want.end(), c.released.begin(), c.released.end());
    for (const char* call : {"query", "enable", "callback", "start"}) want.push_back(call);
    EXPECT_EQ(fake.device(0).calls, want);
    EXPECT_TRUE(fake.device(0).streaming);
    EXPECT_EQ(fake.device(0).callback, &gVideoCallback[0]);
    // the device that ran all along was neither opened nor started again
    EXPECT_EQ(fake.device(1).inputsMade, 1);
    EXPECT_EQ(fake.device(1).count("start"), 1);
    EXPECT_EQ(fake.device(1).count("stop"), 0);
  }
}

TEST(VideoStart, ADevicePluggedInLaterTakesTheNextIndex) {
  FakeVideoBackend fake(2);
  fake.device(0).failAt = FakeVideoDevice::kEnable;
  startCapture();
  fake.device(0).plugged = false;  // the failed one is unplugged: it keeps its index
  // Index 0 stays reserved for the unplugged device and index 1 is streaming, so the new device
  // must get 2 rather than fill the gap.
  fake.plug();
  EXPECT_EQ(startCapture(), "Video Device: 2 - Input Streaming\n");
  EXPECT_EQ(gVideoDeviceCount, 3);
  EXPECT_EQ(fake.device(2).callback, &gVideoCallback[2]);
  std::vector<unsigned char> frame = npTestUniformFrame(1, 2, 3, 4);
  EXPECT_EQ(fake.device(2).deliver(frame.data()), kNPvideoOK);
  EXPECT_NE(gVideoCallback[2].frameBuffer.load(), nullptr);
  EXPECT_EQ(startCapture(), "") << "nothing new the third time";
  EXPECT_EQ(gVideoDeviceCount, 3);

  // once every framebuffer is in use, a further device is named and left alone
  fake.plug();
  // The first of these two takes index 3, the last slot; the second would be index 4 and is
  // refused.
  fake.plug();
  std::string out = startCapture();
  EXPECT_NE(out.find("Video Device: 3 - Input Streaming\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Video Device: 4 - not used, at most 4 devices are served\n"),
            std::string::npos) << out;
  EXPECT_EQ(fake.device(4).calls, std::vector<std::string>{"release device"});
  EXPECT_EQ(gVideoDeviceCount, kNPvideoDeviceMax);
}

TEST(VideoStart, AStartThatFoundNothingLooksAgainNextTime) {
  FakeVideoBackend fake(0);
  startCapture();
  EXPECT_EQ(gVideoDeviceCount, 0);
  // Replaces the empty backend while that one is still in scope. A start that found nothing must
  // not count as done, or this device would be missed.
  FakeVideoBackend plugged(1);  // a device has been plugged in since
  EXPECT_EQ(startCapture(), "Video Device: 0 - Input Streaming\n");
  EXPECT_EQ(gVideoDeviceCount, 1);
}

TEST(VideoStart, TexturesWithoutTheGLWindowAreRefusedWithoutHarm) {
  FakeVideoBackend fake(1);
  startCapture();
  NPoutputCapture out;
  npInitVideoTextures();
  EXPECT_EQ(out.text(), "video conversion needs the GL window: no shader made\n");
  EXPECT_EQ(npVideoTextureCount(), 0);
  std::vector<unsigned char> frame = npTestUniformFrame(1, 2, 3, 4);
  fake.device(0).deliver(frame.data());
  npUpdateVideoTextures();  // nothing to convert into
  // The text is unchanged from before the update, so without textures the update prints neither a
  // second refusal nor the dot for a device without a frame.
  EXPECT_EQ(out.text(), "video conversion needs the GL window: no shader made\n");
}

TEST(VideoClose, StopsDisablesAndReleasesEverything) {
  FakeVideoBackend fake(3);
  fake.device(1).failAt = FakeVideoDevice::kQuery;
  startCapture();
  npCloseVideoCapture();
  // The teardown order matters as much as its completeness: the stream stops before the input is
  // disabled, and the input is released before its device.
  EXPECT_EQ(fake.device(0).calls,
            (std::vector<std::string>{"query", "enable", "callback", "start", "stop", "disable",
                                      "release input", "release device"}));
  // Device 1 never got an input, so the close has nothing to stop and only releases the device.
  EXPECT_EQ(fake.device(1).calls, (std::vector<std::string>{"query", "release device"}));
  EXPECT_FALSE(fake.device(2).streaming);
  EXPECT_EQ(fake.iteratorsReleased, 1);
  EXPECT_EQ(gVideoDeviceCount, 0);
  EXPECT_EQ(gDeckLinkIterator, nullptr);
}

TEST(VideoClose, TheEndOfTheRunStopsTheCaptureThreads) {
  npVideoSetBackend(npVideoSyntheticBackend());
  startCapture();
  ASSERT_EQ(gVideoDeviceCount, 1);
  unsigned before = gVideoCallback[0].frameCount.load();
  // Waits at most 500 times 10 ms, about five seconds, for three more frames, so the stop below is
  // tested on a stream that is really running.
  for (int i = 0; i < 500 && gVideoCallback[0].frameCount.load() < before + 3; i++) usleep(10000);
  ASSERT_GE(gVideoCallback[0].frameCount.load(), before + 3) << "the synthetic device delivers";
  npStopThreads(nullptr);  // returns only once every thread has been joined
  unsigned stopped = gVideoCallback[0].frameCount.load();
  // A thread still alive would deliver in this tenth of a second and move the count.
  usleep(100000);
  EXPECT_EQ(gVideoCallback[0].frameCount.load(), stopped);
  // The devices are closed while the backend that made them is still selected; only then is the
  // selection reset for the tests that follow.
  npCloseVideoCapture();
  npVideoSetBackend(nullptr);
}

// -- the frame callback --

struct BadFrame final : public IDeckLinkVideoFrame {
  // Fails without writing the pointer, so the callback has to look at the result before it copies.
  NPvideoResult GetBytes(void**) override { return kNPvideoFail; }
};
// Holds only a pointer to the caller's bytes, so these must outlive the frame object; a change to
// them shows in the next delivery.
struct GoodFrame final : public IDeckLinkVideoFrame {
  const unsigned char* bytes;
  explicit GoodFrame(const unsigned char* b) : bytes(b) {}
  NPvideoResult GetBytes(void** buffer) override {
    *buffer = const_cast<unsigned char*>(bytes);
    return kNPvideoOK;
  }
};

TEST(VideoCallback, ComOperationsAnswerAsStaticObjects) {
  DeckLinkInput& cb = gVideoCallback[5];
  // Preset to a known address, so that a write by the refused query would be noticed.
  void* object = &cb;
  EXPECT_EQ(cb.QueryInterface(kNPvideoIID_Input, &object), kNPvideoNoInterface);
  EXPECT_EQ(object, &cb);  // written nothing
  EXPECT_EQ(cb.AddRef(), 1u);
  // The count stays at 1 however often it is raised or lowered, since the callback objects are
  // static and must never be deleted by a Release.
  EXPECT_EQ(cb.AddRef(), 1u);
  EXPECT_EQ(cb.Release(), 1u);
  EXPECT_EQ(cb.VideoInputFormatChanged(1, nullptr, 0), kNPvideoOK);
}

TEST(VideoCallback, FramesAreCopiedAndTheNewestIsTakenOnce) {
  DeckLinkInput& cb = gVideoCallback[6];
  EXPECT_EQ(cb.frameBuffer.load(), nullptr);
  EXPECT_EQ(cb.takeFrame(), nullptr);

  EXPECT_EQ(cb.VideoInputFrameArrived(nullptr, nullptr), kNPvideoOK);  // audio only
  BadFrame bad;
  // A frame whose bytes cannot be read is reported as kNPvideoFalse and leaves both the buffer and
  // the count alone.
  EXPECT_EQ(cb.VideoInputFrameArrived(&bad, nullptr), kNPvideoFalse);
  EXPECT_EQ(cb.frameBuffer.load(), nullptr) << "no frame has arrived yet";
  EXPECT_EQ(cb.frameCount.load(), 0u);

  std::vector<unsigned char> a = npTestUniformFrame(10, 20, 30, 40);
  std::vector<unsigned char> b = npTestUniformFrame(50, 60, 70, 80);
  GoodFrame fa(a.data()), fb(b.data());
  EXPECT_EQ(cb.VideoInputFrameArrived(&fa, nullptr), kNPvideoOK);
  EXPECT_NE(cb.frameBuffer.load(), nullptr);
  // Assigning the same size keeps the vector's storage, so fa still points to valid memory and its
  // next delivery carries zeros.
  a.assign(a.size(), 0);  // the copy is the callback's own
  const unsigned char* got = cb.takeFrame();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(memcmp(got, npTestUniformFrame(10, 20, 30, 40).data(), kNPvideoFrameBytes), 0);
  EXPECT_EQ(cb.takeFrame(), nullptr) << "nothing new";

  EXPECT_EQ(cb.VideoInputFrameArrived(&fa, nullptr), kNPvideoOK);
  EXPECT_EQ(cb.VideoInputFrameArrived(&fb, nullptr), kNPvideoOK);
  got = cb.takeFrame();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(memcmp(got, b.data(), kNPvideoFrameBytes), 0) << "the newest of two";
  // One frame and then two more; the missing frame and the unreadable one are not counted.
  EXPECT_EQ(cb.frameCount.load(), 3u);
}

TEST(VideoCallback, TheMainThreadNeverSeesPartsOfTwoFrames) {
  DeckLinkInput& cb = gVideoCallback[7];
  std::atomic<bool> done{false};
  std::thread driver([&] {
    std::vector<unsigned char> frame(kNPvideoFrameBytes);
    for (int n = 1; n <= 300; n++) {
      // One value fills the whole frame and neighbouring frames differ, so two different bytes
      // within a taken frame mean it was mixed from two.
      memset(frame.data(), n & 0xff, frame.size());
      GoodFrame f(frame.data());
      cb.VideoInputFrameArrived(&f, nullptr);
    }
    done = true;
  });
  int taken = 0, torn = 0, lastSeen = -1;
  // The second condition covers a driver that finishes before this loop first looks: its last
  // frame is still waiting, so the loop ends after taking it.
  while (!done.load() || taken == 0) {
    const unsigned char* got = cb.takeFrame();
    if (!got) continue;
    taken++;
    lastSeen = got[0];
    // Sampling every 4093rd byte keeps the check quick enough to race the driver; the stride can
    // miss the end, so the last byte is compared separately.
    for (int i = 0; i < kNPvideoFrameBytes; i += 4093)
      if (got[i] != got[0]) {
        torn++;
        break;
      }
    if (got[kNPvideoFrameBytes - 1] != got[0]) torn++;
  }
  driver.join();
  // The loop may end with a frame delivered after its last take. Once the driver is joined no more
  // can come, so one take settles it: 300 & 0xff is 44.
  if (const unsigned char* left = cb.takeFrame()) lastSeen = left[0];
  EXPECT_GT(taken, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(lastSeen, 300 & 0xff) << "the last frame is never lost";
}

// -- backend selection --

TEST(VideoBackend, TheEnvironmentChoosesVideo4LinuxUnlessToldSynthetic) {
  struct Case {
    const char* value;  // NULL: unset
    const char* backend;  // NULL: none
  } cases[] = {{nullptr, "v4l2"}, {"", "v4l2"},  {"v4l2", "v4l2"},
               {"synthetic", "synthetic"}, {"webcam", nullptr}};
  // Unset and empty both mean the default, while an unknown name gives no backend and a message
  // instead of falling back to v4l2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv("QARO_CAPTURE", c.value, 1);
    else
      unsetenv("QARO_CAPTURE");
    NPoutputCapture out;
    const NPvideoBackend* b = npVideoBackend();
    if (c.backend) {
      ASSERT_NE(b, nullptr);
      EXPECT_STREQ(b->name, c.backend);
      EXPECT_EQ(out.text(), "");
    } else {
      EXPECT_EQ(b, nullptr);
      EXPECT_NE(out.text().find("no capture backend named \"webcam\""), std::string::npos)
          << out.text();
    }
  }
  // For the start, an unknown name has the same result as missing drivers.
  setenv("QARO_CAPTURE", "webcam", 1);
  int result = 0;
  std::string out = startCapture(&result);
  EXPECT_EQ(result, kNPvideoNoDrivers);
  EXPECT_NE(out.find("video capture drivers not installed\n"), std::string::npos) << out;
  unsetenv("QARO_CAPTURE");
}

TEST(VideoBackend, SyntheticFramesMoveFromFrameToFrame) {
  std::vector<unsigned char> a(kNPvideoFrameBytes), b(kNPvideoFrameBytes), c(kNPvideoFrameBytes);
  // Frame 0 is drawn twice with frame 1 in between, so state kept from call to call would show as
  // a difference between a and c.
  npVideoTestPattern(a.data(), 0);
  npVideoTestPattern(b.data(), 1);
  npVideoTestPattern(c.data(), 0);
  EXPECT_NE(memcmp(a.data(), b.data(), a.size()), 0);
  EXPECT_EQ(memcmp(a.data(), c.data(), a.size()), 0) << "the pattern is a function of the frame";
  // every pixel pair is studio-range UYVY with one chroma pair per two pixels
  for (size_t i = 0; i < a.size(); i += 4) {
    // In UYVY the lumas are bytes 1 and 3, up to 235, and the chromas bytes 0 and 2, up to 240.
    for (int k : {1, 3}) ASSERT_TRUE(a[i + k] >= 16 && a[i + k] <= 235) << i;
    for (int k : {0, 2}) ASSERT_TRUE(a[i + k] >= 16 && a[i + k] <= 240) << i;
  }
  // the bars move left: row 0 of frame 1, shifted by a step, is row 0 of frame 0 in the middle
  const int row = kNPvideoHeight - 1;  // below the light band of both frames
  const unsigned char* r0 = a.data() + (size_t)row * kNPvideoWidth * 2;
  const unsigned char* r1 = b.data() + (size_t)row * kNPvideoWidth * 2;
  // At two bytes per pixel, pixel 0 of frame 1 equals pixel kNPvideoPatternStep of frame 0. The
  // last step's worth of pixels is left out, as it has no counterpart in this row of frame 0.
  EXPECT_EQ(memcmp(r1, r0 + kNPvideoPatternStep * 2, (kNPvideoWidth - kNPvideoPatternStep) * 2), 0);
}

}  // namespace
