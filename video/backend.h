// What the capture backends share: the capture thread of a device and the frame they hand to
// the callback.
#pragma once

#include <atomic>

#include "platform/os.h"
#include "video/video_types.h"

// A frame whose bytes the backend owns for the duration of the callback.
class NPbytesFrame final : public IDeckLinkVideoFrame {
 public:
  explicit NPbytesFrame(void* bytes) : bytes_(bytes) {}
  NPvideoResult GetBytes(void** buffer) override {
    *buffer = bytes_;
    return kNPvideoOK;
  }

 private:
  void* bytes_;
};

// A device's capture thread: started through the platform's thread slot, told to stop with a
// flag it checks at least every few tens of milliseconds, and joined by the one who stops it.
struct NPstreamThread {
  std::atomic<bool> stopping{false};
  long id = -1;

  bool running() const { return id > 0; }
  // 1 when the thread runs fn(argument), 0 when no thread could be started.
  bool start(NPthreadFn fn, void* argument) {
    stopping.store(false);
    id = nposBeginThread(fn, argument);
    if (id < 0) id = -1;
    return id > 0;
  }
  // Returns once the thread has ended; nothing when none runs.
  void stop() {
    if (id <= 0) return;
    stopping.store(true);
    nposJoinThread(id);
    id = -1;
  }
};
