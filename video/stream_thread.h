// A device's capture thread: started through the platform's thread slot, told to stop with a
// flag it checks at least every few tens of milliseconds, and joined by the one who stops it.
#pragma once

#include <atomic>

#include "platform/os.h"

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
