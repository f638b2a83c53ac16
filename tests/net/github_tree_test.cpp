// Issues to node trees: the root's colour and length, the person pins, the label pins and the
// record tags that give every pin its text.
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/tag.h"
#include "net/github.h"
#include "render/gl_types.h"
#include "tests/net/github_util.h"

namespace {

// Builds dates in the form the issue data uses. gmtime_r splits the time as UTC, so the machine's
// time zone can't shift the text: 0 seconds gives 1970-01-01T00:00:00Z. The result is 20
// characters and its terminator, which fits the buffer.
std::string utcText(long long seconds) {
  time_t t = (time_t)seconds;
  struct tm parts;
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Counts the tags of the whole record, not of one issue, so a test must compare the count before
// and after its build.
int npTestRecordCount(NPdata* data) { return data->io.gl.overlay.tags.recordCount; }

// Stored record tags with these keys.
int npTestRecordTags(NPdata* data, int recordId, int tableId) {
  NPtags* tags = &data->io.gl.overlay.tags;
  // The loop counts every match instead of stopping at the first, so a tag stored twice shows up
  // as 2.
  int n = 0;
  for (int i = 0; i < tags->recordCount; i++)
    n += tags->recordList[i]->record_id == recordId && tags->recordList[i]->table_id == tableId;
  return n;
}

std::string tagOf(const NPnode* node) { return node->textTag ? node->textTag->title : "<none>"; }

class GithubTree : public NPgithubTest {
 protected:
  // Fetches the issues; their trees are then built.
  void build(const std::vector<NPtestIssue>& all) {
    // The pages must be on the server before fetch asks for them. servePages also adds the empty
    // page that follows the last issues.
    servePages(all);
    fetch();
    ASSERT_EQ(github()->issues->issueCount, (int)all.size()) << out_->text();
  }
  // The index is the position in the list given to build, not the issue number: root(0) may belong
  // to issue 31.
  NPnode* root(int i) { return issue(i)->rootNode; }
};

TEST_F(GithubTree, AnOpenIssueIsRedAndAsLongAsItIsOld) {
  std::vector<NPtestIssue> all(1);
  all[0].number = 31;
  // The age is taken from the current clock because an open issue has no end date. 10000000
  // seconds at ten million a unit give a length of 1.
  all[0].createdAt = utcText((long long)time(nullptr) - 10000000);
  build(all);
  NPnode* r = root(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, kNodePin);
  EXPECT_EQ(r->parent, nullptr);
  EXPECT_EQ(r->geometry, kNPgeoCube);
  EXPECT_EQ(r->color_index, 1);
  EXPECT_EQ(r->color.r, 255);
  EXPECT_EQ(r->color.g, 0);
  EXPECT_EQ(r->color.b, 0);
  // The tolerance of 1e-5 units equals 100 seconds of age, which covers the time between making
  // the date and building the tree.
  EXPECT_NEAR(r->scale.z, 1.0f, 1e-5f);  // ten million seconds a unit; a few seconds of slack
  EXPECT_EQ(tagOf(r), "Creation Date : " + all[0].createdAt);
  EXPECT_EQ(r->record_id, 31);
  EXPECT_EQ(r->table_id, kNPgithubTableTitle);  // its text keeps the date line
}

TEST_F(GithubTree, AClosedIssueIsBlueAndAsLongAsItLived) {
  std::vector<NPtestIssue> all(1);
  all[0].state = "closed";
  all[0].createdAt = "2016-03-04T12:34:56Z";
  // The closing date is counted from the same date as createdAt, so the issue lives exactly
  // 5000000 seconds and its length is 0.5. The clock plays no part here, so no slack is needed.
  // The temporary vector lives until the whole expression is done, which keeps its data valid for
  // the call.
  all[0].closedAt = utcText(npGithubDateSeconds(std::vector<int>{2016, 3, 4, 12, 34, 56}.data()) +
                            5000000);
  build(all);
  NPnode* r = root(0);
  EXPECT_EQ(r->color_index, 3);
  EXPECT_EQ(r->color.r, 0);
  EXPECT_EQ(r->color.b, 255);
  EXPECT_FLOAT_EQ(r->scale.z, 0.5f);
  EXPECT_EQ(tagOf(r), "Creation Date : 2016-03-04T12:34:56Z || Closed Date : " + all[0].closedAt);
}

TEST_F(GithubTree, AnIssueInNeitherStateKeepsItsLookAndAnEmptyDateLine) {
  std::vector<NPtestIssue> all(1);
  all[0].state = "draft";
  build(all);
  // A fresh pin without a parent supplies the default look, so the test needs no fixed numbers for
  // it.
  NPnode* plain = npNodeNew(kNodePin, nullptr, data_);
  NPnode* r = root(0);
  EXPECT_EQ(r->color_index, plain->color_index);
  EXPECT_EQ(r->scale.z, plain->scale.z);
  EXPECT_EQ(tagOf(r), "");
}

TEST_F(GithubTree, ThePersonPinsAndTheLabelHub) {
  std::vector<NPtestIssue> all(2);
  all[0].number = 5;
  all[0].title = "Pins wobble";
  all[0].login = "alice";
  all[0].assignee = "bob";
  all[1].number = 6;
  all[1].login = "carol";
  build(all);

  // children are placed by the root's topology first, then the x offsets apply
  NPnode* reference = npNodeNew(kNodePin, nullptr, data_);
  // Three siblings are made in the same order as the root's children, so placed[k] holds the
  // position child k has before its own offset. The opener keeps that position, the assignee moves
  // by -100 and the label hub by -20.
  NPnode* placed[3];
  for (NPnode*& child : placed) child = npNodeNew(kNodePin, reference, data_);

  NPnode* r = root(0);
  ASSERT_EQ(r->childCount, 3);
  NPnode* opener = r->children[0];
  EXPECT_EQ(opener->geometry, kNPgeoCube);
  EXPECT_EQ(opener->color_index, 19);
  EXPECT_EQ(opener->color.r, 255);
  EXPECT_EQ(opener->color.a, 220);
  EXPECT_EQ(opener->scale.z, 0.5f);
  EXPECT_EQ(opener->record_id, 5);
  EXPECT_EQ(opener->table_id, kNPgithubTableOpenedBy);
  EXPECT_EQ(tagOf(opener), "Opened By : alice");
  EXPECT_EQ(opener->translate.x, placed[0]->translate.x);

  NPnode* assigned = r->children[1];
  EXPECT_EQ(assigned->geometry, kNPgeoSphere);
  EXPECT_EQ(assigned->color_index, 19);
  EXPECT_EQ(assigned->table_id, kNPgithubTableAssignedTo);
  EXPECT_EQ(tagOf(assigned), "Assigned To : bob");
  EXPECT_EQ(assigned->translate.x, placed[1]->translate.x - 100.0f);

  NPnode* hub = r->children[2];
  EXPECT_EQ(hub->geometry, kNPgeoTorus);
  EXPECT_EQ(hub->table_id, kNPgithubTableTitle);
  EXPECT_EQ(hub->record_id, 5);
  EXPECT_EQ(tagOf(hub), "Pins wobble");
  EXPECT_EQ(hub->translate.x, placed[2]->translate.x - 20.0f);
  // The hub is made even for an issue without labels; it then has no children.
  EXPECT_EQ(hub->childCount, 0);

  // without an assignee: a wire sphere with no record ids
  NPnode* nobody = root(1)->children[1];
  EXPECT_EQ(nobody->geometry, kNPgeoSphereWire);
  EXPECT_EQ(nobody->record_id, 0);
  EXPECT_EQ(nobody->table_id, 0);
  EXPECT_EQ(tagOf(nobody), "id: " + std::to_string(nobody->id));
}

TEST_F(GithubTree, LabelPinsByTheirName) {
  NPnode* plain = nullptr;
  std::vector<NPtestIssue> all(3);
  all[0].number = 1;
  all[0].labels = {"enhancement", "bug", "1st priority", "2nd priority"};
  all[1].number = 2;
  all[1].labels = {"3rd priority", "help wanted", "question", "wontfix"};
  all[2].number = 3;
  all[2].labels = {"Bug", "bug"};
  build(all);
  // Supplies the defaults for table rows with colour index -1 and for the label that matches no
  // name.
  plain = npNodeNew(kNodePin, nullptr, data_);

  // Both numbers are positions: issue in the list and label among that issue's labels, which is
  // also the pin's place under the hub. Row {1, 2} is therefore "question" on issue number 2. A
  // tag of "record: 2" is the text of a pin on that issue whose table has no stored record tag.
  struct Expected {
    int issue, label;
    int colorIndex;  // -1: as a new pin has it
    NPubyteRGBA color;
    int tableId;
    std::string tag;  // "" : "id: <id>"
  } table[] = {
      {0, 0, 2, {0, 255, 0, 220}, kNPgithubTableEnhancement, "enhancement"},
      {0, 1, -1, {255, 0, 0, 220}, kNPgithubTableBug, "bug"},
      {0, 2, 1, {255, 0, 0, 220}, kNPgithubTable1stPriority, "1st Priority"},
      {0, 3, 17, {255, 100, 0, 220}, kNPgithubTable2ndPriority, "2nd Priority"},
      {1, 0, 4, {255, 255, 0, 220}, kNPgithubTable2ndPriority, "2nd Priority"},
      {1, 1, 9, {0, 153, 0, 1}, kNPgithubTableHelpWanted, "record: 2"},
      {1, 2, 5, {152, 0, 255, 0}, kNPgithubTableQuestion, "record: 2"},
      {1, 3, -1, {18, 51, 51, 100}, kNPgithubTableWontfix, "record: 2"},
      {2, 1, -1, {255, 0, 0, 220}, kNPgithubTableBug, "bug"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(std::to_string(e.issue) + "/" + std::to_string(e.label));
    NPnode* hub = root(e.issue)->children[2];
    // Stops before the child is read if the hub has too few pins.
    ASSERT_GT(hub->childCount, e.label);
    NPnode* pin = hub->children[e.label];
    EXPECT_EQ(pin->color_index, e.colorIndex < 0 ? plain->color_index : e.colorIndex);
    EXPECT_EQ(pin->color.r, e.color.r);
    EXPECT_EQ(pin->color.g, e.color.g);
    EXPECT_EQ(pin->color.b, e.color.b);
    EXPECT_EQ(pin->color.a, e.color.a);
    EXPECT_EQ(pin->table_id, e.tableId);
    // The issues are numbered from 1 in list order, so position 0 has record id 1.
    EXPECT_EQ(pin->record_id, e.issue + 1);
    EXPECT_EQ(tagOf(pin), e.tag);
  }
  // a name outside the table (names are case-sensitive) leaves the pin as it was made
  NPnode* capital = root(2)->children[2]->children[0];
  EXPECT_EQ(capital->record_id, 0);
  EXPECT_EQ(capital->table_id, 0);
  EXPECT_EQ(capital->color.r, plain->color.r);
  EXPECT_EQ(capital->color.a, plain->color.a);
  EXPECT_EQ(tagOf(capital), "id: " + std::to_string(capital->id));
}

TEST_F(GithubTree, EveryIssueAddsItsRecordTagsOnce) {
  std::vector<NPtestIssue> all(2);
  all[0].number = 40;
  all[0].title = "Seven tags";
  all[1].number = 41;
  all[1].assignee = "bob";
  // Taken before the build so that tags already in the record don't count.
  int before = npTestRecordCount(data_);
  build(all);
  // An issue without an assignee adds seven tags: creation date, title, opener and four label
  // names. The assignee adds the eighth, so the two issues add 15. Neither issue has labels here,
  // so the label tags don't depend on them.
  EXPECT_EQ(npTestRecordCount(data_) - before, 7 + 8);

  struct Expected {
    int number, tableId;
    const char* title;
  } table[] = {
      {40, kNPgithubTableCreated, "Creation Date : 2016-03-04T12:34:56Z"},
      {40, kNPgithubTableTitle, "Seven tags"},
      {40, kNPgithubTableOpenedBy, "Opened By : opener"},
      {40, kNPgithubTableBug, "bug"},
      {40, kNPgithubTableEnhancement, "enhancement"},
      {40, kNPgithubTable1stPriority, "1st Priority"},
      {40, kNPgithubTable2ndPriority, "2nd Priority"},
      {41, kNPgithubTableAssignedTo, "Assigned To : bob"},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.title);
    // The count proves that the tag is there exactly once; the lookup after it then checks the
    // text.
    EXPECT_EQ(npTestRecordTags(data_, e.number, e.tableId), 1);
    NPrecordTag* tag = npFindRecordTag(e.number, e.tableId, data_);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->title, e.title);
    // The stored size includes the terminator, so "bug" has size 4.
    EXPECT_EQ(tag->titleSize, (int)strlen(e.title) + 1);
    EXPECT_EQ(tag->description[0], '\0');
  }
  // Issue 40 has no assignee, so no such tag may be stored for it.
  EXPECT_EQ(npTestRecordTags(data_, 40, kNPgithubTableAssignedTo), 0);
}

}  // namespace
