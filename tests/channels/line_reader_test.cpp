// The channel file line reader and row splitter shared by the channel map and the track file.
#include <cstring>
#include <string>
#include <vector>

#include "ch_util.h"

namespace {

// Every row the reader yields from the text, as its fields.
std::vector<std::vector<std::string>> npTestRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  // fmemopen may refuse a buffer of size zero, so an empty text is read from /dev/null, which
  // reports end of file at the first read.
  FILE* f = text.empty() ? fopen("/dev/null", "r")
                         : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(f, nullptr);
  if (!f) return rows;
  // Both buffers have one element beyond their limit, which leaves room for a terminating zero
  // after the longest line and for the NULL that closes a full field list.
  static char line[kNPchLineMax + 1];
  static char* fields[kNPchFieldMax + 1];
  int length;
  while ((length = npChReadLine(f, line)) >= 0) {
    int n = npChSplitLine(line, length, fields);
    std::vector<std::string> row;
    // The field is copied into a std::string here because the next pass of the loop reads into the
    // same line and fields buffers.
    for (int i = 0; i < n; i++) row.push_back(fields[i]);
    EXPECT_EQ(fields[n], nullptr) << "the field list ends with a NULL";
    rows.push_back(row);
  }
  fclose(f);
  return rows;
}

typedef std::vector<std::vector<std::string>> Rows;

struct LineCase {
  const char* what;
  std::string text;
  Rows rows;
};

TEST(ChLineReader, RulesTable) {
  // The expected rows follow from one rule: the last character before the break goes, whatever it
  // is. "a,b,c" becomes "a,b,", which splits into a, b and an empty field, while "a,b,c," loses
  // just its spare comma.
  const LineCase cases[] = {
      {"the last character is removed before the split", "a,b,c\n", {{"a", "b", ""}}},
      {"a spare trailing comma keeps the last value whole", "a,b,c,\n", {{"a", "b", "c"}}},
      {"quotes and apostrophes are dropped", "\"x\",'y',z\"\",\n", {{"x", "y", "z"}}},
      {"CR LF ends one line", "1,2,\r\n3,4,\r\n", {{"1", "2"}, {"3", "4"}}},
      {"a lone CR ends a line", "1,\r2,\r", {{"1"}, {"2"}}},
      {"empty lines yield nothing", "\n\n\r\n1,\n\n", {{"1"}}},
      {"a line of quotes only is empty", "\"\"\n5,\n", {{"5"}}},
      {"the last line without a break is lost", "1,2,\n3,4,", {{"1", "2"}}},
      {"no trimming and empty fields stay", " a , ,,\n", {{" a ", " ", ""}}},
      {"one character: one empty field", "x\n", {{""}}},
      {"an empty file yields no row", "", {}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(npTestRows(c.text), c.rows) << c.what;
}

TEST(ChLineReader, LongLineSplitsAfterTenThousandCharacters) {
  std::string first(10000, 'a');
  std::string text = first + std::string(2000, 'b') + "\n";
  Rows rows = npTestRows(text);
  ASSERT_EQ(rows.size(), 2u);
  // the first read ends at the limit: what it kept, less the removed last character
  EXPECT_EQ(rows[0], std::vector<std::string>{std::string(9999, 'a')});
  EXPECT_EQ(rows[1], std::vector<std::string>{std::string(1999, 'b')});
}

TEST(ChLineReader, DroppedCharactersCountTowardTheLimit) {
  // The first read consumes 4000 quotes and 6000 a's. The second gets the other 2000 a's and the
  // comma, and since the removed character is that comma, all 2000 stay.
  std::string text = std::string(4000, '"') + std::string(8000, 'a') + ",\n";
  Rows rows = npTestRows(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].size(), 5999u);  // 10000 consumed, 6000 kept, one removed
  EXPECT_EQ(rows[1][0].size(), 2000u);
}

TEST(ChLineReader, AtMost999Fields) {
  std::string text;
  // The line holds 1500 numbered fields. Those beyond the limit are dropped and do not come back
  // as a second row.
  for (int i = 0; i < 1500; i++) text += std::to_string(i) + ",";
  text += "\n";
  Rows rows = npTestRows(text);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 999u);
  EXPECT_EQ(rows[0][0], "0");
  EXPECT_EQ(rows[0][998], "998");  // the last kept field ends at its comma
}

TEST(ChLineReader, IntegersAsAtoiReadsThem) {
  // Reading stops at the first character that cannot belong to the number, so "- 3" gives 0.
  // 4294967297 is 2^32 + 1 and keeps its low 32 bits, which is 1.
  const std::pair<const char*, int> cases[] = {
      {"300", 300}, {"  -7", -7}, {"+5", 5},     {"abc", 0},          {"12abc", 12},
      {"", 0},      {" \t42", 42}, {"- 3", 0},   {"4294967297", 1},   {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(npChAtoi(c.first), c.second) << c.first;
  EXPECT_EQ(npChAtoi(nullptr), 0);
}

}  // namespace
