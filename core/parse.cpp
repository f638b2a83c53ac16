// Text readers: one pass over the characters, no allocation, no locale.
#include "core/parse.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"

namespace {

// Characters compare as signed bytes: bytes above 127 count as below "0", like the marks.
inline bool below0(char c) { return static_cast<signed char>(c) < '0'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isFieldEnd(char c) { return c == '\0' || c == ',' || c == '\n' || c == '\r'; }

// The integer rules of npStrToInt. In a CSV field the field end stops the reader as the
// terminator does, so an empty field never borrows the next field's digits.
int readInt(const char* p, bool csv) {
  auto atEnd = [csv](char c) { return c == '\0' || (csv && isFieldEnd(c)); };
  if (*p == '0') {
    if (below0(p[1])) return 0;
    ++p;
    while (*p == '0') ++p;
  }
  if (*p == '1' && below0(p[1])) return 1;
  while (*p == ' ' || *p == '\t') ++p;
  if (below0(*p)) {
    if (*p == '-' || atEnd(*p)) return 0;
    ++p;  // one sign or mark, "+5" or "#5"
    if (below0(*p)) return 0;
  }
  // Big numbers wrap at 32 bits, as stored files have always read them.
  unsigned value = 0;
  while (isDigit(*p)) {
    value = value * 10u + static_cast<unsigned>(*p - '0');
    ++p;
  }
  return static_cast<int>(value);
}

// Decimal to float, correctly rounded (the nearest float, ties to even), so that a value
// written with six decimals reads back as the float it came from and a save, load and save
// writes the same bytes. The first 19 significant digits go into a 64-bit integer; when it and
// the power of ten are exact doubles, one double operation rounds correctly, and the float
// nearest that double is the float nearest the decimal unless the double lies exactly halfway
// between two floats. Everything else goes to strtof in the C locale.
enum { kDigitsFast = 19, kDigitsExact = 120 };

locale_t cLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c;
}

// The float nearest 0.d1d2... x 10^scale; sticky: a non-zero digit follows the ones given
// (120 digits decide the nearest float; the sticky digit keeps the tail from rounding down).
float slowFloat(const char* digits, int count, long long scale, bool sticky) {
  char text[kDigitsExact + 32];
  int n = 0;
  text[n++] = '.';
  for (int i = 0; i < count; i++) text[n++] = digits[i];
  if (sticky) text[n++] = '1';
  if (scale > 100000) scale = 100000;
  if (scale < -100000) scale = -100000;
  snprintf(text + n, sizeof text - (size_t)n, "e%lld", scale);
  locale_t c = cLocale();
  return c ? strtof_l(text, nullptr, c) : strtof(text, nullptr);
}

bool isFloatHalfway(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  // a double has 29 more fraction bits than a float
  return (bits & ((1ull << 29) - 1)) == (1ull << 28);
}

// The significant digits (a sticky non-zero tail) compared with a limit's, both of one scale.
bool digitsAbove(const char* digits, int kept, bool sticky, const char* limit) {
  int limitLength = (int)strlen(limit);
  int n = kept > limitLength ? kept : limitLength;
  for (int i = 0; i < n; i++) {
    char a = i < kept ? digits[i] : '0';
    char b = i < limitLength ? limit[i] : '0';
    if (a != b) return a > b;
  }
  return sticky;
}

float readFloat(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // The value is 0.d1d2... x 10^scale over the significant digits (leading zeros dropped).
  char digits[kDigitsExact];
  int kept = 0;          // significant digits in digits[]
  bool sticky = false;   // a non-zero digit past them
  bool seen = false;     // a significant digit
  bool any = false;      // any digit
  long long scale = 0;
  uint64_t m = 0;        // the first kDigitsFast significant digits
  int inM = 0;
  bool mExact = true;    // every digit after them is 0
  auto take = [&](char c) {
    if (kept < kDigitsExact)
      digits[kept++] = c;
    else if (c != '0')
      sticky = true;
    if (inM < kDigitsFast) {
      m = m * 10 + (uint64_t)(c - '0');
      inM++;
    } else if (c != '0') {
      mExact = false;
    }
  };
  while (isDigit(*p)) {
    any = true;
    if (*p != '0' || seen) {
      seen = true;
      take(*p);
      scale++;
    }
    ++p;
  }
  if (*p == '.') {
    ++p;
    while (isDigit(*p)) {
      any = true;
      if (*p != '0' || seen) {
        seen = true;
        take(*p);
      } else {
        scale--;  // a zero before the first significant digit
      }
      ++p;
    }
  }
  if (!any) return 0.0f;  // "-", "inf", "nan", letters

  if (*p == 'e' || *p == 'E') {
    ++p;
    bool expNegative = false;
    if (*p == '-') {
      expNegative = true;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    if (isDigit(*p)) {
      int exponent = 0;
      while (isDigit(*p)) {
        if (exponent < 38) exponent = exponent * 10 + (*p - '0');
        ++p;
      }
      if (exponent >= 38) {
        // Read as 38, the value first held to the leading digits of the largest float (or of
        // the smallest normal one).
        exponent = 38;
        const char* limit = expNegative ? "11754944" : "34028234";
        if (seen && (scale > 1 || (scale == 1 && digitsAbove(digits, kept, sticky, limit)))) {
          kept = 8;
          memcpy(digits, limit, 8);
          sticky = false;
          scale = 1;
          m = 0;
          for (int i = 0; i < 8; i++) m = m * 10 + (uint64_t)(limit[i] - '0');
          inM = 8;
          mExact = true;
        }
      }
      scale += expNegative ? -exponent : exponent;
    }
  }
  if (!seen) return negative ? -0.0f : 0.0f;

  float value;
  long long e10 = scale - inM;  // the value is m x 10^e10 when mExact
  double d = 0.0;
  bool fast = mExact && m <= (1ull << 53) && e10 >= -22 && e10 <= 22;
  if (fast) {
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    d = e10 < 0 ? (double)m / kPow10[-e10] : (double)m * kPow10[e10];
    // below the normal range a float has fewer bits, and the halfway test does not hold
    fast = d >= (double)FLT_MIN && !isFloatHalfway(d);
  }
  value = fast ? (float)d : slowFloat(digits, kept, scale, sticky);
  // An overflow reads as the largest float; a reader never hands out an infinity.
  if (value > FLT_MAX) value = FLT_MAX;
  return negative ? -value : value;
}

// Past the field at p and its comma; stops on a line end or the terminator.
const char* skipField(const char* p) {
  while (!isFieldEnd(*p)) ++p;
  if (*p == ',') ++p;
  return p;
}

}  // namespace

int npStrToInt(const char* text) {
  if (!text) return 0;
  return readInt(text, false);
}

int npCSVtoInt(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  int value = readInt(*cursor, true);
  *cursor = skipField(*cursor);
  return value;
}

int npCSVtoInt(char** cursor) {
  return npCSVtoInt(const_cast<const char**>(cursor));
}

int npCSVtoSigned(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  unsigned value = 0;  // wraps at 32 bits, as the other integer readers do
  while (isDigit(*p)) value = value * 10u + (unsigned)(*p++ - '0');
  *cursor = skipField(p);
  return (int)(negative ? 0u - value : value);
}

float npCSVtoFloat(const char** cursor) {
  if (!cursor || !*cursor) return 0.0f;
  float value = readFloat(*cursor);
  *cursor = skipField(*cursor);
  return value;
}

float npCSVtoFloat(char** cursor) {
  return npCSVtoFloat(const_cast<const char**>(cursor));
}

char* npNewStrcpy(const char* text, NPdata* data) {
  size_t length = text ? strlen(text) : 0;
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) {
    npPostMsg("err 4299 - malloc failed, npNewStrcpy\n", kNPmsgErr, data);
    return nullptr;
  }
  if (length) memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

const char* npSkipBlanks(const char* text, int length) {
  if (!text) return nullptr;
  for (int i = 0; i < length; i++) {
    char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r' && c != ' ') return text + i;
  }
  return nullptr;
}

char* npSkipBlanks(char* text, int length) {
  return const_cast<char*>(npSkipBlanks(const_cast<const char*>(text), length));
}

int npLineLength(const char* text, int length) {
  if (!text || length <= 0) return 0;
  for (int i = 0; i < length; i++) {
    if (text[i] == '\n') return i + 1;
    if (text[i] == '\r') {
      if (i + 1 < length && text[i + 1] == '\n') return i + 2;
      return i + 1;
    }
  }
  return length;
}

int npLastLineBreak(const char* text, int pos) {
  if (!text) return 0;
  for (int i = pos - 1; i >= 0; i--) {
    if (text[i] == '\n' || text[i] == '\r') return i;
  }
  return 0;
}

bool npStrIsNumber(const char* text, int length) {
  if (!text || length <= 0) return false;
  npPrintf("\nstr test: %.*s\n", length, text);
  int i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
  return i < length && isDigit(text[i]);
}

int npParseRange(int* first, int* last, const char* text, int length) {
  int a = npStrToInt(text);
  int b = a;
  if (text) {
    int sep = 0;
    while (sep < length && text[sep] != '\0' && text[sep] != ':' && text[sep] != '-') sep++;
    if (sep < length - 1 && (text[sep] == ':' || text[sep] == '-')) b = npStrToInt(text + sep + 1);
  }
  if (first) *first = a;
  if (last) *last = b;
  // The count wraps as the numbers do; no signed overflow.
  return static_cast<int>(static_cast<unsigned>(b) - static_cast<unsigned>(a) + 1u);
}
