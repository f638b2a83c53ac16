// The synthetic capture backend.
#include "video/synthetic.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <new>

#include "video/backend.h"

namespace {

// Generates moving colour bars and hands them to the capture callback as if a device had delivered
// them. The iterator yields a single device, whose QueryInterface creates the input that does the
// work. The input needs its buffer from EnableVideoInput and a callback before StartStreams
// launches the thread. That thread redraws the one buffer, calls the callback and sleeps until the
// next deadline.
struct UyvyPair {
  unsigned char u, y, v;
};

// BT.709, studio range: the inverse of the conversion shader's coefficients.
UyvyPair rgbToYUV(double r, double g, double b) {
  // White (1, 1, 1) gives y = 1 and cb = cr = 0, so the bytes are u 128, y 235, v 128. The casts
  // truncate, hence the added 0.5 to round.
  double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  return UyvyPair{(unsigned char)(128.0 + 224.0 * cb + 0.5),
                  (unsigned char)(16.0 + 219.0 * y + 0.5),
                  (unsigned char)(128.0 + 224.0 * cr + 0.5)};
}

// The deadline is absolute, so repeating an interrupted sleep does not lengthen it. Any error
// repeats the call, so the timespec must be valid.
void sleepUntil(const timespec& when) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) != 0) {
  }
}

// Carries whole seconds to keep tv_nsec below one second: 990000000 plus 20000000 becomes one more
// second and 10000000.
void addNanos(timespec* t, long long nanos) {
  long long total = (long long)t->tv_nsec + nanos;
  t->tv_sec += (time_t)(total / 1000000000LL);
  t->tv_nsec = (long)(total % 1000000000LL);
}

class SyntheticInput final : public IDeckLinkInput {
 public:
  NPvideoResult EnableVideoInput(uint32_t mode, uint32_t format, uint32_t) override {
    if (mode != (uint32_t)kNPvideoDisplayMode || format != (uint32_t)kNPvideoPixelFormat)
      return kNPvideoFail;  // it makes frames of this build's mode only
    if (!frame_) frame_ = (unsigned char*)malloc(kNPvideoFrameBytes);
    return frame_ ? kNPvideoOK : kNPvideoFail;
  }
  NPvideoResult SetCallback(IDeckLinkInputCallback* callback) override {
    // The thread reads callback_ without a lock, so it may change only while no thread runs.
    if (thread_.running()) return kNPvideoFail;
    callback_ = callback;
    return kNPvideoOK;
  }
  NPvideoResult StartStreams() override {
    if (!frame_ || !callback_) return kNPvideoFail;
    if (thread_.running()) return kNPvideoOK;
    return thread_.start(run, this) ? kNPvideoOK : kNPvideoFail;
  }
  NPvideoResult StopStreams() override {
    thread_.stop();
    return kNPvideoOK;
  }
  NPvideoResult DisableVideoInput() override {
    // The loop draws into frame_, so the thread must be joined before the buffer is freed.
    thread_.stop();
    free(frame_);
    frame_ = nullptr;
    return kNPvideoOK;
  }
  uint32_t Release() override {
    DisableVideoInput();
    delete this;
    return 0;
  }

 private:
  static void run(void* self) { ((SyntheticInput*)self)->loop(); }
  void loop() {
    const long long period = 1000000000LL * kNPvideoRateDen / kNPvideoRateNum;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (unsigned n = 0; !thread_.stopping.load(); n++) {
      npVideoTestPattern(frame_, n);
      NPbytesFrame frame(frame_);
      // Runs on this thread and must finish with the bytes before returning, because the next pass
      // overwrites them.
      callback_->VideoInputFrameArrived(&frame, nullptr);
      // Stepping from the previous deadline, not from now, keeps drawing time from adding up as
      // drift.
      addNanos(&next, period);
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      if (now.tv_sec > next.tv_sec + 1) next = now;  // far behind (a stopped process): no burst
      sleepUntil(next);
    }
  }

  unsigned char* frame_ = nullptr;
  IDeckLinkInputCallback* callback_ = nullptr;
  NPstreamThread thread_;
};

class SyntheticDevice final : public IDeckLink {
 public:
  NPvideoResult QueryInterface(const NPvideoIID& iid, void** object) override {
    if (!(iid == kNPvideoIID_Input)) return kNPvideoNoInterface;
    IDeckLinkInput* input = new (std::nothrow) SyntheticInput();
    if (!input) return kNPvideoFail;
    *object = input;
    return kNPvideoOK;
  }
  const char* DeviceName() override { return "synthetic"; }
  uint32_t Release() override {
    delete this;
    return 0;
  }
};

class SyntheticIterator final : public IDeckLinkIterator {
 public:
  // Counts a device only once it is allocated; the second call's kNPvideoFalse ends
  // npInitVideoCapture's loop.
  NPvideoResult Next(IDeckLink** device) override {
    if (given_ >= 1) return kNPvideoFalse;
    *device = new (std::nothrow) SyntheticDevice();
    if (!*device) return kNPvideoFail;
    given_++;
    return kNPvideoOK;
  }
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  int given_ = 0;
};

IDeckLinkIterator* makeIterator(void) { return new (std::nothrow) SyntheticIterator(); }

const NPvideoBackend kSynthetic = {"synthetic", makeIterator};

}  // namespace

const NPvideoBackend* npVideoSyntheticBackend(void) { return &kSynthetic; }

void npVideoTestPattern(unsigned char* uyvy, unsigned int n) {
  static const double kBars[8][3] = {{0.75, 0.75, 0.75}, {0.75, 0.75, 0.0}, {0.0, 0.75, 0.75},
                                     {0.0, 0.75, 0.0},   {0.75, 0.0, 0.75}, {0.75, 0.0, 0.0},
                                     {0.0, 0.0, 0.75},   {0.0, 0.0, 0.0}};
  UyvyPair bars[8];
  for (int i = 0; i < 8; i++) bars[i] = rgbToYUV(kBars[i][0], kBars[i][1], kBars[i][2]);
  const UyvyPair band = rgbToYUV(1.0, 1.0, 1.0);

  const int rowBytes = kNPvideoWidth * 2;
  const int barWidth = kNPvideoWidth / 8;
  const int shift = (int)((n * (unsigned)kNPvideoPatternStep) % kNPvideoWidth);
  unsigned char* first = uyvy;
  for (int x = 0; x < kNPvideoWidth; x += 2) {
    // At a width of 1920 bars are 240 wide; frame 3 shifts by 24, so the second bar starts at x =
    // 216.
    const UyvyPair& p = bars[((x + shift) % kNPvideoWidth) / barWidth];
    unsigned char* q = first + x * 2;
    q[0] = p.u;
    q[1] = p.y;
    q[2] = p.v;
    q[3] = p.y;
  }
  const int bandTop = (int)((n * (unsigned)kNPvideoPatternStep) % kNPvideoHeight);
  for (int row = 1; row < kNPvideoHeight; row++)
    memcpy(uyvy + (size_t)row * rowBytes, first, rowBytes);
  // Drawn last, over the bars. The modulo wraps it: at height 1080, frame 134 starts at row 1072
  // and continues in rows 0 to 39.
  for (int i = 0; i < kNPvideoPatternBandRows; i++) {
    unsigned char* q = uyvy + (size_t)((bandTop + i) % kNPvideoHeight) * rowBytes;
    for (int x = 0; x < kNPvideoWidth; x += 2, q += 4) {
      q[0] = band.u;
      q[1] = band.y;
      q[2] = band.v;
      q[3] = band.y;
    }
  }
}
