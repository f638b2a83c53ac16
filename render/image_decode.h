// Image files decoded where a decoder fault cannot reach the program: in a child process with
// memory and CPU-time limits, which hands the pixels back through a pipe.
#pragma once

struct NPdata;

// Decoded pixels: 24-bit BGR or 32-bit BGRA, rows tight (no padding), bottom row first.
struct NPimagePixels {
  int width;
  int height;
  int bpp;              // 24 or 32
  unsigned char* bits;  // malloc'd; the caller frees it
};

// What a decoder gives back.
enum NPimageDecodeResult {
  kNPimageDecoded = 0,   // out holds the pixels
  kNPimageUnreadable,    // not an image, or not one that reads whole
  kNPimageTooLarge       // wider or higher than the limit: out holds the size, no pixels
};

// The decoder the child runs (FreeImage's, by default): reads path, refuses sizes above maxSize
// from the header before decoding. A test seam: tests put in decoders that crash or run away.
typedef NPimageDecodeResult (*NPimageDecodeFn)(const char* path, int maxSize,
                                               NPimagePixels* out);
extern NPimageDecodeFn gImageDecode;
NPimageDecodeResult npFreeImageDecode(const char* path, int maxSize, NPimagePixels* out);

// The child's limits: address space it may add, CPU seconds, and the wall-clock seconds the
// caller waits. 0 or less restores a default (3 GiB, 20 s, 40 s).
void npSetImageDecodeLimits(long long memoryBytes, int cpuSeconds, int wallSeconds);

// Decodes a regular file in a child process: true with out's pixels (out->bits to free). A
// crash, a limit reached, a refused size or an unreadable file is false, with a message for the
// first three. Everything the decoder prints goes through npPostMsg at kNPmsgSilent.
bool npDecodeImage(const char* path, int maxSize, NPimagePixels* out, NPdata* data);

// Routes FreeImage's own messages through npPostMsg (in this process) at kNPmsgSilent.
void npRouteImageMessages(void);
