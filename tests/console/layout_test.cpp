// The console record, the input line laid out over the display ring, and editing the line.
#include <cstring>
#include <string>

#include "console_util.h"

// Negative indexes need care because the C++ remainder keeps the sign: -81 % 40 is -1, which must
// become 39, while -40 must give 0 and not 40. The layout tests below step back from index 0 and
// rely on this.
TEST(ConsoleRing, WrapsInBothDirections) {
  struct Case { int index, want; } cases[] = {
      {0, 0}, {39, 39}, {40, 0}, {41, 1}, {-1, 39}, {-2, 38}, {-40, 0}, {-41, 39}, {-81, 39},
  };
  for (const Case& c : cases) EXPECT_EQ(npConsoleRingIndex(c.index, 40), c.want) << c.index;
}

TEST_F(ConsoleTest, DefaultsOfTheRecord) {
  EXPECT_FLOAT_EQ(console_->insetX, 5.0f);
  EXPECT_FLOAT_EQ(console_->boxWidth, 734.0f);
  EXPECT_EQ(console_->level, 2);
  EXPECT_EQ(console_->mode, kNPconsoleModeOff);
  EXPECT_EQ(console_->textColor.a, 180);
  EXPECT_EQ(console_->boxColor.a, 64);
  EXPECT_EQ(console_->lineCount, 40);
  // The wrap numbers in the layout tests follow from this width: the prompt takes one cell, so the
  // first row holds 79 input characters and later rows hold 80.
  EXPECT_EQ(console_->lineLength, 80);
  EXPECT_EQ(console_->size, (int)sizeof(NPconsole));
  EXPECT_EQ(console_->menuList, nullptr);
}

TEST_F(ConsoleTest, OpeningShowsTheHeaderAndAPrompt) {
  open();
  EXPECT_EQ(console_->mode, kNPconsoleModeCmd);
  EXPECT_EQ(console_->active, 1);
  const char* header1 = "+------------------------ COMMAND CONSOLE --------------------------+";
  const char* header2 = "+------- Type 'help' and press Enter to get list of commands -------+";
  std::vector<std::string> lines = npTestConsoleLines(data_);
  // The checks below count back from the end, and size() is unsigned, so a shorter list would wrap
  // to a huge index.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], header1);
  EXPECT_EQ(lines[lines.size() - 3], header2);
  EXPECT_EQ(lines[lines.size() - 2], ">");
  EXPECT_EQ(lines.back(), ">");
  // the first key lays the line out on the newest line, with the prompt lines above it
  type("a");
  // Typing rewrites the newest line in place instead of adding one, so the header stays three
  // lines above it.
  EXPECT_EQ(npTestConsoleNewest(data_), ">a");
  EXPECT_EQ(line(console_->lineIndex - 1), ">");
  EXPECT_EQ(line(console_->lineIndex - 3), header1);
}

// open() is not called, so the mode is still off and the layout must leave the ring alone even
// with input waiting.
TEST_F(ConsoleTest, LayoutWhileClosedChangesNothing) {
  strcpy(console_->lines[0], "kept");
  strcpy(console_->inputText, "abc");
  npConsoleLayout(console_, data_);
  EXPECT_EQ(line(0), "kept");
}

// The input of n characters at lineIndex 0, cursor at its end.
struct LayoutCase {
  int length;
  std::vector<std::pair<int, std::string>> lines;  // ring index, expected text
  // The line counts rows up from the newest one, 0 being the newest, and the column includes the
  // prompt cell on the first row.
  int cursorLine, cursorColumn;
};

static std::string npRun(int from, int to) {  // input characters from..to-1 of the pattern
  std::string s;
  // A repeating alphabet makes a row that starts one character off visible: the second row begins
  // at 79, and 79 % 26 = 1, a "b".
  for (int i = from; i < to; i++) s += (char)('a' + i % 26);
  return s;
}

