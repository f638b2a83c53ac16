// Image decoding in a child process.
//
// FreeImage's decoders crash, overrun their buffers or never return on some malformed files, and
// a file may claim a size that takes gigabytes. Each image is decoded in a child process forked
// for it, under an address-space and a CPU-time limit, and the parent waits with a deadline: a
// crash, a limit or a refused size costs that one image, never the program. The child writes a
// small header and the pixels into a pipe; its standard error (FreeImage's messages, libtiff's
// warnings, a sanitizer's report) is a second pipe whose lines the parent posts at kNPmsgSilent.
#include "render/image_decode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <FreeImage.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/constants.h"
#include "core/msg.h"

NPimageDecodeFn gImageDecode = npFreeImageDecode;

namespace {

std::atomic<long long> gMemoryMax{0};
std::atomic<int> gCpuSeconds{0};
std::atomic<int> gWallSeconds{0};

constexpr long long kDefaultMemory = 3LL << 30;
constexpr int kDefaultCpuSeconds = 20;
constexpr int kDefaultWallSeconds = 40;

}  // namespace

void npSetImageDecodeLimits(long long memoryBytes, int cpuSeconds, int wallSeconds) {
  gMemoryMax.store(memoryBytes > 0 ? memoryBytes : 0);
  gCpuSeconds.store(cpuSeconds > 0 ? cpuSeconds : 0);
  gWallSeconds.store(wallSeconds > 0 ? wallSeconds : 0);
}

// ---- Reading an image whole ----

// FreeImage fills what is missing from a short BMP, TGA, PNM or PSD file and returns the image as
// if it were whole. Reading through our own handle tells: a decoder that asks for exact bytes
// past the end of the file, or comes back for more once a buffered read has reached the end, is
// reading a cut-off file.

namespace {

struct ImageReader {
  FILE* file;
  bool buffers;    // the decoder reads ahead in blocks (JPEG, run-length TGA)
  int shortReads;  // reads that wanted bytes the file does not have
  bool atEnd;      // a block read came back short: every byte left was handed over
};

unsigned DLL_CALLCONV imageRead(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  ImageReader* reader = static_cast<ImageReader*>(handle);
  size_t got = fread(buffer, size, count, reader->file);
  if (got < count && size > 0) {
    // A read-ahead block (byte items, many of them) may end short once, at the end of a whole
    // file; every other read asks for bytes the decoder needs.
    bool block = reader->buffers && size == 1 && count > 1;
    if (!block || got == 0 || reader->atEnd) reader->shortReads++;
    reader->atEnd = true;
  }
  return static_cast<unsigned>(got);
}

unsigned DLL_CALLCONV imageWrite(void*, unsigned, unsigned, fi_handle) { return 0; }

int DLL_CALLCONV imageSeek(fi_handle handle, long offset, int origin) {
  return fseek(static_cast<ImageReader*>(handle)->file, offset, origin);
}

long DLL_CALLCONV imageTell(fi_handle handle) {
  return ftell(static_cast<ImageReader*>(handle)->file);
}

// In the decoding child standard error is the pipe to the parent, which posts each line.
void DLL_CALLCONV messageToPipe(FREE_IMAGE_FORMAT format, const char* message) {
  char line[512];
  const char* name = FreeImage_GetFormatFromFIF(format);
  int n = snprintf(line, sizeof line, "FreeImage %s: %s\n", name ? name : "?", message ? message : "");
  if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
  if (n > 0 && write(2, line, (size_t)n) < 0) {
  }
}

void DLL_CALLCONV messageToPost(FREE_IMAGE_FORMAT format, const char* message) {
  const char* name = FreeImage_GetFormatFromFIF(format);
  npPostMsgf(kNPmsgSilent, nullptr, "FreeImage %s: %s", name ? name : "?", message ? message : "");
}

// The image as 8-bit-per-channel BGR or BGRA, or NULL. Releases img when it returns another.
FIBITMAP* imageToUpload(FIBITMAP* img) {
  FIBITMAP* standard = img;
  switch (FreeImage_GetImageType(img)) {
    case FIT_BITMAP: break;
    case FIT_RGB16:
    case FIT_RGBA16: standard = FreeImage_ConvertTo32Bits(img); break;
    case FIT_RGBF:
    case FIT_RGBAF: standard = FreeImage_ToneMapping(img, FITMO_DRAGO03, 0, 0); break;
    default: standard = FreeImage_ConvertToStandardType(img, TRUE); break;  // one channel
  }
  if (standard != img) {
    FreeImage_Unload(img);
    if (!standard) return nullptr;
    img = standard;
  }
  unsigned bpp = FreeImage_GetBPP(img);
  if (bpp != 24 && bpp != 32) {
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(img);
    FreeImage_Unload(img);
    img = converted;
  }
  return img;
}

// Two decoders misbehave on a cut-off file: the PSD reader writes past its buffers and the
// OpenEXR reader, cut inside its header, never returns. Their files are walked here first: every
// length they declare must lie within the file.

uint64_t readBig(FILE* f, int bytes, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) {
    int c = fgetc(f);
    if (c == EOF) *ok = false;
    v = (v << 8) | (uint64_t)(c & 0xFF);
  }
  return v;
}

