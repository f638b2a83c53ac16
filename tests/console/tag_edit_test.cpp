// The text tag editor: the current node's title follows the input and Enter commits it.
#include <cstring>
#include <string>

#include "console_util.h"
#include "app/init.h"
#include "core/tag.h"

// Opens the tag editor on a fresh root pin and checks that three things agree: the console input,
// the title stored in the node's tag, and the printed lines. SetUp picks the tag tool before
// open(), so the console comes up in tag edit mode. The tests then type, commit with Enter or
// write the input directly, and read the result through title(), which looks at the pin and not at
// the console.
class TagEditTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    pin_ = pinRoot();
    data_->io.mouse.tool = kNPtoolTag;
    open();
  }
  std::string title() const { return pin_->textTag->title; }
  NPnode* pin_ = nullptr;
};

TEST_F(TagEditTest, OpensOnTheCurrentTitleFullySelected) {
  EXPECT_EQ(console_->mode, kNPconsoleModeTagEdit);
  EXPECT_EQ(data_->map.previousNode, pin_);
  std::string id = "id: " + std::to_string(pin_->id);
  EXPECT_EQ(input(), id);
  EXPECT_EQ(console_->cursor, (int)id.size());
  EXPECT_EQ(console_->selectAll, 1);
  EXPECT_EQ(console_->active, 1);
  EXPECT_NE(out_->text().find(
                "+------------------------- TEXT TAG EDIT ---------------------------+\n>\n"),
            std::string::npos);
  frame();  // the next frame lays the title out on the newest line
  EXPECT_EQ(npTestConsoleNewest(data_), ">" + id);
  EXPECT_EQ(line(console_->lineIndex - 1), ">record_id: 0");
}

TEST_F(TagEditTest, TitleFollowsEveryKey) {
  type("N");  // replaces the selected title
  EXPECT_EQ(title(), "N");
  type("ode");
  EXPECT_EQ(title(), "Node");
  EXPECT_EQ(pin_->textTag->titleSize, 4);
  // The box takes 9 per character plus 10 overall, so four characters give 46.
  EXPECT_FLOAT_EQ(pin_->textTag->boxWidth, 4 * 9 + 10);
  // The cursor steps from 4 back to 3, so the backspace (code 8) removes the d at index 2 and
  // leaves the cursor at 2. The step right then brings it to 3, the end of "Noe".
  special(126);  // up acts as left here
  npConsoleKey(8, kNPconsoleKeyKindAscii, data_);
  EXPECT_EQ(title(), "Noe");
  special(125);  // down acts as right
  EXPECT_EQ(console_->cursor, 3);
  EXPECT_EQ(console_->mode, kNPconsoleModeTagEdit);  // neither key runs the line
}

TEST_F(TagEditTest, LongTitleIsCutAt333WhileTheInputKeepsTheRest) {
  std::string text(400, 'x');
  for (int i = 0; i < 400; i++) text[i] = (char)('a' + i % 26);
  type(text);
  EXPECT_EQ(input(), text);
  EXPECT_EQ(title(), text.substr(0, 333));
  EXPECT_EQ(pin_->textTag->titleSize, 333);

  // Set after the typing, so the table id found in the tag below must have been copied once Enter
  // was pressed.
  pin_->table_id = 12;
  enter();
  EXPECT_EQ(title(), text.substr(0, 333));
  EXPECT_EQ(pin_->record_id, pin_->id);  // a node without a record takes its id
  EXPECT_EQ(pin_->textTag->record_id, pin_->id);
  EXPECT_EQ(pin_->textTag->table_id, 12);
  EXPECT_EQ(pin_->tag_mode, 1);
  // the committed title is loaded again, cursor at its end, not selected
  EXPECT_EQ(input(), text.substr(0, 333));
  EXPECT_EQ(console_->cursor, 333);
  EXPECT_EQ(console_->selectAll, 0);
  EXPECT_EQ(console_->mode, kNPconsoleModeTagEdit);
}

TEST_F(TagEditTest, CommitKeepsAnExistingRecordAndTagMode) {
  pin_->record_id = 77;
  pin_->tag_mode = 2;
  type("Renamed");
  enter();
  EXPECT_EQ(title(), "Renamed");
  EXPECT_EQ(pin_->record_id, 77);
  EXPECT_EQ(pin_->textTag->record_id, 77);
  EXPECT_EQ(pin_->tag_mode, 2);
  EXPECT_EQ(line(console_->lineIndex - 1), ">record_id: 77");
}

TEST_F(TagEditTest, TitleIsNotACommand) {
  type("del all");
  int roots = data_->map.nodeRootCount;
  enter();
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(title(), "del all");
}

TEST_F(TagEditTest, EveryFrameLaysTheTitleOut) {
  // The text goes into the input without a key event, so the title can follow only if the
  // per-frame update copies it.
  strcpy(console_->inputText, "set elsewhere");
  npUpdateIO(data_);
  EXPECT_EQ(title(), "set elsewhere");
}

TEST_F(TagEditTest, NodeInfoLineNamesTheTagFromItsLinkText) {
  NPnode* child = npNodeNew(kNodePin, pin_, data_);
  child->record_id = 5;
  // The info line shows what follows the opening link tag, and its closing tag stays in the
  // expected text.
  strcpy(child->textTag->title, "<a href=\"u\">Issue 12</a>");
  npLayoutTag(child->textTag);
  npPostNodeInfo(child, data_);
  npPostNodeInfo(pin_, data_);
  frame();
  std::vector<std::string> lines = npTestConsoleLines(data_);
  char want[256];
  snprintf(want, sizeof want, "leaf    pin  level: 2   id: %-6d rec: 5      tag: Issue 12</a>",
           child->id);
  EXPECT_EQ(lines[lines.size() - 2], want);
  // With record 0 the line ends after the padded id and has no rec or tag part.
  snprintf(want, sizeof want, "root    pin  level: 1   id: %-6d", pin_->id);
  EXPECT_EQ(lines.back(), want);
}
