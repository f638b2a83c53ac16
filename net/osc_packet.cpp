// The walk of a received datagram before oscpack parses it. oscpack trusts the sizes inside a
// packet (a blob or bundle element size near 4 GB wraps its 32-bit sums: it reads out of bounds
// or walks a bundle for ever), so every size is checked here first, in 64-bit sums, against
// what is left of the packet. The rules are oscpack's own where it has them, and stricter where
// its reading and ours could differ (padding bytes of a string must be zero).
#include <cstdint>
#include <cstring>

#include "net/osc.h"

namespace {

struct Walk {
  const char* why = nullptr;
  bool fail(const char* reason) {
    if (!why) why = reason;
    return false;
  }
};

uint32_t bigEndian32(const char* p) {
  const unsigned char* u = (const unsigned char*)p;
  return (uint32_t)u[0] << 24 | (uint32_t)u[1] << 16 | (uint32_t)u[2] << 8 | (uint32_t)u[3];
}

// A string from at, its terminator inside the packet and its padding zero; the offset after
// its padding in *next.
bool string4(const char* bytes, size_t at, size_t size, size_t* next, Walk* walk,
             const char* reason) {
  if (at >= size) return walk->fail(reason);
  const void* nul = memchr(bytes + at, '\0', size - at);
  if (!nul) return walk->fail(reason);
  size_t end = (size_t)((const char*)nul - bytes) + 1;
  size_t padded = (end + 3) & ~(size_t)3;
  if (padded > size) return walk->fail(reason);
  for (size_t i = end; i < padded; i++)
    if (bytes[i] != '\0') return walk->fail(reason);
  *next = padded;
  return true;
}

bool message(const char* bytes, size_t size, Walk* walk) {
  if (size == 0) return walk->fail("zero length message");
  if (size % 4 != 0) return walk->fail("message size is not a multiple of four");
  size_t at = 0;
  if (!string4(bytes, 0, size, &at, walk, "unterminated address pattern")) return false;
  if (at == size) return true;  // no type tags: no arguments
  if (bytes[at] != ',') return walk->fail("type tags not present");
  size_t tags = at + 1;
  if (!string4(bytes, at, size, &at, walk, "unterminated type tags")) return false;
  long arrays = 0;
  for (size_t t = tags; bytes[t] != '\0'; t++) {
    uint64_t need = 0;
    switch (bytes[t]) {
      case 'T': case 'F': case 'N': case 'I': continue;
      case '[': arrays++; continue;
      case ']':
        if (--arrays < 0) return walk->fail("array end without its begin");
        continue;
      case 'i': case 'f': case 'c': case 'r': case 'm': need = 4; break;
      case 'h': case 't': case 'd': need = 8; break;
      case 's': case 'S':
        if (!string4(bytes, at, size, &at, walk, "unterminated string argument")) return false;
        continue;
      case 'b': {
        if (size - at < 4) return walk->fail("blob size beyond the message");
        uint64_t blob = bigEndian32(bytes + at);
        need = 4 + ((blob + 3) & ~(uint64_t)3);
        break;
      }
      default: return walk->fail("unknown type tag");
    }
    if (need > size - at) return walk->fail("arguments exceed message size");
    at += (size_t)need;
  }
  if (arrays != 0) return walk->fail("array not ended");
  return true;
}

// depth is that of this bundle, the packet's own being 1. The listener parses the elements of
// bundles down to one level below the deepest it takes, so the walk goes as deep and no further.
bool bundle(const char* bytes, size_t size, int depth, Walk* walk) {
  if (size < 16) return walk->fail("packet too short for bundle");
  if (size % 4 != 0) return walk->fail("bundle size is not a multiple of four");
  if (memcmp(bytes, "#bundle\0", 8) != 0) return walk->fail("bad bundle address pattern");
  size_t at = 16;
  while (at < size) {
    if (size - at < 4) return walk->fail("packet too short for element size");
    uint32_t element = bigEndian32(bytes + at);
    at += 4;
    if (element == 0) return walk->fail("zero length bundle element");
    if (element % 4 != 0) return walk->fail("bundle element size is not a multiple of four");
    if (element > size - at) return walk->fail("bundle element longer than the bundle");
    if (depth <= kNPoscBundleDepthMax) {
      const char* inner = bytes + at;
      bool ok = inner[0] == '#' ? bundle(inner, element, depth + 1, walk)
                                : message(inner, element, walk);
      if (!ok) return false;
    }
    at += element;
  }
  return true;
}

}  // namespace

bool npOscCheckPacket(const char* bytes, size_t size, const char** why) {
  Walk walk;
  bool ok = false;
  if (!bytes || size == 0)
    walk.fail("empty packet");
  else
    ok = bytes[0] == '#' ? bundle(bytes, size, 1, &walk) : message(bytes, size, &walk);
  if (why) *why = ok ? nullptr : walk.why;
  return ok;
}
