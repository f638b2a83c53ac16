#include "input/input.h"

#include <mutex>
#include <thread>

#include "core/npdata.h"
#include "input/hud_action.h"
#include "input/key.h"
#include "input/mouse.h"

static std::mutex gInputThreadMutex;
static std::thread::id gInputMainThread;
static bool gInputMainKnown = false;

void npInputClaimMainThread(void) {
  std::lock_guard<std::mutex> hold(gInputThreadMutex);
  gInputMainThread = std::this_thread::get_id();
  gInputMainKnown = true;
}

bool npInputOffMainThread(void) {
  std::lock_guard<std::mutex> hold(gInputThreadMutex);
  return gInputMainKnown && std::this_thread::get_id() != gInputMainThread;
}

int npInputDrain(NPdata* data) {
  if (!data) data = gData;
  if (!data) return 0;
  npInputClaimMainThread();
  npKeyFlushReleases(data);
  int moves = npMouseDrainMotion(data);
  npPostToolDrain(data);
  return moves;
}