uint64_t readLittle(FILE* f, int bytes, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) {
    int c = fgetc(f);
    if (c == EOF) *ok = false;
    v |= (uint64_t)(c & 0xFF) << (8 * i);
  }
  return v;
}

// Length of the zero-terminated name at the file position (the zero read too); -1 when it does
// not end within the file or within limit characters.
int readName(FILE* f, int limit) {
  for (int n = 0; n <= limit; n++) {
    int c = fgetc(f);
    if (c == EOF) return -1;
    if (c == 0) return n;
  }
  return -1;
}

bool psdHeaderFits(FILE* f, uint64_t size) {
  bool ok = true;
  if (readBig(f, 4, &ok) != 0x38425053u) return false;  // "8BPS"
  uint64_t version = readBig(f, 2, &ok);
  if (fseek(f, 12, SEEK_SET) != 0) return false;
  uint64_t channels = readBig(f, 2, &ok);
  uint64_t height = readBig(f, 4, &ok);
  uint64_t width = readBig(f, 4, &ok);
  uint64_t depth = readBig(f, 2, &ok);
  if (!ok || (version != 1 && version != 2)) return false;
  if (channels == 0 || height == 0 || width == 0 || depth == 0 || depth > 32) return false;

  uint64_t pos = 26;
  for (int section = 0; section < 3; section++) {  // colour mode, resources, layers and masks
    int lengthBytes = (section == 2 && version == 2) ? 8 : 4;
    if (fseek(f, (long)pos, SEEK_SET) != 0) return false;
    uint64_t length = readBig(f, lengthBytes, &ok);
    if (!ok || length > size) return false;
    pos += lengthBytes + length;
    if (pos > size) return false;
  }

  // the merged image: raw rows, or run-length rows behind a table of their byte counts
  if (fseek(f, (long)pos, SEEK_SET) != 0) return false;
  uint64_t compression = readBig(f, 2, &ok);
  if (!ok) return false;
  pos += 2;
  const uint64_t rows = channels * height;
  if (compression == 0) {
    uint64_t rowBytes = (width * depth + 7) / 8;
    return rowBytes <= size && rows <= size / rowBytes && pos + rows * rowBytes <= size;
  }
  if (compression == 1) {
    const int countBytes = version == 2 ? 4 : 2;
    if (rows > size / countBytes || pos + rows * countBytes > size) return false;
    uint64_t data = 0;
    for (uint64_t r = 0; r < rows; r++) {
      data += readBig(f, countBytes, &ok);
      if (!ok || data > size) return false;
    }
    return pos + rows * countBytes + data <= size;
  }
  return false;  // compressions the reader does not know
}

bool exrHeaderFits(FILE* f, uint64_t size) {
  bool ok = true;
  if (readLittle(f, 4, &ok) != 0x01312f76u) return false;
  uint64_t flags = readLittle(f, 4, &ok);
  if (!ok) return false;
  const bool multipart = (flags & 0x1000) != 0;
  const int nameLimit = (flags & 0x400) ? 255 : 31;
  for (;;) {  // headers
    for (;;) {  // attributes: name, type name, size, value; an empty name ends the header
      int name = readName(f, nameLimit);
      if (name < 0) return false;
      if (name == 0) break;
      if (readName(f, nameLimit) <= 0) return false;
      uint64_t length = readLittle(f, 4, &ok);
      if (!ok || length > 0x7FFFFFFFu) return false;
      long at = ftell(f);
      if (at < 0 || (uint64_t)at + length > size) return false;
      if (fseek(f, (long)length, SEEK_CUR) != 0) return false;
    }
    if (!multipart) break;
    int next = fgetc(f);  // a zero ends the list of part headers
    if (next == EOF) return false;
    if (next == 0) break;
    if (ungetc(next, f) == EOF) return false;
  }
  long at = ftell(f);
  return at >= 0 && (uint64_t)at < size;  // the chunk offsets follow
}