// The newest row stays at index 0 and earlier rows go back through 39 and 38. Input of 79
// characters fills the first row exactly, so an empty row is added for the cursor; 159 = 79 + 80
// does the same one row later. With r rows, the lines at -r and -r - 1 become bare prompts, except
// that a single row leaves -1 as it was.
TEST_F(ConsoleTest, LayoutOverTheRingAtIndexZero) {
  const std::string kept = "older line";
  LayoutCase cases[] = {
      {0, {{0, ">"}, {39, kept}, {38, ">"}}, 0, 1},
      {78, {{0, ">" + npRun(0, 78)}, {39, kept}, {38, ">"}}, 0, 79},
      {79, {{39, ">" + npRun(0, 79)}, {0, ""}, {38, ">"}, {37, ">"}}, 0, 0},
      {159, {{38, ">" + npRun(0, 79)}, {39, npRun(79, 159)}, {0, ""}, {37, ">"}, {36, ">"}}, 0, 0},
      {160,
       {{38, ">" + npRun(0, 79)}, {39, npRun(79, 159)}, {0, npRun(159, 160)}, {37, ">"}, {36, ">"}},
       0, 1},
  };
  open();
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.length);
    // Every line gets known text, so any line the layout touches, or fails to touch, shows up.
    for (int i = 0; i < kNPconsoleLines; i++) strcpy(console_->lines[i], kept.c_str());
    console_->lineIndex = 0;
    strcpy(console_->inputText, npRun(0, c.length).c_str());
    console_->cursor = c.length;
    npConsoleLayout(console_, data_);
    for (const auto& want : c.lines) EXPECT_EQ(line(want.first), want.second) << want.first;
    EXPECT_EQ(console_->cursorLine, c.cursorLine);
    EXPECT_EQ(console_->cursorColumn, c.cursorColumn);
    EXPECT_EQ(line(1), kept);  // nothing is written past the newest line
  }
}

// The place is cursor + 1 cells from the start, divided by 80. Cursor 158 gives 159, row 1 column
// 79; cursor 159 gives 160, row 2 column 0. With three rows in all, row 2 is the newest and counts
// as 0. Values outside the input are clamped, so 500 acts as 160 and -3 as 0.
TEST_F(ConsoleTest, CursorPlaceCountsRowsUpFromTheNewestLine) {
  open();
  console_->lineIndex = 0;
  strcpy(console_->inputText, npRun(0, 160).c_str());
  struct { int cursor, line, column; } cases[] = {
      {0, 2, 1}, {78, 2, 79}, {79, 1, 0}, {158, 1, 79}, {159, 0, 0}, {160, 0, 1}, {500, 0, 1},
      {-3, 2, 1},
  };
  for (const auto& c : cases) {
    console_->cursor = c.cursor;
    npConsoleLayout(console_, data_);
    EXPECT_EQ(console_->cursorLine, c.line) << c.cursor;
    EXPECT_EQ(console_->cursorColumn, c.column) << c.cursor;
  }
  EXPECT_EQ(console_->cursor, 0);  // clamped into the input
}

// Goes through the keys to the same 79-character result as the direct layout case, so typing and a
// full layout can't drift apart.
TEST_F(ConsoleTest, TypedLineMatchesTheLaidOutLine) {
  open();
  console_->lineIndex = 0;
  type(npRun(0, 79));
  EXPECT_EQ(input(), npRun(0, 79));
  EXPECT_EQ(console_->cursor, 79);
  EXPECT_EQ(line(39), ">" + npRun(0, 79));
  EXPECT_EQ(line(0), "");
  EXPECT_EQ(console_->cursorLine, 0);
  EXPECT_EQ(console_->cursorColumn, 0);
}

