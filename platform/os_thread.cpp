// Threads: every thread of the program starts here, so the end of the run can join them all.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "core/constants.h"
#include "core/msg.h"

namespace {

struct ThreadSlot {
  std::thread thread;
  std::atomic<bool> done{false};
};

// Thrown by nposEndThread, caught by the thread's own wrapper, so the stack unwinds normally.
struct ThreadEnd {};

std::mutex gThreadLock;
// Never destroyed: a std::thread still joinable at exit would end the process with terminate().
std::map<long, std::unique_ptr<ThreadSlot>>& gThreads =
    *new std::map<long, std::unique_ptr<ThreadSlot>>;
// Threads let go by nposJoinThreadWithin; kept reachable, never freed.
std::vector<ThreadSlot*>& gAbandoned = *new std::vector<ThreadSlot*>;
long gNextThreadId = 1;
thread_local bool tStartedHere = false;

// Joins the threads that have already returned, so short-lived threads do not pile up.
// Called with gThreadLock held; the joins are immediate since the function has returned.
void reapEndedThreads() {
  for (auto it = gThreads.begin(); it != gThreads.end();) {
    if (it->second->done.load()) {
      it->second->thread.join();
      it = gThreads.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

long nposBeginThread(NPthreadFn function, void* argument) {
  if (!function) return -1;
  std::lock_guard<std::mutex> hold(gThreadLock);
  reapEndedThreads();
  auto slot = std::make_unique<ThreadSlot>();
  ThreadSlot* raw = slot.get();
  try {
    raw->thread = std::thread([function, argument, raw] {
      tStartedHere = true;
      try {
        function(argument);
      } catch (const ThreadEnd&) {
      }
      raw->done.store(true);
    });
  } catch (const std::system_error& e) {
    npPrintf("err 9938 - thread start failed: %s\n", e.what());
    return -1;
  }
  long id = gNextThreadId++;
  gThreads.emplace(id, std::move(slot));
  return id;
}

int nposJoinThread(long id) {
  std::unique_ptr<ThreadSlot> slot;
  {
    std::lock_guard<std::mutex> hold(gThreadLock);
    auto it = gThreads.find(id);
    if (it == gThreads.end()) return (id >= 1 && id < gNextThreadId) ? 0 : -1;
    if (it->second->thread.get_id() == std::this_thread::get_id()) return -1;
    slot = std::move(it->second);
    gThreads.erase(it);
  }
  slot->thread.join();
  return 0;
}

int nposJoinThreadWithin(long id, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    std::unique_ptr<ThreadSlot> slot;
    {
      std::lock_guard<std::mutex> hold(gThreadLock);
      auto it = gThreads.find(id);
      if (it == gThreads.end()) return (id >= 1 && id < gNextThreadId) ? 0 : -1;
      if (it->second->thread.get_id() == std::this_thread::get_id()) return -1;
      if (it->second->done.load()) {
        slot = std::move(it->second);
        gThreads.erase(it);
      } else if (std::chrono::steady_clock::now() >= deadline) {
        // the thread still writes its slot when it ends: the slot outlives it
        it->second->thread.detach();
        gAbandoned.push_back(it->second.release());
        gThreads.erase(it);
        return 1;
      }
    }
    if (slot) {
      slot->thread.join();
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int nposJoinAllThreads(void) {
  int joined = 0;
  for (;;) {
    std::vector<std::unique_ptr<ThreadSlot>> batch;
    {
      std::lock_guard<std::mutex> hold(gThreadLock);
      for (auto it = gThreads.begin(); it != gThreads.end();) {
        // A thread that calls this cannot wait for itself.
        if (it->second->thread.get_id() == std::this_thread::get_id()) {
          ++it;
          continue;
        }
        batch.push_back(std::move(it->second));
        it = gThreads.erase(it);
      }
    }
    if (batch.empty()) return joined;
    // Threads may start threads while they end; the next round picks those up.
    for (auto& slot : batch) {
      slot->thread.join();
      ++joined;
    }
  }
}

void nposEndThread(void) {
  if (tStartedHere) throw ThreadEnd{};
}

// ---- Stops at the end of the run ----

namespace {

std::mutex gThreadStopMutex;
NPthreadStopFn gThreadStops[kNPthreadStopMax];
int gThreadStopCount = 0;

}  // namespace

int npAddThreadStop(NPthreadStopFn stop) {
  if (!stop) return -1;
  std::lock_guard<std::mutex> hold(gThreadStopMutex);
  for (int i = 0; i < gThreadStopCount; i++)
    if (gThreadStops[i] == stop) return 0;  // one stop serves every thread of its subsystem
  if (gThreadStopCount >= kNPthreadStopMax) {
    npPostMsg("err 1016 - kNPthreadStopMax hit, thread cannot be stopped at exit", kNPmsgErr,
              nullptr);
    return -1;
  }
  gThreadStops[gThreadStopCount++] = stop;
  return 0;
}

void npStopThreads(NPdata* data) {
  for (;;) {
    NPthreadStopFn stop = nullptr;
    {
      std::lock_guard<std::mutex> hold(gThreadStopMutex);
      if (gThreadStopCount == 0) break;
      stop = gThreadStops[--gThreadStopCount];
    }
    stop(data);  // outside the table lock: a stop may wait for a thread that registers
  }
  // every thread started through the OS layer has been told to stop; wait for the last of them
  nposJoinAllThreads();
}
