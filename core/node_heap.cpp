// The node heap: an mmap block allocator for nodes, text tags and pin records.
#include "core/node.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// AddressSanitizer as gcc (__SANITIZE_ADDRESS__) and clang (__has_feature) announce it.
#if defined(__SANITIZE_ADDRESS__)
#define NP_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NP_HEAP_ASAN 1
#endif
#endif
#ifdef NP_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#include "core/constants.h"
#include "core/tag.h"

// A scene of a million pins holds three million blocks of three sizes: nodes, text tags and pin
// records, about 900 of each pin's 1,000 bytes. Each of these sizes has an address range of its
// own, reserved for as many blocks as there can be nodes and made usable in steps as it fills,
// with 2 MiB pages where the system gives them: no per-block header or search, one page fault
// per 2 MiB instead of per 4 KiB, and nodes made one after another lie side by side. A released
// block is zero-filled and handed out again, newest first. Under AddressSanitizer released
// blocks and a guard after each block are poisoned, and the ranges are scanned for pointers by
// the leak checker.

namespace {

constexpr size_t kHeapAlign = 16;
constexpr size_t kHeapPage = (size_t)2 << 20;  // a large page
constexpr size_t kHeapStep = 16 * kHeapPage;   // made usable at a time
#ifdef NP_HEAP_ASAN
constexpr size_t kHeapGuard = 32;
#else
constexpr size_t kHeapGuard = 0;
#endif

struct HeapRange {
  size_t size;       // bytes of a block
  size_t stride;     // bytes between blocks
  char* base;        // NULL until first used
  size_t reserved;
  size_t committed;  // usable bytes from base
  size_t used;       // bytes handed out from base at least once
  void* freeList;    // released blocks; each holds the next in its first word
  bool failed;       // no range could be had: calloc serves this size
};

constexpr size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

std::mutex gHeapMutex;
HeapRange gHeap[] = {
    {sizeof(NPnode), roundUp(sizeof(NPnode), kHeapAlign) + kHeapGuard, nullptr, 0, 0, 0, nullptr,
     false},
    {sizeof(NPtextTag), roundUp(sizeof(NPtextTag), kHeapAlign) + kHeapGuard, nullptr, 0, 0, 0,
     nullptr, false},
    {sizeof(NPpin), roundUp(sizeof(NPpin), kHeapAlign) + kHeapGuard, nullptr, 0, 0, 0, nullptr,
     false},
};

inline void heapPoison(void* p, size_t n) {
#ifdef NP_HEAP_ASAN
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void heapUnpoison(void* p, size_t n) {
#ifdef NP_HEAP_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

bool heapReserve(HeapRange* r) {
  size_t bytes = roundUp((size_t)kNPnodeMax * r->stride, kHeapPage);
  void* raw = mmap(nullptr, bytes + kHeapPage, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return false;
  // Start on a large page boundary, and give back the rest.
  uintptr_t start = roundUp((uintptr_t)raw, kHeapPage);
  size_t head = start - (uintptr_t)raw;
  if (head) munmap(raw, head);
  if (kHeapPage - head) munmap((char*)start + bytes, kHeapPage - head);
  r->base = (char*)start;
  r->reserved = bytes;
#ifdef NP_HEAP_ASAN
  __lsan_register_root_region(r->base, r->reserved);
#endif
  return true;
}

bool heapCommit(HeapRange* r) {
  size_t step = r->reserved - r->committed < kHeapStep ? r->reserved - r->committed : kHeapStep;
  if (step == 0) return false;
  char* at = r->base + r->committed;
  if (mprotect(at, step, PROT_READ | PROT_WRITE) != 0) return false;
  madvise(at, step, MADV_HUGEPAGE);  // a hint: without large pages it works all the same
  heapPoison(at, step);
  r->committed += step;
  return true;
}

// A zero-filled block of the range, or NULL when the range cannot give one.
void* heapTake(HeapRange* r) {
  if (r->freeList) {
    void* block = r->freeList;
    heapUnpoison(block, r->size);
    r->freeList = *(void**)block;
    *(void**)block = nullptr;
    return block;
  }
  if (r->failed) return nullptr;
  if (!r->base && !heapReserve(r)) {
    r->failed = true;
    return nullptr;
  }
  if (r->used + r->stride > r->committed && !heapCommit(r)) return nullptr;
  void* block = r->base + r->used;
  r->used += r->stride;
  heapUnpoison(block, r->size);
  return block;
}

// The range that handed out block, or NULL.
HeapRange* heapOf(const void* block) {
  for (HeapRange& r : gHeap)
    if (r.base && (const char*)block >= r.base && (const char*)block < r.base + r.used) return &r;
  return nullptr;
}

}  // namespace

void* npNodeBlockCalloc(size_t count, size_t size) {
  if (count == 1) {
    for (HeapRange& r : gHeap) {
      if (r.size != size) continue;
      void* block;
      {
        std::lock_guard<std::mutex> hold(gHeapMutex);
        block = heapTake(&r);
      }
      return block ? block : calloc(1, size);
    }
  }
  return calloc(count, size);
}

void npNodeBlockFree(void* block) {
  if (!block) return;
  {
    std::lock_guard<std::mutex> hold(gHeapMutex);
    HeapRange* r = heapOf(block);
    if (r) {
      size_t offset = (size_t)((char*)block - r->base);
#ifdef NP_HEAP_ASAN
      bool released = __asan_address_is_poisoned(block);
#else
      bool released = false;
#endif
      if (offset % r->stride != 0 || released) {
        fprintf(stderr, "err 4494 - node heap: bad release of %p\n", block);
        abort();
      }
      memset(block, 0, r->size);
      *(void**)block = r->freeList;
      r->freeList = block;
      heapPoison(block, r->size);
      return;
    }
  }
  free(block);
}