TEST_F(ConsoleTest, EditingInsideAndAtTheEnd) {
  open();
  type("abc");
  EXPECT_EQ(input(), "abc");
  special(123, 2);  // left twice: between a and b
  EXPECT_EQ(console_->cursor, 1);
  type("XY");
  EXPECT_EQ(input(), "aXYbc");
  // Each insert moves the cursor on by one, so Y lands after X and not before it.
  EXPECT_EQ(console_->cursor, 3);
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);  // backspace inside
  EXPECT_EQ(input(), "aXbc");
  EXPECT_EQ(console_->cursor, 2);
  special(124, 5);  // right, held at the end
  EXPECT_EQ(console_->cursor, 4);
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);  // backspace at the end
  EXPECT_EQ(input(), "aXb");
  special(123, 10);  // left, held at the start
  EXPECT_EQ(console_->cursor, 0);
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);  // nothing before the cursor
  EXPECT_EQ(input(), "aXb");
  EXPECT_EQ(npTestConsoleNewest(data_), ">aXb");
}

TEST_F(ConsoleTest, SelectAllIsReplacedByTypingAndEmptiedByBackspace) {
  open();
  type("hello");
  console_->selectAll = 1;
  type("W");
  // The first key replaces the whole line and clears the flag. If the flag stayed set, each letter
  // of "orld" would wipe the one before it.
  EXPECT_EQ(input(), "W");
  EXPECT_EQ(console_->selectAll, 0);

  type("orld");
  console_->selectAll = 1;
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);
  EXPECT_EQ(input(), "");
  EXPECT_EQ(console_->cursor, 0);
}

TEST_F(ConsoleTest, LeftOnASelectedLineGoesToTheStartUnlessShiftIsHeld) {
  open();
  type("hello");
  console_->selectAll = 1;
  special(123);
  EXPECT_EQ(console_->cursor, 0);
  EXPECT_EQ(input(), "hello");
  EXPECT_EQ(console_->selectAll, 0);

  special(124, 5);
  console_->selectAll = 1;
  data_->io.key.shift = 1;
  // With shift held the key is an ordinary step left, from 5 to 4, even though the line is
  // selected.
  special(123);
  EXPECT_EQ(console_->cursor, 4);
}

TEST_F(ConsoleTest, LineHoldsAtMost4094Characters) {
  open();
  std::string many(4100, 'q');
  // The last six characters are dropped without disturbing the line or the cursor.
  type(many);
  EXPECT_EQ(input().size(), 4094u);
  EXPECT_EQ(console_->cursor, 4094);
  // a full line takes nothing inside it either
  special(123, 10);
  type("Z");
  EXPECT_EQ(input().size(), 4094u);
  EXPECT_EQ(input().find('Z'), std::string::npos);
  // after a backspace there is room for one again
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);
  type("Z");
  EXPECT_EQ(input().size(), 4094u);
  EXPECT_EQ(input()[4083], 'Z');
  // The end marker must survive a full line, since input() reads the buffer as a C string.
  EXPECT_EQ(console_->inputText[kNPconsoleInputMax], '\0');
}

TEST_F(ConsoleTest, EscClosesTheConsole) {
  open();
  type("abc");
  npConsoleKey(27, kNPconsoleKeyKindAscii, data_);
  // The closing messages reach the console only when a frame hands over its posts.
  frame();
  EXPECT_EQ(console_->mode, kNPconsoleModeOff);
  EXPECT_EQ(console_->active, 0);
  std::vector<std::string> lines = npTestConsoleLines(data_);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Leave Console");
  EXPECT_EQ(lines.back(), "Keyboard: Game Mode");
}

TEST_F(ConsoleTest, OtherKeyKindsAreIgnored) {
  open();
  type("ab");
  // Makes a wrongly accepted key visible: a typed c would replace the line, and the left arrow
  // would clear the selection.
  console_->selectAll = 1;
  npConsoleKey('c', 1, data_);
  npConsoleKey(123, 2, data_);
  EXPECT_EQ(input(), "ab");
  EXPECT_EQ(console_->selectAll, 1);
}

TEST_F(ConsoleTest, ClearEmptiesInputAndLines) {
  open();
  type("abc");
  npConsoleClear(console_);
  EXPECT_EQ(input(), "");
  EXPECT_EQ(console_->cursor, 0);
  // Clearing leaves no prompt or header behind; every line of the ring is empty.
  for (int i = 0; i < kNPconsoleLines; i++) EXPECT_EQ(line(i), "") << i;
}