bool headerFits(FREE_IMAGE_FORMAT format, FILE* f) {
  if (format != FIF_PSD && format != FIF_EXR) return true;
  if (fseek(f, 0, SEEK_END) != 0) return false;
  long size = ftell(f);
  if (size <= 0 || fseek(f, 0, SEEK_SET) != 0) return false;
  return format == FIF_PSD ? psdHeaderFits(f, (uint64_t)size) : exrHeaderFits(f, (uint64_t)size);
}

// The image, or NULL when it cannot be identified or does not read whole. Sizes above maxSize
// are refused from the header, before any pixel is decoded (*tooLarge, with the size in w, h).
FIBITMAP* readImageFile(const char* path, int maxSize, bool* tooLarge, unsigned* w, unsigned* h) {
  *tooLarge = false;
  if (!path) return nullptr;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  FILE* file = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return nullptr;
  }
  FreeImageIO io{imageRead, imageWrite, imageSeek, imageTell};
  ImageReader reader{file, false, 0, false};

  FIBITMAP* img = nullptr;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io, &reader, 0);
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
    reader.buffers = format == FIF_JPEG || format == FIF_TARGA;
    bool fits = fseek(file, 0, SEEK_SET) == 0 && headerFits(format, file);
    if (fits && FreeImage_FIFSupportsNoPixels(format) && fseek(file, 0, SEEK_SET) == 0) {
      FIBITMAP* header = FreeImage_LoadFromHandle(format, &io, &reader, FIF_LOAD_NOPIXELS);
      if (header) {
        *w = FreeImage_GetWidth(header);
        *h = FreeImage_GetHeight(header);
        FreeImage_Unload(header);
        if (maxSize > 0 && (*w > (unsigned)maxSize || *h > (unsigned)maxSize)) {
          *tooLarge = true;
          fclose(file);
          return nullptr;
        }
      }
    }
    reader.shortReads = 0;  // identifying a small file may read past its end
    reader.atEnd = false;
    if (fits && fseek(file, 0, SEEK_SET) == 0) img = FreeImage_LoadFromHandle(format, &io, &reader, 0);
    if (img && (reader.shortReads > 0 || !FreeImage_HasPixels(img) ||
                FreeImage_GetWidth(img) == 0 || FreeImage_GetHeight(img) == 0)) {
      FreeImage_Unload(img);
      img = nullptr;
    }
  }
  fclose(file);
  return img;
}

// The image as BGR or BGRA rows without padding, bottom row first.
NPimageDecodeResult pixelsOf(FIBITMAP* img, NPimagePixels* out) {
  unsigned w = FreeImage_GetWidth(img), h = FreeImage_GetHeight(img);
  unsigned bpp = FreeImage_GetBPP(img);
  unsigned rowBytes = w * (bpp / 8);
  unsigned pitch = FreeImage_GetPitch(img);
  const BYTE* bits = FreeImage_GetBits(img);
  unsigned char* tight = bits ? (unsigned char*)malloc((size_t)rowBytes * h) : nullptr;
  if (!tight) return kNPimageUnreadable;
  for (unsigned y = 0; y < h; y++)
    memcpy(tight + (size_t)y * rowBytes, bits + (size_t)y * pitch, rowBytes);
  out->width = (int)w;
  out->height = (int)h;
  out->bpp = (int)bpp;
  out->bits = tight;
  return kNPimageDecoded;
}

}  // namespace

