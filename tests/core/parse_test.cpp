#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/parse.h"

namespace {

// A heap block of exactly the text and its terminator, so a read past the end trips ASan.
struct ExactText {
  explicit ExactText(const std::string& s) : size(s.size()) {
    block = static_cast<char*>(malloc(s.size() + 1));
    memcpy(block, s.c_str(), s.size() + 1);
  }
  // A block without a terminator, for the length-bounded readers.
  ExactText(const char* bytes, size_t n) : size(n) {
    block = static_cast<char*>(malloc(n ? n : 1));
    memcpy(block, bytes, n);
  }
  ~ExactText() { free(block); }
  char* block;
  size_t size;
};

std::string captureOutput(const std::function<void()>& fn) {
  FILE* f = tmpfile();
  npSetOutput(f);
  fn();
  npSetOutput(nullptr);
  fflush(f);
  rewind(f);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

struct StrToIntCase {
  const char* text;
  int value;
};

TEST(Parse, StrToInt) {
  const StrToIntCase cases[] = {
      {"0", 0},       {"007", 7},    {"1", 1},     {"12", 12},  {"  42", 42},
      {"\t9", 9},     {"+5", 5},     {"#5", 5},    {"-5", 0},   {"a5", 0},
      {"", 0},        {"0 5", 0},    {"1 ", 1},    {"1x", 1},   {"00", 0},
      {"3:7", 3},     {"12abc", 12}, {"+", 0},     {"+-3", 0},  {"inf", 0},
      {"4294967301", 5},           // 2^32 + 5 wraps
      {"4294967295", -1},          // all 32 bits
      {"2147483648", INT_MIN},     // one past the int range
      {"99999999999999999999", 1661992959},  // (10^20 - 1) mod 2^32
  };
  for (const auto& c : cases) {
    ExactText t(c.text);
    EXPECT_EQ(c.value, npStrToInt(t.block)) << "text \"" << c.text << "\"";
  }
  EXPECT_EQ(0, npStrToInt(nullptr));
}

// A row read field by field: the values each call gives and the text left at the cursor.
struct IntRowCase {
  const char* row;
  std::vector<int> values;
  const char* rest;
};

TEST(Parse, CSVtoIntFieldByField) {
  const IntRowCase cases[] = {
      {"3,4,5", {3, 4, 5}, ""},
      {"3,,7,8", {3, 0, 7, 8}, ""},           // an empty field is one field
      {",,", {0, 0, 0}, ""},
      {"-2,9", {0, 9}, ""},                   // the sign does not stay behind
      {"-,8", {0, 8}, ""},
      {" 42,\t7", {42, 7}, ""},
      {"+5,#5", {5, 5}, ""},
      {"0,007,1,12", {0, 7, 1, 12}, ""},
      {"00,0", {0, 0}, ""},
      {"a5,6", {0, 6}, ""},                   // letters read 0 and are consumed
      {"5abc,6", {5, 6}, ""},
      {"inf,nan,-inf,7", {0, 0, 0, 7}, ""},
      {"12.7,3", {12, 3}, ""},
      {"4294967301,1", {5, 1}, ""},
      {"4294967295,2147483648", {-1, INT_MIN}, ""},
      {"7", {7}, ""},                         // last field without a comma
      {"3,4\n5", {3, 4}, "\n5"},              // stops on the line end
      {"7\r\n8", {7}, "\r\n8"},
      {"7\r8", {7}, "\r8"},
      {"9,\n", {9, 0}, "\n"},                 // an empty last field before the line end
      {"", {0}, ""},
      {"+", {0}, ""},
      {"\xC2\xB5,4", {0, 4}, ""},             // bytes above 127
  };
  for (const auto& c : cases) {
    ExactText t(c.row);
    const char* cursor = t.block;
    for (size_t i = 0; i < c.values.size(); i++) {
      EXPECT_EQ(c.values[i], npCSVtoInt(&cursor)) << "row \"" << c.row << "\" call " << i;
    }
    EXPECT_STREQ(c.rest, cursor) << "row \"" << c.row << "\"";
  }
}

TEST(Parse, CSVReadersStayAtTheEnd) {
  ExactText t("5");
  char* cursor = t.block;
  EXPECT_EQ(5, npCSVtoInt(&cursor));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(0, npCSVtoInt(&cursor));
    EXPECT_EQ(0.0f, npCSVtoFloat(&cursor));
  }
  EXPECT_EQ(t.block + 1, cursor);
}

struct FloatRowCase {
  const char* row;
  std::vector<float> values;
  const char* rest;
};

TEST(Parse, CSVtoFloatFieldByField) {
  const FloatRowCase cases[] = {
      {"0,1.000,-.5,2.5e3,1e-2", {0.0f, 1.0f, -0.5f, 2500.0f, 0.01f}, ""},
      {"0.000,1.,1.0", {0.0f, 1.0f, 1.0f}, ""},
      {"  3.25,\t-4,+6", {3.25f, -4.0f, 6.0f}, ""},
      {"1.5E2,2e+1,4e-1", {150.0f, 20.0f, 0.4f}, ""},
      {"abc,2", {0.0f, 2.0f}, ""},
      {"inf,nan,-inf,NaN,7", {0.0f, 0.0f, 0.0f, 0.0f, 7.0f}, ""},
      {"-,+,.,-.,8", {0.0f, 0.0f, 0.0f, 0.0f, 8.0f}, ""},
      {",,3", {0.0f, 0.0f, 3.0f}, ""},
      {"2e,3", {2.0f, 3.0f}, ""},             // no exponent digits: exponent ignored
      {"2e+,3", {2.0f, 3.0f}, ""},
      {"1.5.3,4", {1.5f, 4.0f}, ""},
      {"12abc,-1", {12.0f, -1.0f}, ""},
      {"-3.5", {-3.5f}, ""},                  // last field without a comma
      {"7\r\n8", {7.0f}, "\r\n8"},
      {"7\n8", {7.0f}, "\n8"},
      {"7\r8", {7.0f}, "\r8"},
  };
  for (const auto& c : cases) {
    ExactText t(c.row);
    const char* cursor = t.block;
    for (size_t i = 0; i < c.values.size(); i++) {
      EXPECT_FLOAT_EQ(c.values[i], npCSVtoFloat(&cursor)) << "row \"" << c.row << "\" call " << i;
    }
    EXPECT_STREQ(c.rest, cursor) << "row \"" << c.row << "\"";
  }
}

TEST(Parse, CSVtoFloatNoDigitsIsPositiveZero) {
  for (const char* text : {"-", "-inf", "-x", "-."}) {
    ExactText t(text);
    const char* cursor = t.block;
    float v = npCSVtoFloat(&cursor);
    EXPECT_EQ(0.0f, v) << text;
    EXPECT_FALSE(std::signbit(v)) << text;
  }
}

TEST(Parse, CSVtoFloatExponentLimits) {
  auto read = [](const char* text) {
    ExactText t(text);
    const char* cursor = t.block;
    return npCSVtoFloat(&cursor);
  };
  // 1e-2 is the single-precision value nearest 0.01.
  EXPECT_EQ(0.01f, read("1e-2"));
  // An exponent of 38 or more is read as 38.
  EXPECT_EQ(read("1e38"), read("1e40"));
  EXPECT_EQ(read("1e38"), read("1e99999999999999"));
  EXPECT_EQ(read("1e-38"), read("1e-40"));
  // Past the limit the value is capped first, and nothing comes back infinite.
  for (const char* text : {"5e40", "-5e40", "3.5e38", "1e38",
                           "999999999999999999999999999999999999999999999999",
                           "-99999999999999999999999999999999999999999999999e30"}) {
    float v = read(text);
    EXPECT_TRUE(std::isfinite(v)) << text;
    EXPECT_GT(std::fabs(v), 9.0e37f) << text;
  }
  float tiny = read("5e-40");
  EXPECT_GT(tiny, 0.0f);
  EXPECT_LE(tiny, FLT_MIN);
  // A long fraction adds nothing past the precision and stays finite.
  EXPECT_FLOAT_EQ(0.5f, read("0.5000000000000000000000000000000000000000000000000000000001"));
}

// Each value is the float nearest the decimal (ties to even), as strtof gives it in the C
// locale: hand cases at the edges of the double shortcut, then many decimals of every size.
TEST(Parse, CSVtoFloatIsCorrectlyRounded) {
  auto read = [](const std::string& text) {
    ExactText t(text);
    const char* cursor = t.block;
    return npCSVtoFloat(&cursor);
  };
  // (an overflow reads as the largest float, never an infinity)
  auto nearest = [](const std::string& text) {
    float f = strtof(text.c_str(), nullptr);
    return std::isinf(f) ? std::copysign(FLT_MAX, f) : f;
  };
  const char* hand[] = {
      "132.496307", "0.1", "16777217", "16777219", "33554435", "2.000000119209289550781249",
      "1.000000059604644775390625",              // halfway between 1 and the next float: even
      "1.0000000596046447753906250000000000001",  // just past halfway: up
      "1.0000000596046447753906249999999999999",  // just below halfway: down
      "0.000000000000000000000000000000000000000000001401298464324817",  // the least float
      "0.0000000000000000000000000000000000000117549421069244107548702944484928734",
      "123456789012345678901234567890", "9007199254740993", "4.5035996273704985e15",
      "3.4028234e37", "7.038531e-26", "1e22", "1e23", "8.589973e9", "0.000001", "99999.999999",
      "340282356779733661637539395458142568447.999"};
  for (const char* text : hand) EXPECT_EQ(read(text), nearest(text)) << text;

  unsigned seed = 12345;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  char text[96];
  for (int i = 0; i < 200000; i++) {
    int digits = 1 + (int)(next() % 17);
    int exponent = (int)(next() % 60) - 30;
    char mantissa[24];
    for (int d = 0; d < digits; d++) mantissa[d] = (char)('0' + (next() >> 8) % 10);
    mantissa[digits] = '\0';
    snprintf(text, sizeof text, "%s%se%d", (next() & 1) ? "-" : "", mantissa, exponent);
    EXPECT_EQ(read(text), nearest(text)) << text;
    float f;
    uint32_t bits = next() & 0x7fffffffu;
    memcpy(&f, &bits, sizeof f);
    if (!std::isfinite(f) || f > 1e30f) continue;
    snprintf(text, sizeof text, "%f", (double)f);  // as the node table writes them
    EXPECT_EQ(read(text), nearest(text)) << text;
  }
}

// A value written with six decimals reads back as a float that writes the same six decimals, so
// save, load and save give the same bytes, however often it is repeated.
TEST(Parse, SixDecimalsSurviveEverySaveAndLoad) {
  auto cycle = [](float f) {
    char text[64];
    snprintf(text, sizeof text, "%f", (double)f);
    ExactText t(text);
    const char* cursor = t.block;
    return npCSVtoFloat(&cursor);
  };
  float v = 132.496307f;
  for (int i = 0; i < 50; i++) v = cycle(v);
  EXPECT_EQ(v, 132.496307f);
  unsigned seed = 99;
  for (int i = 0; i < 100000; i++) {
    seed = seed * 1103515245u + 12345u;
    float f = (float)((seed >> 4) % 2000000) / 997.0f - 1000.0f;
    float once = cycle(f);
    char a[64], b[64];
    snprintf(a, sizeof a, "%f", (double)once);
    snprintf(b, sizeof b, "%f", (double)cycle(once));
    ASSERT_STREQ(a, b) << f;
  }
}

TEST(Parse, NewStrcpy) {
  char* empty = npNewStrcpy(nullptr, nullptr);
  ASSERT_NE(nullptr, empty);
  EXPECT_STREQ("", empty);
  free(empty);

  const char text[] = "node table";
  char* copy = npNewStrcpy(text, nullptr);
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(text, copy);
  EXPECT_STREQ(text, copy);
  free(copy);
}

struct SkipCase {
  const char* bytes;
  int length;
  int index;  // -1: NULL
};

TEST(Parse, SkipBlanks) {
  const SkipCase cases[] = {
      {" \t\r\nx", 5, 4}, {"ab", 2, 0}, {"   ", 3, -1}, {"  x", 2, -1}, {"", 0, -1}, {"\n\n5", 3, 2},
  };
  for (const auto& c : cases) {
    ExactText t(c.bytes, static_cast<size_t>(c.length));
    const char* p = npSkipBlanks(static_cast<const char*>(t.block), c.length);
    if (c.index < 0) {
      EXPECT_EQ(nullptr, p) << "\"" << c.bytes << "\"";
    } else {
      EXPECT_EQ(t.block + c.index, p) << "\"" << c.bytes << "\"";
    }
  }
}

struct LineCase {
  const char* bytes;
  int length;
  int result;
};

TEST(Parse, LineLengthAtBlockEnds) {
  const LineCase cases[] = {
      {"ab\r\ncd", 6, 4},
      {"ab\ncd", 5, 3},
      {"abcd", 4, 4},       // no line end: the whole block
      {"ab\rcd", 5, 3},     // a lone CR
      {"ab\r", 3, 3},       // CR at the block's end: its LF, if any, is in the next block
      {"ab\r\n", 3, 3},     // a LF past the length is not looked at
      {"\n", 1, 1},
      {"\r\n", 2, 2},
      {"\n\nx", 3, 1},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    ExactText t(c.bytes, static_cast<size_t>(c.length));
    EXPECT_EQ(c.result, npLineLength(t.block, c.length)) << "length " << c.length;
  }
}

TEST(Parse, LastLineBreakAtBlockEnds) {
  const LineCase cases[] = {
      {"ab\ncd", 5, 2},
      {"abcd", 4, 0},
      {"ab\n", 3, 2},       // break that ends the block
      {"ab\r\n", 4, 3},
      {"ab\n", 2, 0},       // searched only before pos
      {"a\rb\nc", 5, 3},
      {"\nabc", 4, 0},      // at index 0: same as none
      {"x\nabc", 0, 0},
  };
  for (const auto& c : cases) {
    ExactText t(c.bytes, strlen(c.bytes));
    EXPECT_EQ(c.result, npLastLineBreak(t.block, c.length)) << "\"" << c.bytes << "\" pos " << c.length;
  }
}

struct NumberCase {
  const char* text;
  int length;
  bool number;
};

TEST(Parse, StrIsNumber) {
  const NumberCase cases[] = {
      {"42", 2, true}, {"  7", 3, true}, {" \t9", 3, true}, {"x7", 2, false},
      {"-3", 2, false}, {"   ", 3, false}, {"  7", 2, false}, {"", 0, false},
  };
  for (const auto& c : cases) {
    ExactText t(c.text);
    bool result = false;
    std::string out = captureOutput([&] { result = npStrIsNumber(t.block, c.length); });
    EXPECT_EQ(c.number, result) << "\"" << c.text << "\"";
    if (c.length > 0) {
      EXPECT_EQ("\nstr test: " + std::string(c.text, static_cast<size_t>(c.length)) + "\n", out);
    }
  }
}

struct RangeCase {
  const char* text;
  int first;
  int last;
  int count;
};

TEST(Parse, ParseRange) {
  const RangeCase cases[] = {
      {"3:7", 3, 7, 5},
      {"9", 9, 9, 1},
      {"4-", 4, 4, 1},      // separator at the end: a single number
      {"4:", 4, 4, 1},
      {"2-6", 2, 6, 5},
      {"10:12", 10, 12, 3},
      {"7:3", 7, 3, -3},
      {"0:2147483647", 0, INT_MAX, INT_MIN},   // the count wraps, no overflow trap
  };
  for (const auto& c : cases) {
    ExactText t(c.text);
    int first = -99, last = -99;
    int count = npParseRange(&first, &last, t.block, static_cast<int>(strlen(c.text)));
    EXPECT_EQ(c.first, first) << c.text;
    EXPECT_EQ(c.last, last) << c.text;
    EXPECT_EQ(c.count, count) << c.text;
  }
}

// A node-table-like row with odd values keeps every later column in place.
TEST(Parse, OddValuesDoNotShiftLaterColumns) {
  ExactText t("1,-2,,abc,inf,nan,-,4294967296,7,420\n2,5");
  const char* cursor = t.block;
  std::vector<int> values;
  for (int i = 0; i < 10; i++) values.push_back(npCSVtoInt(&cursor));
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 7, 420}), values);
  EXPECT_STREQ("\n2,5", cursor);

  ExactText f("1.5,-2,,abc,inf,nan,-,3e2,7,420\n");
  cursor = f.block;
  std::vector<float> floats;
  for (int i = 0; i < 10; i++) floats.push_back(npCSVtoFloat(&cursor));
  EXPECT_EQ((std::vector<float>{1.5f, -2.0f, 0, 0, 0, 0, 0, 300.0f, 7.0f, 420.0f}), floats);
  EXPECT_STREQ("\n", cursor);
}

}  // namespace
