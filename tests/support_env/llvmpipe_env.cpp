// Mesa's software renderer in the sanitized test programs (linked into every one of them).
// - LeakSanitizer's exit-time scan stops every thread; llvmpipe's rasterizer threads sometimes
//   crash its tracer there. The pick renders here are small, so they draw on the calling thread.
//   Set before main, before any GL context exists.
// - The scan also walks the dynamic TLS blocks AddressSanitizer recorded from __tls_get_addr;
//   under load the record of libLLVM's block (llvmpipe's shader compiler) is sometimes stale and
//   the tracer crashes on it ("Tracer caught signal 11", "DTLS 13 at 0x...b61"). Without the
//   recording the scan skips those blocks; leaks inside the GL libraries are suppressed anyway.
#include <cstdlib>

extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {
struct LlvmpipeSingleThread {
  LlvmpipeSingleThread() { setenv("LP_NUM_THREADS", "0", 0); }
} gLlvmpipeSingleThread;
}  // namespace
