#include "core/lock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// Kept outside NPdata so the record stays plain data. A ticket lock: each thread that has to
// wait takes the next number and goes in when it comes up, so no thread is passed over by one
// that asks again and again (the frame loop).
namespace {

std::mutex gMutex;
std::condition_variable gTurn;
std::thread::id gOwner;
int gDepth = 0;
unsigned long long gNext = 0;     // the number the next thread to ask takes
unsigned long long gServing = 0;  // the number whose turn it is

}  // namespace

void npSceneLock(void) {
  std::unique_lock<std::mutex> hold(gMutex);
  const std::thread::id me = std::this_thread::get_id();
  if (gDepth > 0 && gOwner == me) {
    gDepth++;
    return;
  }
  const unsigned long long ticket = gNext++;
  gTurn.wait(hold, [ticket] { return gServing == ticket; });
  gOwner = me;
  gDepth = 1;
}

void npSceneUnlock(void) {
  std::lock_guard<std::mutex> hold(gMutex);
  if (gDepth <= 0 || gOwner != std::this_thread::get_id()) return;  // not held here
  if (--gDepth == 0) {
    gOwner = std::thread::id();
    gServing++;
    gTurn.notify_all();
  }
}

bool npSceneTryLock(void) {
  std::lock_guard<std::mutex> hold(gMutex);
  const std::thread::id me = std::this_thread::get_id();
  if (gDepth > 0 && gOwner == me) {
    gDepth++;
    return true;
  }
  if (gDepth > 0 || gServing != gNext) return false;  // held, or others are waiting
  gNext++;
  gOwner = me;
  gDepth = 1;
  return true;
}
