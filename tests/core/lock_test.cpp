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

// A thread that waits for the lock gets it before the holder takes it again: a frame loop that
// lets go and asks again at once cannot keep a loader out.
TEST(SceneLock, AWaitingThreadGoesBeforeTheHolderAsksAgain) {
  std::atomic<bool> waiting{false};
  std::atomic<int> order{0};
  int loaderTurn = 0, frameTurn = 0;
  npSceneLock();
  std::thread loader([&] {
    waiting = true;
    npSceneLock();
    loaderTurn = ++order;
    npSceneUnlock();
  });
  while (!waiting.load()) usleep(1000);
  usleep(50000);  // the loader is asleep on the lock by now
  npSceneUnlock();
  npSceneLock();  // the next frame
  frameTurn = ++order;
  npSceneUnlock();
  loader.join();
  EXPECT_EQ(loaderTurn, 1);
  EXPECT_EQ(frameTurn, 2);
}

// The try form takes a free lock (again within the holder), never one another thread holds.
TEST(SceneLock, TryTakesOnlyAFreeLock) {
  ASSERT_TRUE(npSceneTryLock());
  EXPECT_TRUE(npSceneTryLock()) << "again on the same thread";
  std::atomic<int> taken{-1};
  std::thread other([&] { taken = npSceneTryLock() ? 1 : 0; });
  other.join();
  EXPECT_EQ(taken.load(), 0) << "held here";
  npSceneUnlock();
  npSceneUnlock();

  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    NPsceneGuard hold;
    holding = true;
    while (!release.load()) usleep(1000);
  });
  while (!holding.load()) usleep(1000);
  EXPECT_FALSE(npSceneTryLock()) << "held by another thread";
  release = true;
  holder.join();
  EXPECT_TRUE(npSceneTryLock()) << "free again";
  npSceneUnlock();
}

}  // namespace