NPimageDecodeResult npFreeImageDecode(const char* path, int maxSize, NPimagePixels* out) {
  FreeImage_SetOutputMessage(messageToPipe);
  bool tooLarge = false;
  unsigned w = 0, h = 0;
  FIBITMAP* img = readImageFile(path, maxSize, &tooLarge, &w, &h);
  if (tooLarge) {
    out->width = (int)w;
    out->height = (int)h;
    return kNPimageTooLarge;
  }
  if (!img) return kNPimageUnreadable;
  img = imageToUpload(img);
  if (!img) return kNPimageUnreadable;
  w = FreeImage_GetWidth(img);
  h = FreeImage_GetHeight(img);
  NPimageDecodeResult result;
  if (maxSize > 0 && (w > (unsigned)maxSize || h > (unsigned)maxSize)) {  // no header to ask
    out->width = (int)w;
    out->height = (int)h;
    result = kNPimageTooLarge;
  } else {
    result = pixelsOf(img, out);
  }
  FreeImage_Unload(img);
  return result;
}

// ---- The child ----

namespace {

// What the child writes first into the pixel pipe.
struct PipeHeader {
  int32_t result;
  int32_t width;
  int32_t height;
  int32_t bpp;
};

bool writeAll(int fd, const void* bytes, size_t n) {
  const char* p = (const char*)bytes;
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= (size_t)k;
  }
  return true;
}

