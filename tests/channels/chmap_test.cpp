// Channel maps, the property name table, subscriptions and channel stepping.
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "ch_util.h"
#include "support/full_disk.h"

namespace {

// Every list keeps its invariants: entries below count, clear slots after it, next = address + count.
void npTestExpectListSound(const NPchPropList& list, const char* name) {
  // The ASSERT ends only this helper, and it does so before a negative count can be used as an
  // index in the lines below.
  ASSERT_GE(list.count, 0) << name;
  EXPECT_EQ(list.next, &list.address[list.count]) << name;
  for (int i = 0; i < list.count; i++) EXPECT_NE(list.address[i], nullptr) << name << " " << i;
  // Looks at no more than 64 slots past the count and stops at the end of the array. With a count
  // of 3 it checks slots 3 to 66, so a removal that leaves a stale address or track offset behind
  // the last entry shows up here.
  for (int i = list.count; i < list.count + 64 && i < kNPchPropMax; i++) {
    EXPECT_EQ(list.address[i], nullptr) << name << " " << i;
    EXPECT_EQ(list.trackOffset[i], 0) << name << " " << i;
  }
}

// One expected mapping: the name as a channel map row spells it, a getter for the address of the
// node field it must reach, and the kind of list the entry must land in.
struct PropertyCase {
  const char* name;
  void* (*field)(NPnode*);
  int list;
};

// A lambda without captures converts to a plain function pointer, which lets the table below be a
// constant array. The cast drops the field's type, so the list kind beside it is what tells a test
// how to read the value back.
#define NP_AT(expr) [](NPnode* n) -> void* { return (void*)&(n->expr); }

// The spelling of a name need not follow the field: interval reaches samples, lineWidth reaches
// line_width and pointSize reaches point_size. The tests use a row's position as its track offset
// or to work out its value, so a new property needs a row here and the count check in the next
// test keeps the two in step.
const PropertyCase kPropertyCases[] = {
    {"translate_x", NP_AT(translate.x), kNPchListFloat},
    {"translate_y", NP_AT(translate.y), kNPchListFloat},
    {"translate_z", NP_AT(translate.z), kNPchListFloat},
    {"rotate_x", NP_AT(rotate.x), kNPchListFloat},
    {"rotate_y", NP_AT(rotate.y), kNPchListFloat},
    {"rotate_z", NP_AT(rotate.z), kNPchListFloat},
    {"scale_x", NP_AT(scale.x), kNPchListFloat},
    {"scale_y", NP_AT(scale.y), kNPchListFloat},
    {"scale_z", NP_AT(scale.z), kNPchListFloat},
    {"geometry", NP_AT(geometry), kNPchListInt},
    {"ratio", NP_AT(ratio), kNPchListFloat},
    {"topo", NP_AT(topo), kNPchListInt},
    {"facet", NP_AT(facet), kNPchListInt},
    {"color_index", NP_AT(color_index), kNPchListInt},
    {"color_r", NP_AT(color.r), kNPchListUbyte},
    {"color_g", NP_AT(color.g), kNPchListUbyte},
    {"color_b", NP_AT(color.b), kNPchListUbyte},
    {"color_a", NP_AT(color.a), kNPchListUbyte},
    {"color_shift", NP_AT(color_shift), kNPchListFloat},
    {"texture_id", NP_AT(texture_id), kNPchListInt},
    {"hide", NP_AT(hide), kNPchListUbyte},
    {"tag_mode", NP_AT(tag_mode), kNPchListInt},
    {"tag_offset_x", NP_AT(tag_offset.x), kNPchListFloat},
    {"tag_offset_y", NP_AT(tag_offset.y), kNPchListFloat},
    {"tag_offset_z", NP_AT(tag_offset.z), kNPchListFloat},
    {"translate_rate_x", NP_AT(translate_rate.x), kNPchListFloat},
    {"translate_rate_y", NP_AT(translate_rate.y), kNPchListFloat},
    {"translate_rate_z", NP_AT(translate_rate.z), kNPchListFloat},
    {"rotate_rate_x", NP_AT(rotate_rate.x), kNPchListFloat},
    {"rotate_rate_y", NP_AT(rotate_rate.y), kNPchListFloat},
    {"rotate_rate_z", NP_AT(rotate_rate.z), kNPchListFloat},
    {"scale_rate_x", NP_AT(scale_rate.x), kNPchListFloat},
    {"scale_rate_y", NP_AT(scale_rate.y), kNPchListFloat},
    {"scale_rate_z", NP_AT(scale_rate.z), kNPchListFloat},
    {"selected", NP_AT(selected), kNPchListInt},
    {"shader", NP_AT(shader), kNPchListInt},
    {"average", NP_AT(average), kNPchListInt},
    {"interval", NP_AT(samples), kNPchListInt},
    {"lineWidth", NP_AT(line_width), kNPchListFloat},
    {"pointSize", NP_AT(point_size), kNPchListFloat},
};

#undef NP_AT

// Any kind other than float or ubyte gives the int list.
NPchPropList* npTestList(NPch* ch, int list) {
  return list == kNPchListFloat ? &ch->floatList
         : list == kNPchListUbyte ? &ch->ubyteList
                                  : &ch->intList;
}

TEST_F(ChTest, EachOfTheFortyNamesMapsToItsField) {
  // The loops index the table up to kNPchPropertyCount, so a table of another length has to stop
  // the test before it reads past the end.
  ASSERT_EQ(sizeof kPropertyCases / sizeof kPropertyCases[0], (size_t)kNPchPropertyCount);
  NPnode* node = pin(3);
  std::set<std::string> names;
  for (int i = 0; i < kNPchPropertyCount; i++) {
    const PropertyCase& c = kPropertyCases[i];
    names.insert(c.name);
    NPchPropList* list = npTestList(ch_, c.list);
    int before = list->count;
    // The sum over all three lists catches a name that adds a second entry to a list it does not
    // belong to, which the count of the expected list alone would miss.
    int lengths = ch_->floatList.count + ch_->ubyteList.count + ch_->intList.count;
    // The loop index serves as the track offset, so each entry carries a different one and a
    // mixed-up offset is noticed.
    npChMapProperty(i, node, c.name, data_);
    ASSERT_EQ(list->count, before + 1) << c.name;
    EXPECT_EQ(list->address[before], c.field(node)) << c.name;
    EXPECT_EQ(list->trackOffset[before], i) << c.name;
    EXPECT_EQ(ch_->floatList.count + ch_->ubyteList.count + ch_->intList.count, lengths + 1)
        << c.name << " lands in one list only";
  }
  // The set drops repeats, so a full-sized set proves that no name stands in the table twice.
  EXPECT_EQ(names.size(), (size_t)kNPchPropertyCount);
  npTestExpectListSound(ch_->floatList, "float");
  npTestExpectListSound(ch_->ubyteList, "ubyte");
  npTestExpectListSound(ch_->intList, "int");
}

// Walks the path from map row to node field by hand, with no track file and no loading thread: map
// rows, a track set with one stored row, a subscription, then one call that applies the values.
TEST_F(ChTest, PlaybackWritesEachNamedField) {
  // one column per property, each holding a value its field can carry
  NPnode* node = pin(1);
  std::string header = "track_id";
  std::string row = "0";
  for (int i = 0; i < kNPchPropertyCount; i++) {
    header += std::string(",") + kPropertyCases[i].name;
    // Property i sits in column i + 1 with the value i + 2. That gives translate_x the value 2 in
    // column 1 and pointSize the value 41 in column 40. All values differ and all fit an unsigned
    // char, so a swapped column shows for every type.
    row += "," + std::to_string(i + 2);
    addRow(1, i + 1, kPropertyCases[i].name);
  }
  // One column more than there are properties, because column 0 is track_id.
  NPchTrackSet* set = CreateTracks(kNPchPropertyCount + 1, data_);
  ASSERT_NE(set, nullptr);
  std::string line = row + ",";
  char* fields[kNPchFieldMax + 1];
  // The splitter takes a writable buffer, so the line is copied and given its own terminator.
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  npChSplitLine(text.data(), (int)line.size(), fields);
  // The values go into row 7, the same row that channelReadIndex is set to below; with another
  // index the playback would read a row that this test never filled.
  ASSERT_TRUE(npChStoreRow(set->count, 7, set->floatTracks, set->ubyteTracks, set->intTracks,
                           fields));
  ch_->tracks.store(set);
  npChSubscribeNode(node, data_);
  ch_->channelReadIndex.store(7);
  // No npUpdateCh runs in this test, so the mark for a new sample is set by hand before the values
  // are applied.
  ch_->newSample = 1;
  npChApplyValues(data_);
  for (int i = 0; i < kNPchPropertyCount; i++) {
    const PropertyCase& c = kPropertyCases[i];
    void* at = c.field(node);
    // Reads each field through the type of its list, since a float read as an int, or a single
    // byte read as an int, would give a different number.
    double got = c.list == kNPchListFloat   ? *(float*)at
                 : c.list == kNPchListUbyte ? *(unsigned char*)at
                                            : *(int*)at;
    EXPECT_EQ(got, i + 2) << c.name;
  }
}

TEST_F(ChTest, UnknownNamesMapNothing) {
  NPnode* node = pin(1);
  // Near misses: a capital letter, the names of the node's own fields where the map uses another
  // spelling, and the bare start of color_r. A name has to match exactly and in full.
  for (const char* name : {"Translate_x", "line_width", "point_size", "samples", "color", ""}) {
    // Clears the output so that the message found below belongs to this name and not to an earlier
    // one.
    out_->clear();
    npChMapProperty(0, node, name, data_);
    EXPECT_NE(out_->text().find(std::string("unknown property '") + name + "'\n"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(ch_->floatList.count + ch_->ubyteList.count + ch_->intList.count, 0);
}

TEST_F(ChTest, MappingLinesPrintAddressesWithP) {
  NPnode* node = pin(1);
  npChMapProperty(4, node, "hide", data_);
  char expect[128];
  // The expected line is formatted with the same %p, because the text of a printed pointer depends
  // on the C library.
  snprintf(expect, sizeof expect, "mapping uchar trackOffset 4 to memory address %p\n",
           (void*)&node->hide);
  std::string text = out_->text();
  EXPECT_NE(text.find("Map trackOffset 4 to property hide\n"), std::string::npos) << text;
  EXPECT_NE(text.find(expect), std::string::npos) << text;
}

TEST_F(ChTest, FullListIgnoresTheNextEntrySilently) {
  NPnode* node = pin(1);
  NPchPropList* list = &ch_->intList;
  // Fills the list directly instead of through subscriptions. All slots hold samples, so an entry
  // for topo written over the last one would be seen.
  for (int i = 0; i < kNPchPropMax; i++) {
    list->address[i] = &node->samples;
    list->trackOffset[i] = 1;
  }
  list->count = kNPchPropMax;
  // Forms the address just past the end from the last element, without indexing the array beyond
  // its size.
  list->next = &list->address[kNPchPropMax - 1] + 1;
  out_->clear();
  npChAddIntMapping(2, &node->topo, data_);
  EXPECT_EQ(list->count, kNPchPropMax);
  EXPECT_EQ(list->address[kNPchPropMax - 1], &node->samples);
  EXPECT_EQ(out_->text(), "");
}

TEST_F(ChTest, SubscribeOnlyNodesWithAChannel) {
  addRow(2, 1, "translate_x");
  addRow(2, 3, "hide");
  addRow(2, 4, "interval");
  addRow(5, 2, "rotate_y");
  NPnode* none = pin(0);
  // Remembers the time before subscribing, because a node on channel 0 must leave both the lists
  // and the playback clock alone.
  long long idle = ch_->nextTime;
  npChSubscribeNode(none, data_);
  EXPECT_EQ(ch_->nextTime, idle) << "channel 0 does not touch the clock";
  EXPECT_EQ(ch_->floatList.count + ch_->ubyteList.count + ch_->intList.count, 0);

  NPnode* unmapped = pin(7);
  // Moves the test clock on by 5 ms, so a nextTime taken at the earlier reading no longer equals
  // npChClock(). The restart happens even though channel 7 has no map rows.
  npTestNowMs() += 5;
  npChSubscribeNode(unmapped, data_);
  EXPECT_EQ(ch_->nextTime, npChClock()) << "a subscription restarts the clock";
  EXPECT_EQ(ch_->floatList.count + ch_->ubyteList.count + ch_->intList.count, 0);

  // Channel 2 has three rows, one for each kind of list, while the row of channel 5 must not be
  // picked up. The track number of a row becomes the track offset of its entry.
  NPnode* two = pin(2);
  npChSubscribeNode(two, data_);
  ASSERT_EQ(ch_->floatList.count, 1);
  EXPECT_EQ(ch_->floatList.address[0], &two->translate.x);
  EXPECT_EQ(ch_->floatList.trackOffset[0], 1);
  ASSERT_EQ(ch_->ubyteList.count, 1);
  EXPECT_EQ(ch_->ubyteList.address[0], &two->hide);
  ASSERT_EQ(ch_->intList.count, 1);
  EXPECT_EQ(ch_->intList.address[0], &two->samples);
  EXPECT_EQ(ch_->intList.trackOffset[0], 4);

  npChSubscribeNode(two, data_);  // removes nothing: a second set of entries
  EXPECT_EQ(ch_->floatList.count, 2);
  EXPECT_EQ(ch_->ubyteList.count, 2);
  EXPECT_EQ(ch_->intList.count, 2);
  npTestExpectListSound(ch_->floatList, "float");
}

TEST_F(ChTest, UnsubscribeRemovesOneNodeAndKeepsTheOthers) {
  addRow(1, 1, "translate_x");
  addRow(1, 2, "translate_y");
  addRow(1, 3, "rotate_z");
  NPnode* a = pin(1);
  NPnode* b = pin(1);
  NPnode* c = pin(1);
  npChSubscribeNode(a, data_);
  npChSubscribeNode(b, data_);
  npChSubscribeNode(c, data_);
  npChSubscribeNode(b, data_);
  // Four subscriptions of three rows each make 12 entries. Node b was subscribed twice and owns
  // six of them, scattered between those of a and c.
  ASSERT_EQ(ch_->floatList.count, 12);

  // One call has to remove both sets of b's entries, so that no repeat subscription survives.
  npChUnsubscribeNode(&ch_->floatList, b);
  ASSERT_EQ(ch_->floatList.count, 6);
  npTestExpectListSound(ch_->floatList, "float");
  // Compares as multisets because the order of the remaining entries is not part of what is
  // promised here; a lost or doubled entry still shows.
  std::multiset<void*> left(ch_->floatList.address, ch_->floatList.address + 6);
  std::multiset<void*> expect = {&a->translate.x, &a->translate.y, &a->rotate.z,
                                 &c->translate.x, &c->translate.y, &c->rotate.z};
  EXPECT_EQ(left, expect);
  // each entry keeps its own track
  for (int i = 0; i < 6; i++) {
    void* at = ch_->floatList.address[i];
    int track = ch_->floatList.trackOffset[i];
    // Addresses and track offsets are parallel arrays, so a removal that moves an address has to
    // move its offset too. Otherwise translate.x would start playing the track of another
    // property.
    if (at == &a->translate.x || at == &c->translate.x) {
      EXPECT_EQ(track, 1);
    }
    if (at == &a->rotate.z || at == &c->rotate.z) {
      EXPECT_EQ(track, 3);
    }
  }
}

TEST_F(ChTest, DeletingANodeDropsItsEntries) {
  addRow(1, 1, "translate_x");
  addRow(1, 2, "color_r");
  addRow(1, 3, "geometry");
  NPnode* keep = pin(1);
  NPnode* gone = pin(1);
  // The child gets its own entries, to check that deleting the parent also clears the lists of the
  // nodes below it.
  NPnode* child = npNodeNew(kNodePin, gone, data_);
  ASSERT_NE(child, nullptr);
  child->ch_input_id = 1;
  for (NPnode* n : {keep, gone, child}) npChSubscribeNode(n, data_);
  // Each list falls from three entries to one. Playback writes through the stored addresses, so an
  // entry left behind would keep writing to a node that has been deleted.
  npNodeDelete(gone, data_);
  for (NPchPropList* list : {&ch_->floatList, &ch_->ubyteList, &ch_->intList}) {
    ASSERT_EQ(list->count, 1);
    npTestExpectListSound(*list, "list");
  }
  EXPECT_EQ(ch_->floatList.address[0], &keep->translate.x);
  EXPECT_EQ(ch_->ubyteList.address[0], &keep->color.r);
  EXPECT_EQ(ch_->intList.address[0], &keep->geometry);
}

TEST_F(ChTest, ChannelBeforeAndAfter) {
  EXPECT_EQ(npChGetChannelBefore(ch_, 0), 0) << "empty map";
  EXPECT_EQ(npChGetChannelAfter(ch_, 0), 0) << "empty map";
  // The rows are out of order and channel 5 appears twice, so the search has to go by value and
  // not by position in the map.
  addRow(5, 0, "translate_x");
  addRow(2, 0, "translate_x");
  addRow(9, 0, "translate_x");
  addRow(5, 1, "translate_y");
  // Stepping goes round the cycle 0, 2, 5, 9 and back to 0, where 0 stands for no channel. Before
  // 0 comes the highest, 9, and after 9 comes 0. A start that is not in the map goes to its
  // nearest neighbour on that side: 7 gives 5 and 9, and 100 gives 9 and 0.
  const struct {
    int from, before, after;
  } cases[] = {{5, 2, 9}, {2, 0, 5}, {0, 9, 2}, {9, 5, 0}, {7, 5, 9}, {100, 9, 0}, {1, 0, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(npChGetChannelBefore(ch_, c.from), c.before) << c.from;
    EXPECT_EQ(npChGetChannelAfter(ch_, c.from), c.after) << c.from;
  }
}

TEST_F(ChTest, MapRowsReadFieldsOneToThree) {
  // Field 0, the row's id, and fields after the attribute are printed as tokens but not stored.
  // The number fields accept a leading blank or a plus sign, so " 4" gives 4 and "+6" gives 6.
  char id[] = "17", channel[] = " 4", track[] = "+6", attribute[] = "scale_z", rest[] = "x";
  char* fields[] = {id, channel, track, attribute, rest, nullptr};
  npChMapAddRow(fields, data_);
  ASSERT_EQ(ch_->chMapCount, 1);
  EXPECT_EQ(ch_->chMap[0].channel_id, 4);
  EXPECT_EQ(ch_->chMap[0].track_id, 6);
  EXPECT_STREQ(ch_->chMap[0].attribute, "scale_z");
  std::string text = out_->text();
  EXPECT_NE(text.find("token 17\ntoken  4\ntoken +6\ntoken scale_z\ntoken x\n"), std::string::npos);
  EXPECT_NE(text.find("Mapped track offset 6 to attribute scale_z\n"), std::string::npos);
}

TEST_F(ChTest, ShortMapRowsAreSkipped) {
  char a[] = "1", b[] = "2", c[] = "3";
  // A row needs at least four fields, since the attribute is the fourth. With three there is a
  // channel and a track but nothing to map them to.
  char* three[] = {a, b, c, nullptr};
  char* one[] = {a, nullptr};
  npChMapAddRow(three, data_);
  npChMapAddRow(one, data_);
  EXPECT_EQ(ch_->chMapCount, 0);
  EXPECT_NE(out_->text().find("channel map row of 3 fields skipped"), std::string::npos);
}

TEST_F(ChTest, FullMapDropsTheNextRowSilently) {
  // Sets the count to the limit without filling the rows, which is enough to make the next add
  // find the map full.
  ch_->chMapCount = kNPchMapMax;
  out_->clear();
  addRow(1, 1, "translate_x");
  EXPECT_EQ(ch_->chMapCount, kNPchMapMax);
  // Checks for the absence of an error or warning instead of empty output, because adding a row
  // may still print its tokens.
  EXPECT_EQ(out_->text().find("err"), std::string::npos);
  EXPECT_EQ(out_->text().find("warn"), std::string::npos);
}

// The seven columns that npLoadChMap accepts and npSaveChMap writes, so a change to the file
// format has to change this line as well.
const char kHeader[] = "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n";

TEST_F(ChTest, MapFileLoads) {
  // The rows vary in form: plain, quoted with a CRLF ending, blank, four fields, three fields, and
  // plain again. The blank line and the row of three fields add nothing, which leaves four
  // entries.
  std::string file = writeFile("map.csv", std::string(kHeader) +
                                              "1,1,2,translate_x,0,0,1\n"
                                              "\"2\",\"3\",\"0\",\"hide\",0,0,2\r\n"
                                              "\n"
                                              "3,3,1,translate_x\n"
                                              "4,1,1\n"
                                              "5,8,9,rotate_z,0,0,5\n");
  npLoadChMap(file.c_str(), data_);
  ASSERT_EQ(ch_->chMapCount, 4);
  EXPECT_EQ(ch_->chMap[0].channel_id, 1);
  EXPECT_EQ(ch_->chMap[0].track_id, 2);
  EXPECT_STREQ(ch_->chMap[0].attribute, "translate_x");
  EXPECT_STREQ(ch_->chMap[1].attribute, "hide");
  EXPECT_EQ(ch_->chMap[1].channel_id, 3);
  // four fields and no spare character: the attribute loses its last letter and maps nothing
  EXPECT_STREQ(ch_->chMap[2].attribute, "translate_");
  EXPECT_EQ(ch_->chMap[3].channel_id, 8);
  EXPECT_EQ(ch_->source.mapFile, nullptr);
  EXPECT_NE(out_->text().find("npLoadChMap " + file + "\n"), std::string::npos);

  // Channel 3 has two rows, hide and the shortened translate_, so subscribing adds one ubyte entry
  // and reports the other name as unknown.
  NPnode* node = pin(3);
  npChSubscribeNode(node, data_);
  EXPECT_EQ(ch_->floatList.count, 0);
  EXPECT_EQ(ch_->ubyteList.count, 1);
  EXPECT_NE(out_->text().find("unknown property 'translate_'"), std::string::npos);
}

TEST_F(ChTest, MapFileWithABadHeaderAddsNothing) {
  addRow(1, 1, "translate_x");
  // One header lacks ch_map_table_id, one has an eighth column, and one file holds blank lines
  // only.
  const std::string headers[] = {
      "id,channel_id,track_id,attribute,track_table_id,record_id\n",
      "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id,more\n",
      "\n\n"};
  for (const std::string& header : headers) {
    // a blank file has no header row at all
    std::string rows = header[0] == '\n' ? "" : "1,1,2,translate_x,0,0,1\n";
    std::string file = writeFile("bad.csv", header + rows);
    out_->clear();
    npLoadChMap(file.c_str(), data_);
    // The single row is the one added before the loop; a rejected header must keep the row beneath
    // it from being read.
    EXPECT_EQ(ch_->chMapCount, 1) << header;
    EXPECT_NE(out_->text().find("err 4588 - Invalid QaroChMap file"), std::string::npos) << header;
  }
}

TEST_F(ChTest, MissingMapFileLeavesTheMap) {
  addRow(1, 1, "translate_x");
  npLoadChMap(path("none.csv").c_str(), data_);
  EXPECT_EQ(ch_->chMapCount, 1);
  EXPECT_NE(out_->text().find("warn 7888 - could not open file: "), std::string::npos);
}

TEST_F(ChTest, MapSavedAndLoadedKeepsItsRows) {
  addRow(4, 2, "translate_x");
  addRow(1, 0, "color_g");
  addRow(4, 7, "lineWidth");
  std::string file = path("qarochmap0001.csv");
  npSaveChMap(file.c_str(), data_);
  // Rows are saved in map order, not sorted by channel. The first and last columns both count from
  // 1, and the two table ids are written as 0.
  EXPECT_EQ(npTestReadFile(file), std::string(kHeader) +
                                      "1,4,2,translate_x,0,0,1\n"
                                      "2,1,0,color_g,0,0,2\n"
                                      "3,4,7,lineWidth,0,0,3\n");
  npLoadChMap(file.c_str(), data_);
  // Loading appends to the map instead of replacing it, so three rows in memory and three from the
  // file make six, and row i + 3 must equal row i.
  ASSERT_EQ(ch_->chMapCount, 6);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(ch_->chMap[i + 3].channel_id, ch_->chMap[i].channel_id) << i;
    EXPECT_EQ(ch_->chMap[i + 3].track_id, ch_->chMap[i].track_id) << i;
    EXPECT_STREQ(ch_->chMap[i + 3].attribute, ch_->chMap[i].attribute) << i;
  }
}

TEST_F(ChTest, SaveToAnUnwritablePlaceSaysSo) {
  addRow(4, 2, "translate_x");
  npSaveChMap(path("no/such/folder/map.csv").c_str(), data_);
  EXPECT_NE(out_->text().find("err 4228 - cannot save (No such file or directory): " +
                              path("no/such/folder/map.csv")),
            std::string::npos);
  // On Linux a write to /dev/full fails with "No space left on device", so "Invalid argument"
  // shows that the save turns the target down before writing to it.
  npSaveChMap("/dev/full", data_);
  EXPECT_NE(out_->text().find("err 4228 - cannot save (Invalid argument): /dev/full"),
            std::string::npos);
}

// A disk that fills while the map is written, and one with no room at all: the earlier map stays
// byte for byte and the failure is queued for the window.
TEST_F(ChTest, ASaveOntoAFullDiskKeepsTheEarlierMap) {
  std::string file = path("qarochmap0001.csv");
  addRow(4, 2, "translate_x");
  npSaveChMap(file.c_str(), data_);
  const std::string earlier = npTestReadFile(file);
  ASSERT_EQ(earlier, std::string(kHeader) + "1,4,2,translate_x,0,0,1\n");
  // Makes the new map much longer than the one on disk, so that a save that damaged the old file
  // would be plain to see.
  for (int i = 0; i < 200; i++) addRow(i, i, "color_g");
  data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console's queue
  // Captures file by reference, so after it is pointed at the small disk the same checks read the
  // map there. It empties the queue index and the output at the end, so the second failure cannot
  // pass on the messages of the first.
  auto failed = [&](const std::string& what) {
    EXPECT_EQ(npTestReadFile(file), earlier) << what;
    bool shown = false;
    for (const std::string& line : npTestQueued(data_))
      if (line == "err 4590 - channel map not saved whole") shown = true;
    EXPECT_TRUE(shown) << what << "\n" << out_->text();
    EXPECT_NE(out_->text().find("err 4229 - save failed (No space left on device)"),
              std::string::npos)
        << what;
    data_->io.msg.queIndex = 0;
    out_->clear();
  };
  {
    NPfailingWrites full(100);
    npSaveChMap(file.c_str(), data_);
  }
  failed("a write that fails part way");
  NPsmallDisk disk(32 * 1024);
  // Without a mounted disk the rest is skipped, but the part-way failure above has already been
  // checked.
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  std::string onDisk = disk.file("qarochmap0001.csv");
  // The earlier map has to be written before the disk is filled, or there would be nothing to
  // preserve.
  npTestWriteFile(onDisk, earlier);
  disk.fill();
  file = onDisk;
  npSaveChMap(file.c_str(), data_);
  failed("a full tmpfs");
  EXPECT_EQ(npTestFolderFiles(disk.path()).size(), 1u) << "no temporary file is left";
}

TEST_F(ChTest, FilePath) {
  char buffer[64];
  EXPECT_TRUE(npChFilePath(buffer, sizeof buffer, "/a/b/", "qaroch", "0001"));
  EXPECT_STREQ(buffer, "/a/b/qaroch0001.csv");
  // The full path has 19 characters and needs 20 bytes with its terminator. A buffer that is too
  // small comes back empty, so a cut-off path cannot be opened by mistake.
  char small[10];
  EXPECT_FALSE(npChFilePath(small, sizeof small, "/a/b/", "qaroch", "0001"));
  EXPECT_STREQ(small, "");
}

TEST_F(ChTest, SubscribeAllRebuildsTheListsFromTheTree) {
  addRow(1, 1, "translate_x");
  addRow(2, 1, "scale_y");
  NPnode* a = pin(1);
  NPnode* b = npNodeNew(kNodePin, a, data_);
  ASSERT_NE(b, nullptr);
  b->ch_input_id = 2;
  pin(0);
  // Subscribing a twice gives two entries, the same number the rebuild must give. Only the
  // addresses checked below tell a rebuilt list from an untouched one.
  npChSubscribeNode(a, data_);
  npChSubscribeNode(a, data_);
  ASSERT_EQ(ch_->floatList.count, 2);
  npChSubscribeAll(data_);
  ASSERT_EQ(ch_->floatList.count, 2);
  // children before their parent
  EXPECT_EQ(ch_->floatList.address[0], &b->scale.y);
  EXPECT_EQ(ch_->floatList.address[1], &a->translate.x);
  npTestExpectListSound(ch_->floatList, "float");
}

TEST_F(ChTest, SubscribeAllFromALoadThreadRunsOnTheNextFrame) {
  addRow(1, 1, "translate_x");
  NPnode* a = pin(1);
  // The thread is joined before the lists are read, so the checks do not race with it; all it may
  // leave behind is the request flag.
  std::thread loader([this] { npChSubscribeAll(data_); });
  loader.join();
  EXPECT_EQ(ch_->floatList.count, 0) << "nothing touched off the main thread";
  EXPECT_EQ(ch_->subscribeAllRequest.load(), 1);
  frame(1);
  ASSERT_EQ(ch_->floatList.count, 1);
  EXPECT_EQ(ch_->floatList.address[0], &a->translate.x);
  EXPECT_EQ(ch_->subscribeAllRequest.load(), 0);
  frame(1);
  EXPECT_EQ(ch_->floatList.count, 1) << "the request runs once";
}

TEST_F(ChTest, LoadChSetReadsBothFilesOfTheNumberAndSubscribes) {
  // Column 1 holds ten times the row number, so the value in the node tells which row was played:
  // 60 can only come from row 6.
  writeFile("qaroch0001.csv", npTestTrackText(2, 10, [](int r, int c) { return c ? r * 10 : r; }));
  writeFile("qarochmap0001.csv", std::string(kHeader) + "1,6,1,translate_z,0,0,1\n");
  NPnode* node = pin(6);
  npLoadChSet(data_);
  ASSERT_TRUE(waitLoaderEnd());
  std::string text = out_->text();
  EXPECT_NE(text.find("0001\n"), std::string::npos);
  EXPECT_NE(text.find("..track loading thread has started"), std::string::npos);
  EXPECT_NE(text.find("npLoadChMap " + path("qarochmap0001.csv")), std::string::npos);
  // The count includes the track_id column.
  EXPECT_EQ(npChTrackCount(ch_), 2);
  ASSERT_EQ(ch_->floatList.count, 1);
  EXPECT_EQ(ch_->floatList.address[0], &node->translate.z);
  frame(1);
  // 65535 mod 10 = 5: the sixth row
  EXPECT_FLOAT_EQ(node->translate.z, 60.0f);
}

TEST_F(ChTest, LoadChSetWithoutFilesReportsEach) {
  npLoadChSet(data_);
  std::string text = out_->text();
  EXPECT_NE(text.find("could not open file: " + path("qaroch0001.csv")), std::string::npos);
  EXPECT_NE(text.find("could not open file: " + path("qarochmap0001.csv")), std::string::npos);
  // With no track file to play, the source mode is kNPtrackSourceOSC and no loading thread stays
  // active.
  EXPECT_EQ(ch_->source.sourceMode.load(), kNPtrackSourceOSC);
  EXPECT_FALSE(gChLoadThreadActive.load());
}

}  // namespace
