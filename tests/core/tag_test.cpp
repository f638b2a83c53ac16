// Record tags, text tags, their layout and the tag sync.
#include <cstring>
#include <string>

#include "scene_util.h"

namespace {

using TagTest = SceneTest;

// Both sizes are measured after the copy, so they describe the text that fitted, not the argument.
// The tag comes from npNewTag and belongs to the caller until npAddTag accepts it.
NPrecordTag* makeTag(int recordID, int tableID, const char* title, const char* desc = "") {
  NPrecordTag* t = npNewTag();
  t->record_id = recordID;
  t->table_id = tableID;
  snprintf(t->title, sizeof(t->title), "%s", title);
  snprintf(t->description, sizeof(t->description), "%s", desc);
  t->titleSize = (int)strlen(t->title);
  t->descSize = (int)strlen(t->description);
  return t;
}

NPtags* store(NPdata* data) { return &data->io.gl.overlay.tags; }

TEST(TextTag, Defaults) {
  NPtextTag t;
  // The record is filled with a non-zero pattern first, so a checked field that npInitTextTag
  // forgot to set would show 0x5a bytes instead of passing by luck.
  memset(&t, 0x5a, sizeof(t));
  npInitTextTag(&t);
  EXPECT_EQ(t.title[0], '\0');
  EXPECT_EQ(t.titleSize, 0);
  EXPECT_EQ(t.settingA, 2);
  EXPECT_EQ(t.settingB, 1);
  EXPECT_EQ(t.settingC, 1.0f);
  EXPECT_EQ(t.textColor.a, 180);
  EXPECT_EQ(t.boxColor.a, 85);
  EXPECT_EQ(t.borderColor.r, 255);
  EXPECT_EQ(t.borderColor.a, 64);
  NPrecordTag* r = npNewTag();
  EXPECT_EQ(r->size, 372);
  EXPECT_EQ(r->record_id, 0);
  free(r);
}

// Link offsets are inclusive. In the first case the opening part fills 0 to 11, the text runs from
// 12 to 19, and 19 - 12 + 1 = 8 characters show. An empty link gives 12 and 11, hence 0. A title
// that is not a complete link shows whole, with both offsets 0. The box is 9 per visible character
// plus 10: 8 * 9 + 10 = 82.
TEST(TextTag, Layout) {
  struct Case {
    const char* name;
    std::string title;
    int titleSize, linkStart, linkEnd, visible;
    float box;
  } cases[] = {
      {"link", "<a href=\"x\">Issue 12</a>", 24, 12, 19, 8, 82},
      {"plain", "hello", 5, 0, 0, 5, 55},
      {"not a link", "<b>bold</b>", 11, 0, 0, 11, 109},
      {"no closing quote", "<a href=\"abc", 12, 0, 0, 12, 118},
      {"quote but no text", "<a href=\"abc\"", 13, 0, 0, 13, 127},
      {"no closing tag", "<a href=\"x\">Issue 12", 20, 0, 0, 20, 190},
      {"empty link text", "<a href=\"x\"></a>", 16, 12, 11, 0, 10},
      {"cut to 333", std::string(400, 'w'), 333, 0, 0, 333, 3007},
      {"empty", "", 0, 0, 0, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NPtextTag t;
    npInitTextTag(&t);
    snprintf(t.title, sizeof(t.title), "%s", c.title.c_str());
    // A leftover start offset has to be overwritten even for a title without a link, where the
    // expected value is 0.
    t.linkStart = 99;
    npLayoutTag(&t);
    EXPECT_EQ(t.titleSize, c.titleSize);
    EXPECT_EQ(t.linkStart, c.linkStart);
    EXPECT_EQ(t.linkEnd, c.linkEnd);
    EXPECT_EQ(t.visibleLength, c.visible);
    EXPECT_EQ(t.boxWidth, c.box);
    EXPECT_EQ(t.boxHeight, 21.0f);
  }
}

TEST(TextTag, LayoutLooksOnlyAtTheTitleItHas) {
  NPtextTag t;
  npInitTextTag(&t);
  snprintf(t.title, sizeof(t.title), "%s", "<a href=\"x\">Issue 12</a>");
  npLayoutTag(&t);
  // A shorter title written over it leaves the old closing tag past its end.
  memcpy(t.title, "<a href=\"x\">Iss", 15);
  // The terminator lands on the "u" of "Issue", while the old closing tag still sits at 20 to 23.
  // A search running past the new length of 15 would find it and take the title for a complete
  // link.
  t.title[15] = '\0';
  npLayoutTag(&t);
  EXPECT_EQ(t.titleSize, 15);
  EXPECT_EQ(t.visibleLength, 15);
  EXPECT_EQ(t.linkEnd, 0);
}

TEST(TextTag, LayoutOfAnUnterminatedTitleStaysInside) {
  NPtextTag t;
  npInitTextTag(&t);
  memset(t.title, 'a', sizeof(t.title));  // no terminator anywhere
  // Nine characters are copied without the literal's own terminator, so the array stays
  // unterminated. The opening part makes the layout look for a closing quote that is not there,
  // and that search has to end at the limit of 333 too.
  memcpy(t.title, "<a href=\"", 9);
  npLayoutTag(&t);
  EXPECT_EQ(t.titleSize, 333);
  EXPECT_EQ(t.visibleLength, 333);
}

// A lookup needs both the record id and the table id to match. The node goes through the outcomes
// in turn: no record, two tags with the same keys, another table, and a record without a tag,
// which falls back to "record: 5".
TEST_F(TagTest, NodesShowTheirIdOrTheirRecordsTitle) {
  npAddTag(makeTag(5, 1, "five", "abcdefghijk"), data_);
  npAddTag(makeTag(5, 2, "five in table two"), data_);
  npAddTag(makeTag(5, 1, "second five"), data_);
  NPnode* n = pinRoot();
  EXPECT_EQ(std::string(n->textTag->title), "id: " + std::to_string(n->id));
  EXPECT_EQ(n->textTag->visibleLength, (int)strlen(n->textTag->title));

  n->record_id = 5;
  n->table_id = 1;
  npUpdateNodeTag(n, data_);
  EXPECT_STREQ(n->textTag->title, "five");  // the first stored of two
  // Eleven characters were given, and a node's tag keeps the first nine.
  EXPECT_STREQ(n->textTag->description, "abcdefghi");
  EXPECT_EQ(n->textTag->descSize, 9);
  EXPECT_EQ(n->textTag->titleSize, 4);
  EXPECT_EQ(n->textTag->boxWidth, 46.0f);

  n->table_id = 2;
  npUpdateNodeTag(n, data_);
  EXPECT_STREQ(n->textTag->title, "five in table two");
  // The tag for table 2 has no description, so the nine characters left from the previous lookup
  // must be cleared.
  EXPECT_EQ(n->textTag->descSize, 0);

  n->table_id = 3;
  npUpdateNodeTag(n, data_);
  EXPECT_STREQ(n->textTag->title, "record: 5");
  EXPECT_EQ(n->textTag->titleSize, 9);

  // A node made without a text tag is given one.
  npNodeBlockFree(n->textTag);
  // The pointer is cleared after the free, because a null text tag is what makes the update create
  // a new one with the default colours.
  n->textTag = nullptr;
  n->record_id = 0;
  npUpdateNodeTag(n, data_);
  ASSERT_NE(n->textTag, nullptr);
  EXPECT_EQ(n->textTag->textColor.a, 180);
}

// The id title is written without printf: it must read as "id: %d" for any id a node can hold.
TEST_F(TagTest, IdTitlesReadAsPrintfWritesThem) {
  NPnode* n = pinRoot();
  // The list covers each side of a change in digit count, zero, and both ends of int. The smallest
  // int has no positive counterpart, so a conversion that simply negates the id would overflow.
  // Its title has 4 + 11 = 15 characters and a box of 15 * 9 + 10 = 145.
  const int ids[] = {0, 1, 9, 10, 99, 100, 12345, 999999, 1000000, 4002199, -1, -10, 2147483647,
                     -2147483647 - 1};
  for (int id : ids) {
    SCOPED_TRACE(id);
    // Filling the title with x removes the old terminator, so the update has to write its own for
    // the comparison to end in the right place.
    memset(n->textTag->title, 'x', sizeof(n->textTag->title));
    n->id = id;
    npUpdateNodeTag(n, data_);
    char expect[32];
    int length = snprintf(expect, sizeof expect, "id: %d", id);
    EXPECT_STREQ(n->textTag->title, expect);
    EXPECT_EQ(n->textTag->titleSize, length);
    EXPECT_EQ(n->textTag->visibleLength, length);
    EXPECT_EQ(n->textTag->boxWidth, (float)(length * 9 + 10));
  }
}

TEST_F(TagTest, KeysWrittenAfterTheTagIsStoredAreFound) {
  // The tag table reader stores a tag first and reads its ids into it afterwards.
  NPrecordTag* t = npNewTag();
  npAddTag(t, data_);
  t->record_id = 42;
  t->table_id = 7;
  snprintf(t->title, sizeof(t->title), "%s", "late keys");
  NPnode* n = pinRoot();
  n->record_id = 42;
  n->table_id = 7;
  npSetNodeTag(n, data_);
  EXPECT_STREQ(n->textTag->title, "late keys");

  // Keys changed after a lookup indexed them: the next sync sees the new keys.
  t->record_id = 43;
  n->record_id = 43;
  // Had the sync kept the keys of the earlier lookup, record 43 would not be found and the title
  // would read "record: 43".
  npSyncTags(data_);
  EXPECT_STREQ(n->textTag->title, "late keys");
}

TEST_F(TagTest, AFirstStoredTagAddedLaterStillWins) {
  npAddTag(makeTag(9, 9, "first"), data_);
  NPnode* n = pinRoot();
  n->record_id = 9;
  n->table_id = 9;
  npUpdateNodeTag(n, data_);  // the index now holds the first
  // This add comes after the lookup, so it tests the path where an existing index takes in a
  // duplicate key. The earlier entry must not be replaced.
  npAddTag(makeTag(9, 9, "second"), data_);
  npUpdateNodeTag(n, data_);
  EXPECT_STREQ(n->textTag->title, "first");
}

TEST_F(TagTest, ARecordTagWithoutTerminatorIsCopiedWithinBounds) {
  NPrecordTag* t = npNewTag();
  t->record_id = 3;
  memset(t->title, 'q', sizeof(t->title));
  memset(t->description, 'd', sizeof(t->description));
  // The stored sizes are far beyond the arrays, so the copy may not rely on them. It has to stop
  // at 333 and 9 characters and add the terminators that strlen needs below.
  t->titleSize = 99999;
  t->descSize = 99999;
  npAddTag(t, data_);
  NPnode* n = pinRoot();
  n->record_id = 3;
  npUpdateNodeTag(n, data_);
  EXPECT_EQ(n->textTag->titleSize, 333);
  EXPECT_EQ(strlen(n->textTag->title), 333u);
  EXPECT_EQ(n->textTag->descSize, 9);
  EXPECT_EQ(strlen(n->textTag->description), 9u);
}

TEST_F(TagTest, TheStoreHoldsAtMostItsLimit) {
  NPrecordTag* t = makeTag(1, 1, "same");
  // The same pointer is added over and over, which fills the store without allocating about two
  // million tags. It works because the count goes up with each add and duplicates are not merged.
  // The last of these adds must still be accepted without a message.
  for (int i = 0; i < kNPtagMax; i++) npAddTag(t, data_);
  EXPECT_EQ(store(data_)->recordCount, 2097127);
  EXPECT_FALSE(out_->has("error 4834"));
  NPrecordTag* refused = makeTag(2, 2, "refused");
  npAddTag(refused, data_);
  EXPECT_TRUE(out_->has("error 4834 - kNPtagMax exceeded"));
  EXPECT_EQ(store(data_)->recordCount, 2097127);
  free(refused);  // the caller keeps a refused tag
}

// Fifty nodes get records 1000 to 1049, but tags are stored for the even ones alone. One sync must
// give "rec 0" to the first node and "record: 1001" to the second, clear both ready flags, and
// report as many nodes as the map holds.
TEST_F(TagTest, SyncRetagsEveryLiveNode) {
  std::vector<NPnode*> nodes;
  NPnode* r = pinRoot();
  for (int i = 0; i < 50; i++) {
    NPnode* n = pin(r);
    n->record_id = 1000 + i;
    n->table_id = 4;
    nodes.push_back(n);
  }
  for (int i = 0; i < 50; i += 2) {
    std::string title = "rec " + std::to_string(i);
    npAddTag(makeTag(1000 + i, 4, title.c_str()), data_);
  }
  data_->map.nodesReady = 1;
  data_->map.tagsReady = 1;
  int live = data_->map.nodeTotal;
  npSyncTags(data_);
  EXPECT_TRUE(out_->has("tag count J: " + std::to_string(live)));
  EXPECT_EQ(data_->map.nodesReady, 0);
  EXPECT_EQ(data_->map.tagsReady, 0);
  for (int i = 0; i < 50; i++) {
    std::string expect = i % 2 ? "record: " + std::to_string(1000 + i) : "rec " + std::to_string(i);
    EXPECT_EQ(std::string(nodes[i]->textTag->title), expect);
  }
  EXPECT_EQ(std::string(r->textTag->title), "id: " + std::to_string(r->id));
}

TEST_F(TagTest, ManyTagsMatchTheirNodes) {
  // Enough to show matching does not miss under a busy index.
  const int count = 100000;
  NPnode* r = pinRoot();
  // Record ids start at 1 because a node with record 0 shows its own id. Table ids repeat from 0
  // to 6, so i = 8 gives record 9 in table 1 with the title "t8".
  for (int i = 0; i < count; i++) {
    char title[32];
    snprintf(title, sizeof(title), "t%d", i);
    npAddTag(makeTag(i + 1, i % 7, title), data_);
  }
  std::vector<NPnode*> nodes;
  for (int i = 0; i < count; i++) {
    NPnode* n = pin(r);
    n->record_id = i + 1;
    n->table_id = i % 7;
    nodes.push_back(n);
  }
  npSyncTags(data_);
  for (int i = 0; i < count; i++) {
    char title[32];
    snprintf(title, sizeof(title), "t%d", i);
    // ASSERT stops at the first mismatch, which keeps a broken index from printing up to 100000
    // failures.
    ASSERT_STREQ(nodes[i]->textTag->title, title) << i;
  }
}

TEST_F(TagTest, SyncWithoutItsWorkListTagsNothing) {
  NPnode* n = pinRoot();
  n->record_id = 5;
  // With each allocation refused, the sync must give up before touching a node: record 5 is set,
  // yet the title stays the id title from creation. The hook is global, so calloc is put back
  // after each use to keep the failure out of later code.
  gNodeCalloc = [](size_t, size_t) -> void* { return nullptr; };
  npSyncTags(data_);
  gNodeCalloc = calloc;
  EXPECT_TRUE(out_->has("err 1010 - malloc failed default"));
  EXPECT_TRUE(out_->has("err 1010 - malloc failed at size: 16008800"));
  EXPECT_EQ(std::string(n->textTag->title), "id: " + std::to_string(n->id));
  gNodeCalloc = [](size_t, size_t) -> void* { return nullptr; };
  EXPECT_EQ(npNewTag(), nullptr);
  gNodeCalloc = calloc;
  EXPECT_TRUE(out_->has("err 4279 - malloc failed to create npNewTag"));
}

TEST(TagStore, AFailedListEndsTheProgram) {
  struct Case {
    int failing;
    const char* message;
  } cases[] = {{1, "err 4278 - malloc failed to allocate tags node list"},
               {2, "err 4279 - malloc failed to allocate record tag list"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The block runs in a child process, so the replaced allocator and output do not reach the
    // other tests. The counters are static because a lambda that captures nothing is needed for a
    // plain function pointer.
    EXPECT_EXIT(
        {
          static int calls;
          static int failing;
          calls = 0;
          failing = c.failing;
          gNodeCalloc = [](size_t n, size_t s) -> void* {
            // The counter goes up before the comparison, so failing = 1 refuses the first
            // allocation and failing = 2 lets the first through and refuses the second.
            return ++calls == failing ? nullptr : calloc(n, s);
          };
          NPtags tags = {};
          npSetOutput(stderr);  // so the death test can read the message
          npInitTags(&tags);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
