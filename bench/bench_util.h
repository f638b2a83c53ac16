// Helpers every benchmark program uses: a steady clock in seconds and the peak resident size.
#pragma once
#include <sys/resource.h>

#include <chrono>

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double peakMiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}
