/*
 * Stands in for a capture driver, so that the capture layer can be tested without hardware. The
 * layer asks the installed backend for an iterator, the iterator hands out a device for each
 * plugged record, and the device hands out an input; each writes what it was asked into the same
 * FakeVideoDevice record. A record's failAt makes one step of that path fail. The backend owns the
 * records and must outlive the objects that point to them. A test listener also resets the capture
 * layer before each case.
 */
#include "video_fake.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "video/capture.h"

namespace {
// The backend alive now, or null. The iterator functions find the records through it, so one
// backend can be installed at a time.
FakeVideoBackend* gFake = nullptr;
}

struct FakeInput final : public IDeckLinkInput {
  FakeVideoDevice* d;
  explicit FakeInput(FakeVideoDevice* device) : d(device) {}
  NPvideoResult EnableVideoInput(uint32_t mode, uint32_t format, uint32_t flags) override {
    // The call and its arguments are recorded even when the step is set to fail, so a test can see
    // how far the layer got.
    d->calls.push_back("enable");
    d->mode = mode;
    d->format = format;
    d->flags = flags;
    return d->failAt == FakeVideoDevice::kEnable ? kNPvideoFail : kNPvideoOK;
  }
  NPvideoResult SetCallback(IDeckLinkInputCallback* callback) override {
    d->calls.push_back("callback");
    // A failed step leaves the record's callback as it was, so deliver has nothing new to call.
    if (d->failAt == FakeVideoDevice::kCallback) return kNPvideoFail;
    d->callback = callback;
    return kNPvideoOK;
  }
  NPvideoResult StartStreams() override {
    d->calls.push_back("start");
    if (d->failAt == FakeVideoDevice::kStart) return kNPvideoFail;
    d->streaming = true;
    return kNPvideoOK;
  }
  NPvideoResult StopStreams() override {
    d->calls.push_back("stop");
    d->streaming = false;
    return kNPvideoOK;
  }
  NPvideoResult DisableVideoInput() override {
    d->calls.push_back("disable");
    return kNPvideoOK;
  }
  uint32_t Release() override {
    d->calls.push_back("release input");
    // One release ends the object, as no references are counted. The record it wrote to belongs to
    // the backend and keeps its calls.
    delete this;
    return 0;
  }
};

struct FakeDevice final : public IDeckLink {
  FakeVideoDevice* d;
  explicit FakeDevice(FakeVideoDevice* device) : d(device) {}
  NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) override {
    d->calls.push_back("query");
    if (!(iid == kNPvideoIID_Input) || d->failAt == FakeVideoDevice::kQuery)
      return kNPvideoNoInterface;
    // Counts inputs really handed out; a refused query has returned above.
    d->inputsMade++;
    *object = static_cast<IDeckLinkInput*>(new FakeInput(d));
    return kNPvideoOK;
  }
  const char* DeviceName() override { return d->name.c_str(); }
  uint32_t Release() override {
    d->calls.push_back("release device");
    delete this;
    return 0;
  }
};

struct FakeIterator final : public IDeckLinkIterator {
  // An index and not a pointer, so a device plugged in during an enumeration is still reached.
  size_t next = 0;
  NPvideoResult Next(IDeckLink** device) override {
    while (gFake && next < gFake->devices_.size() && !gFake->devices_[next].plugged) next++;
    if (!gFake || next >= gFake->devices_.size()) return kNPvideoFalse;
    *device = new FakeDevice(&gFake->devices_[next++]);
    return kNPvideoOK;
  }
  uint32_t Release() override {
    if (gFake) gFake->iteratorsReleased++;
    delete this;
    return 0;
  }
};

static IDeckLinkIterator* npFakeIterator(void) {
  // No iterator at all stands for missing drivers, which differs from an iterator that finds no
  // devices. It is not counted as made.
  if (!gFake || !gFake->drivers) return nullptr;
  gFake->iteratorsMade++;
  return new FakeIterator();
}

static const NPvideoBackend kFake = {"fake", npFakeIterator};

namespace {
struct FakeFrame final : public IDeckLinkVideoFrame {
  const unsigned char* bytes;
  NPvideoResult GetBytes(void** buffer) override {
    *buffer = const_cast<unsigned char*>(bytes);
    return kNPvideoOK;
  }
};
}  // namespace

NPvideoResult FakeVideoDevice::deliver(const unsigned char* bytes) {
  if (!callback) return kNPvideoFail;
  // The frame lives on this stack and points at the caller's bytes, so both are good only until
  // the callback returns.
  FakeFrame frame;
  frame.bytes = bytes;
  return callback->VideoInputFrameArrived(&frame, nullptr);
}

int FakeVideoDevice::count(const std::string& call) const {
  return (int)std::count(calls.begin(), calls.end(), call);
}

FakeVideoBackend::FakeVideoBackend(int devices, bool withDrivers) : drivers(withDrivers) {
  for (int i = 0; i < devices; i++) plug();
  gFake = this;
  npVideoSetBackend(&kFake);
}

FakeVideoDevice& FakeVideoBackend::plug() {
  devices_.emplace_back();
  // Numbered by position from 0: the third device plugged in is "fake 2".
  devices_.back().name = "fake " + std::to_string(devices_.size() - 1);
  return devices_.back();
}

FakeVideoBackend::~FakeVideoBackend() {
  npCloseVideoCapture();  // nothing of the layer may point here afterwards
  npVideoSetBackend(nullptr);
  gFake = nullptr;
}

std::vector<unsigned char> npTestUniformFrame(unsigned char u, unsigned char y0, unsigned char v,
                                              unsigned char y1) {
  std::vector<unsigned char> frame(kNPvideoFrameBytes);
  // Four bytes hold two pixels that share U and V. The frame size must be a multiple of 4, or the
  // last step would write past the end.
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = u;
    frame[i + 1] = y0;
    frame[i + 2] = v;
    frame[i + 3] = y1;
  }
  return frame;
}

namespace {
// Every case of this program starts from the capture layer of a fresh process, whether the cases
// run one process each or all in one.
struct VideoReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { npTestResetVideo(); }
};
// Initialising this constant installs the listener before main runs the tests. The test framework
// takes ownership of it.
[[maybe_unused]] const bool gVideoResetInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new VideoReset);
  return true;
}();
}  // namespace