// The address space the child has now, in bytes.
long long addressSpace(void) {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long long pages = -1;
  if (fscanf(f, "%lld", &pages) != 1) pages = -1;
  fclose(f);
  return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

[[noreturn]] void decodeChild(const char* path, int maxSize, int pixelFd, int messageFd,
                              long long memoryMax, int cpuSeconds) {
  dup2(messageFd, 1);
  dup2(messageFd, 2);
  if (messageFd > 2) close(messageFd);
  rlimit cpu{(rlim_t)cpuSeconds, (rlim_t)cpuSeconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  long long now = addressSpace();
  if (now > 0) {
    rlimit space{(rlim_t)(now + memoryMax), (rlim_t)(now + memoryMax)};
    setrlimit(RLIMIT_AS, &space);
  }
  NPimagePixels pixels{};
  NPimageDecodeResult result = gImageDecode ? gImageDecode(path, maxSize, &pixels)
                                            : kNPimageUnreadable;
  PipeHeader header{(int32_t)result, pixels.width, pixels.height, pixels.bpp};
  bool ok = writeAll(pixelFd, &header, sizeof header);
  if (ok && result == kNPimageDecoded && pixels.bits)
    ok = writeAll(pixelFd, pixels.bits,
                  (size_t)pixels.width * (size_t)pixels.height * (size_t)(pixels.bpp / 8));
  _exit(ok ? 0 : 3);  // no exit handlers: they belong to the parent
}

double nowSeconds(void) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Posts each whole line of text[0, *length) at kNPmsgSilent and keeps the rest.
void postLines(char* text, int* length, bool all, NPdata* data) {
  int start = 0;
  for (int i = 0; i < *length; i++) {
    if (text[i] != '\n') continue;
    text[i] = '\0';
    npPostMsg(text + start, kNPmsgSilent, data);
    start = i + 1;
  }
  if (all && start < *length) {
    text[*length] = '\0';
    npPostMsg(text + start, kNPmsgSilent, data);
    start = *length;
  }
  memmove(text, text + start, (size_t)(*length - start));
  *length -= start;
}

}  // namespace

bool npDecodeImage(const char* path, int maxSize, NPimagePixels* out, NPdata* data) {
  *out = NPimagePixels{};
  if (!path) return false;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;  // nothing to fork for
  long long memoryMax = gMemoryMax.load() > 0 ? gMemoryMax.load() : kDefaultMemory;
  int cpuSeconds = gCpuSeconds.load() > 0 ? gCpuSeconds.load() : kDefaultCpuSeconds;
  int wallSeconds = gWallSeconds.load() > 0 ? gWallSeconds.load() : kDefaultWallSeconds;

  int pixelPipe[2], messagePipe[2];
  if (pipe2(pixelPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(messagePipe, O_CLOEXEC) != 0) {
    close(pixelPipe[0]);
    close(pixelPipe[1]);
    return false;
  }
  fflush(nullptr);  // nothing buffered here is written twice by the child
  pid_t child = fork();
  if (child == 0) {
    close(pixelPipe[0]);
    close(messagePipe[0]);
    decodeChild(path, maxSize, pixelPipe[1], messagePipe[1], memoryMax, cpuSeconds);
  }
  close(pixelPipe[1]);
  close(messagePipe[1]);
  if (child < 0) {
    close(pixelPipe[0]);
    close(messagePipe[0]);
    npPostMsg("err 4336 - image decoder could not start", kNPmsgErr, data);
    return false;
  }

  PipeHeader header{-1, 0, 0, 0};
  size_t headerGot = 0;
  unsigned char* bits = nullptr;
  size_t bitsSize = 0, bitsGot = 0;
  bool badHeader = false;
  char messages[1024 + 1];
  int messageLength = 0;
  bool pixelOpen = true, messageOpen = true, timedOut = false;
  double deadline = nowSeconds() + wallSeconds;
  while (pixelOpen || messageOpen) {
    double left = deadline - nowSeconds();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[2] = {{pixelOpen ? pixelPipe[0] : -1, POLLIN, 0},
                     {messageOpen ? messagePipe[0] : -1, POLLIN, 0}};
    int ready = poll(fds, 2, (int)(left * 1000) + 1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (fds[1].revents) {
      ssize_t k = read(messagePipe[0], messages + messageLength,
                       (size_t)(sizeof messages - 1 - messageLength));
      if (k <= 0 && !(k < 0 && errno == EINTR)) {
        messageOpen = false;
      } else if (k > 0) {
        messageLength += (int)k;
        postLines(messages, &messageLength, messageLength == (int)sizeof messages - 1, data);
      }
    }
    if (fds[0].revents) {
      ssize_t k;
      if (headerGot < sizeof header) {
        k = read(pixelPipe[0], (char*)&header + headerGot, sizeof header - headerGot);
        if (k > 0) {
          headerGot += (size_t)k;
          if (headerGot == sizeof header && header.result == kNPimageDecoded) {
            // the child is not trusted either: its size must be one the caller allowed
            bool sane = header.width > 0 && header.height > 0 &&
                        (header.bpp == 24 || header.bpp == 32) &&
                        (maxSize <= 0 || (header.width <= maxSize && header.height <= maxSize)) &&
                        header.width <= 65536 && header.height <= 65536;
            if (sane) {
              bitsSize = (size_t)header.width * (size_t)header.height * (size_t)(header.bpp / 8);
              bits = (unsigned char*)malloc(bitsSize);
            }
            if (!bits) {
              badHeader = true;
              pixelOpen = false;
            }
          }
        }
      } else if (bits && bitsGot < bitsSize) {
        k = read(pixelPipe[0], bits + bitsGot, bitsSize - bitsGot);
        if (k > 0) bitsGot += (size_t)k;
      } else {
        char spare[64];
        k = read(pixelPipe[0], spare, sizeof spare);  // past what was asked: ignored
      }
      if (k == 0 || (k < 0 && errno != EINTR && errno != EAGAIN)) pixelOpen = false;
    }
  }
  if (messageLength > 0) postLines(messages, &messageLength, true, data);
  close(pixelPipe[0]);
  close(messagePipe[0]);
  if (timedOut || badHeader) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  bool whole = headerGot == sizeof header && header.result == kNPimageDecoded && bits &&
               bitsGot == bitsSize && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (whole) {
    out->width = header.width;
    out->height = header.height;
    out->bpp = header.bpp;
    out->bits = bits;
    return true;
  }
  free(bits);
  if (timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    npPostMsgf(kNPmsgErr, data, "err 4337 - image decoder stopped at its time limit: %.200s",
               path);
  } else if (headerGot == sizeof header && header.result == kNPimageTooLarge) {
    npPostMsgf(kNPmsgErr, data, "err 4335 - image too large: %d x %d, texture limit %d", header.width,
               header.height, maxSize);
  } else if (headerGot == sizeof header && header.result == kNPimageUnreadable) {
    // not an image, or one that does not read whole: the caller says so
  } else if (WIFSIGNALED(status)) {
    npPostMsgf(kNPmsgErr, data, "err 4336 - image decoder ended by signal %d: %.200s",
               WTERMSIG(status), path);
  } else {
    npPostMsgf(kNPmsgErr, data, "err 4336 - image decoder failed (status %d): %.200s",
               WIFEXITED(status) ? WEXITSTATUS(status) : -1, path);
  }
  return false;
}

void npRouteImageMessages(void) { FreeImage_SetOutputMessage(messageToPost); }
