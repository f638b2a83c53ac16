// The scene lock: one holder at a time across threads, re-entrant within one.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/lock.h"
#include "support/fixture.h"

namespace {

TEST(SceneLock, AnotherThreadWaitsUntilTheHolderLetsGo) {
  std::atomic<bool> entered{false};
  std::thread loader;
  {
    NPsceneGuard frame;
    {
      NPsceneGuard nested;  // a handler that takes it again on the same thread
    }
    loader = std::thread([&] {
      NPsceneGuard block;
      entered = true;
    });
    usleep(50000);
    EXPECT_FALSE(entered.load());  // still held by this thread, nested release or not
  }
  loader.join();
  EXPECT_TRUE(entered.load());
}

}  // namespace
