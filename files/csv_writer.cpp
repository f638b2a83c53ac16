// The streaming writer of the CSV tables and its number formatting.
#include "files/csv_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"
#include "files/file.h"
#include "platform/save_file.h"

namespace {

// Gathers CSV text in one heap buffer and passes it to a save in progress, or keeps it in memory
// when there is no file. Producers call Reserve, write at the returned place and then call
// Advance, which flushes once a block is waiting; Put wraps these steps. The first failure sets
// failed, and from then on Reserve, Advance and Flush do nothing more. The number formatters are
// independent of the writer and fill a buffer given by the caller.
bool growTo(NPcsvWriter* out, size_t needed) {
  size_t capacity = out->capacity ? out->capacity : 4096;
  while (capacity < needed) capacity *= 2;
  // The result is kept apart from out->buffer so that on failure the old block is still owned by
  // the writer and npCsvWriterFree can release it.
  char* grown = (char*)realloc(out->buffer, capacity + 1);
  if (!grown) {
    out->error = ENOMEM;
    out->failed = true;
    return false;
  }
  out->buffer = grown;
  out->capacity = capacity;
  return true;
}

int writeDigits(char* buffer, uint64_t value) {
  char digits[24];
  int n = 0;
  // The loop runs at least once, so 0 gives "0". Digits come out lowest first and are reversed
  // below.
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

bool npCsvWriterInit(NPcsvWriter* out, NPsaveFile* file, size_t slack, NPdata* data) {
  memset(out, 0, sizeof *out);
  out->file = file;
  out->flushAt = (size_t)npFileBlockSize();
  // Advance flushes at flushAt, so between calls fewer than flushAt bytes wait and a piece of up
  // to slack bytes fits without an early flush.
  out->capacity = out->flushAt + slack;
  out->buffer = (char*)malloc(out->capacity + 1);  // +1: the text can always be terminated
  if (!out->buffer) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %lld\n", (long long)(out->capacity + 1));
    out->capacity = 0;
    out->error = ENOMEM;
    out->failed = true;
    return false;
  }
  return true;
}

bool npCsvWriterFlush(NPcsvWriter* out) {
  if (out->failed) return false;
  if (!out->file || out->length == 0) return true;
  long long before = out->file->written;
  bool ok = npSaveWrite(out->file, out->buffer, out->length);
  // Counts what the save really took, so a write that fails partway still adds its part.
  out->total += out->file->written - before;
  if (!ok) {
    out->error = out->file->error ? out->file->error : EIO;
    out->failed = true;
    return false;
  }
  out->length = 0;
  return true;
}

bool npCsvWriterFinish(NPcsvWriter* out) { return npCsvWriterFlush(out); }

long long npCsvWriterBytes(const NPcsvWriter* out) {
  // Without a file, Advance has already added the waiting bytes to total; adding length would
  // count them twice.
  return out->file ? out->total + (long long)out->length : out->total;
}

char* npCsvWriterReserve(NPcsvWriter* out, size_t n) {
  if (out->failed) return nullptr;
  if (out->length + n > out->capacity) {
    if (out->file && !npCsvWriterFlush(out)) return nullptr;
    // After a flush length is 0, so a writer with a file grows only for a single piece larger than
    // the whole buffer. Growing may move the buffer, so pointers from earlier calls must not be
    // kept.
    if (out->length + n > out->capacity && !growTo(out, out->length + n)) return nullptr;
  }
  return out->buffer + out->length;
}

void npCsvWriterAdvance(NPcsvWriter* out, size_t n) {
  if (out->failed) return;
  out->length += n;
  if (!out->file) out->total += (long long)n;
  if (out->file && out->length >= out->flushAt) npCsvWriterFlush(out);
}

bool npCsvWriterPut(NPcsvWriter* out, const char* text, size_t length) {
  char* at = npCsvWriterReserve(out, length);
  if (!at) return false;
  memcpy(at, text, length);
  npCsvWriterAdvance(out, length);
  return !out->failed;
}

bool npCsvWriterPutLarge(NPcsvWriter* out, const char* text, size_t length) {
  if (!out->file || length < out->flushAt) return npCsvWriterPut(out, text, length);
  // What waits has to go out first, or the large text would overtake it in the file.
  if (!npCsvWriterFlush(out)) return false;
  long long before = out->file->written;
  bool ok = npSaveWrite(out->file, text, length);
  out->total += out->file->written - before;
  if (!ok) {
    out->error = out->file->error ? out->file->error : EIO;
    out->failed = true;
  }
  return !out->failed;
}

const char* npCsvWriterText(NPcsvWriter* out) {
  if (out->file || !out->buffer) return nullptr;
  out->buffer[out->length] = '\0';
  return out->buffer;
}

void npCsvWriterFree(NPcsvWriter* out) {
  free(out->buffer);
  out->buffer = nullptr;
  out->capacity = 0;
  out->length = 0;
}

int npFormatInt(char* buffer, int value) {
  int n = 0;
  // Widened to 64 bits before negating, because -2147483648 has no positive counterpart in int.
  uint64_t magnitude = (uint64_t)(value < 0 ? -(int64_t)value : (int64_t)value);
  if (value < 0) buffer[n++] = '-';
  n += writeDigits(buffer + n, magnitude);
  buffer[n] = '\0';
  return n;
}

// "%f" of a float, exactly as printf rounds it (to nearest, ties to even), from the float's
// binary value: value = m * 2^e with m below 2^24, so m * 10^6 fits 64 bits.
int npFormatFloat(char* buffer, float value) {
  if (!std::isfinite(value)) value = 0.0f;
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  int exponentBits = (int)((bits >> 23) & 0xff);
  uint64_t m = bits & 0x7fffff;
  int e;
  if (exponentBits == 0) {
    e = -149;
  } else {
    // Normal floats have an implicit leading bit; zero and subnormals, handled above, do not. For
    // 1.5, m is 12582912 and e is -23, so m * 10^6 shifted right by 23 gives 1500000, written as
    // "1.500000".
    m |= 0x800000;
    e = exponentBits - 150;
  }
  if (e > 39) {  // beyond 2^63: rare enough for printf
    int n = snprintf(buffer, kNPnumberTextMax, "%f", (double)value);
    return n < kNPnumberTextMax ? n : kNPnumberTextMax - 1;
  }
  uint64_t whole, fraction;
  if (e >= 0) {
    whole = m << e;
    fraction = 0;
  } else {
    int k = -e;
    uint64_t scaled = m * 1000000ull;
    uint64_t q = 0;
    if (k < 64) {
      q = scaled >> k;
      uint64_t rest = scaled & ((1ull << k) - 1);
      uint64_t half = 1ull << (k - 1);
      // An exact half goes to the even neighbour: 0.0078125 scales to 7812.5 and stays 7812, while
      // 0.0234375 scales to 23437.5 and becomes 23438.
      if (rest > half || (rest == half && (q & 1))) q++;
    }  // k >= 64: scaled < 2^44 is below half a unit, rounds to 0
    whole = q / 1000000;
    fraction = q % 1000000;
  }
  int n = 0;
  // The sign comes from the bit and not from a comparison, so negative zero keeps its minus as
  // with printf.
  if (bits >> 31) buffer[n++] = '-';
  n += writeDigits(buffer + n, whole);
  buffer[n++] = '.';
  // Filled from the right over six fixed places, so a fraction of 7812 keeps its leading zeros as
  // "007812".
  for (int i = 5; i >= 0; i--) {
    buffer[n + i] = (char)('0' + fraction % 10);
    fraction /= 10;
  }
  n += 6;
  buffer[n] = '\0';
  return n;
}
