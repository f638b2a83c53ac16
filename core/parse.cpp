// Text readers: one pass over the characters, no allocation, no locale.
#include "core/parse.h"

#include <cfloat>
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

float readFloat(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  float sign = 1.0f;
  if (*p == '-') {
    sign = -1.0f;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  float value = 0.0f;
  bool digits = false;
  while (isDigit(*p)) {
    value = value * 10.0f + static_cast<float>(*p - '0');
    digits = true;
    ++p;
  }
  if (*p == '.') {
    ++p;
    float divisor = 10.0f;
    while (isDigit(*p)) {
      value += static_cast<float>(*p - '0') / divisor;
      divisor *= 10.0f;
      digits = true;
      ++p;
    }
  }
  if (!digits) return 0.0f;  // "-", "inf", "nan", letters

  if (*p == 'e' || *p == 'E') {
    ++p;
    bool negative = false;
    if (*p == '-') {
      negative = true;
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
        exponent = 38;
        if (!negative && value > 3.4028234f) value = 3.4028234f;
        if (negative && value > 1.1754944f) value = 1.1754944f;
      }
      float power = 1.0f;
      for (; exponent >= 8; exponent -= 8) power *= 1e8f;
      for (; exponent > 0; --exponent) power *= 10.0f;
      value = negative ? value / power * sign : value * sign * power;
    } else {
      value *= sign;
    }
  } else {
    value *= sign;
  }
  // A long digit run can overflow; a reader never hands out an infinity.
  if (value > FLT_MAX) value = FLT_MAX;
  if (value < -FLT_MAX) value = -FLT_MAX;
  return value;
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
