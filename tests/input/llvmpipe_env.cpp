// LeakSanitizer's exit-time scan stops every thread; llvmpipe's rasterizer threads sometimes
// crash its tracer there. The pick renders here are small, so they draw on the calling thread.
// Set before main, before any GL context exists.
#include <cstdlib>

namespace {
struct LlvmpipeSingleThread {
  LlvmpipeSingleThread() { setenv("LP_NUM_THREADS", "0", 0); }
} gLlvmpipeSingleThread;
}  // namespace
