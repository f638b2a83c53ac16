// The globals and OSC maps: their built rows, the three lookups and the value texts.
#include <cmath>
#include <cstring>
#include <string>

#include "files/map_item.h"
#include "tests/files/maps_util.h"

namespace {

// Builds only the maps over a fresh record, without a full start, so no globals file is read or
// written and the settings keep the record's own values. What the build printed is kept in built_,
// because it happens before a test body can capture it.
class MapItems : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = npTestRecordIn(dir_.path());
    // This capture ends with SetUp, so each test can open its own.
    NPoutputCapture capture;
    npInitMapItems(data_);
    built_ = capture.text();
  }
  NPtempDir dir_;
  NPdata* data_ = nullptr;
  std::string built_;
};

TEST_F(MapItems, BuildingCountsTheTablesAndCopiesEveryRow) {
  EXPECT_NE(built_.find("table map count: 9\n"), std::string::npos) << built_;
  EXPECT_NE(built_.find("globals map rows: 21\n"), std::string::npos);
  EXPECT_NE(built_.find("osc map rows: 25\n"), std::string::npos);
  NPmap* map = &data_->map;
  // The counts are asserted before the rows are touched, since the loops below index the arrays by
  // them.
  ASSERT_EQ(map->globalsMapCount, 21);
  ASSERT_EQ(map->oscMapCount, 25);
  EXPECT_EQ(map->typeMapCount, 9);

  // the count row closes the globals map, points at the count and is the only one with
  // permissions
  NPmapItem* last = &map->globalsMap[21];
  EXPECT_STREQ(last->elementA, "item_count");
  // The row points at the live count, so its value text follows the count and needs no copy.
  EXPECT_EQ(last->mapRef, &map->globalsMapCount);
  for (int i = 0; i <= 21; i++) {
    NPmapItem* item = &map->globalsMap[i];
    EXPECT_EQ(item->permissions, i == 21 ? 1 : 0) << i;
    EXPECT_EQ(item->itemA, i == 0 ? 0 : 1) << i;
    EXPECT_STREQ(item->mapPathB, "") << i;
    EXPECT_STREQ(item->elementB, "") << i;
    EXPECT_STREQ(item->typeTagB, "") << i;
    ASSERT_NE(item->name, nullptr);
    EXPECT_STREQ(item->name, "");
    EXPECT_STREQ(item->desc, "");
    EXPECT_STREQ(item->value, "");
  }
  EXPECT_EQ(map->globalsMap[0].mapRef, nullptr);
  for (int i = 0; i < 25; i++) EXPECT_STREQ(map->oscMap[i].mapPathB, "osc") << i;
}

// The recorded size is what bounds reads and writes through an item. It is 4 bytes for each
// number, so four floats give 16 and a pair of ints 8, and for a text it is the whole buffer with
// room for the terminator.
TEST_F(MapItems, EachItemKnowsTheSizeOfItsSetting) {
  struct Case {
    const char* element;
    const void* ref;
    int size;
    int valueType;
    const char* tag;
  } cases[] = {
      {"alpha_mode", &data_->io.gl.alpha_mode, 4, 28, "i"},
      {"background_rgba", data_->io.background_rgba, 16, 46, "ffff"},
      {"window_size_xy", &data_->io.gl.window_size_xy, 8, 36, "ii"},
      {"position_xy", &data_->io.gl.position_xy, 8, 36, "ii"},
      {"hud_level", &data_->io.gl.overlay.console.level, 4, 28, "i"},
      {"tool", &data_->io.mouse.tool, 4, 28, "i"},
      {"tx_ip", data_->io.osc.items[0].tx_ip, kNPoscIpMax, 47, "s"},
      {"rx_port", &data_->io.osc.items[0].rx_port, 4, 28, "i"},
      {"url", data_->io.browserUrl, kNPurlMax, 47, "s"},
      {"repo", data_->io.githubRepo, kNPurlMax, 47, "s"},
      {"increase_x", &data_->ctrl.cmdValue, 4, 1, "i"},
      {"back_color_b", &data_->io.background_rgba[2], 4, 27, "f"},
      {"browser_url", data_->io.browserUrl, kNPurlMax, 47, "s"},
  };
  for (const Case& c : cases) {
    NPmapItem* item = npMapElementToItem(c.element, data_);
    ASSERT_NE(item, nullptr) << c.element;
    EXPECT_EQ(item->mapRef, c.ref) << c.element;
    // The pointer lookup must agree with the item lookup. Two elements may share storage:
    // back_color_b is the third float of background_rgba, and url and browser_url are the same
    // text.
    EXPECT_EQ(npMapElementToPtr(c.element, data_), c.ref) << c.element;
    EXPECT_EQ(item->mapRefSize, c.size) << c.element;
    EXPECT_EQ(item->valueType, c.valueType) << c.element;
    EXPECT_STREQ(item->typeTagA, c.tag) << c.element;
  }
}

TEST_F(MapItems, ElementLookupSkipsTheNullAndCountRows) {
  // The row exists in the map, but the lookup hides it, so an item_count row in a file cannot
  // overwrite the program's own count.
  EXPECT_EQ(npMapElementToPtr("item_count", data_), nullptr);
  EXPECT_EQ(npMapElementToPtr("null", data_), nullptr);  // OSC item 0 matches, with no setting
  EXPECT_EQ(npMapElementToPtr("no_such_element", data_), nullptr);
  NPoutputCapture out;
  EXPECT_EQ(npMapElementToPtr(nullptr, data_), nullptr);
  EXPECT_EQ(out.text(), " err 4426 - npMapElementToPtr str is NULL\n");
  // names are equal over their first 261 characters
  std::string longName = "alpha_mode" + std::string(300, 'x');
  // The name differs from alpha_mode at its eleventh character, well within the compared length,
  // so a name that merely starts with a known one is not a match.
  EXPECT_EQ(npMapElementToPtr(longName.c_str(), data_), nullptr);
}

// Addresses are looked up one by one from the start of the OSC map, and several addresses may
// share an elementID, so the push buttons are told apart by itemA.
TEST_F(MapItems, OscAddressesFindTheirItems) {
  struct Case {
    const char* address;
    int index;  // in the OSC map
    int code;   // itemA
    int elementID;
  } cases[] = {
      {"/2/push7", 7, 4344, 4349},  {"/2/push1", 1, 4254, 4349}, {"/2/push16", 16, 4245, 4349},
      {"/3/xy", 20, 1, 143},        {"/1/fader4", 24, 1, 147},   {"/np/io/browser_url", 19, 1, 165},
      {"/mrmr/textinput/7", 18, 1, 165},
  };
  for (const Case& c : cases) {
    NPoutputCapture out;
    NPmapItem* item = npMapOscAddressToItem(c.address, data_);
    ASSERT_EQ(item, &data_->map.oscMap[c.index]) << c.address;
    EXPECT_EQ(item->itemA, c.code) << c.address;
    // The search begins at item 0 and stops at the match, so /2/push7 at index 7 prints 8 lines.
    EXPECT_EQ(item->elementID, c.elementID) << c.address;
    // every item looked at is printed, up to the one found
    EXPECT_EQ(npTestCount(out.text(), "OSC elementB: "), c.index + 1) << c.address;
  }
  EXPECT_EQ(data_->map.oscMap[19].itemB, 1);
  EXPECT_EQ(data_->map.oscMap[7].mapRef, &data_->ctrl.cmdValue);

  NPoutputCapture out;
  // An address that matches nothing returns null after the search and is printed, so the unknown
  // address can be seen in the output.
  EXPECT_EQ(npMapOscAddressToItem("/2/push99", data_), nullptr);
  EXPECT_NE(out.text().find("OSC Address: /2/push99\n"), std::string::npos);
  out.clear();
  EXPECT_EQ(npMapOscAddressToItem("", data_), nullptr);  // the globals rows' empty addresses
  EXPECT_EQ(npMapOscAddressToItem(nullptr, data_), nullptr);
  EXPECT_NE(out.text().find("err 4430 - npMapElementToPtr str is NULL\n"), std::string::npos);
}

TEST_F(MapItems, MapTypeNames) {
  const struct {
    int type;
    const char* name;
  } known[] = {{0, "null"},     {35, "globals"}, {36, "node"}, {37, "tag"}, {38, "channel"},
               {39, "track"},   {40, "gl"},      {41, "csv"},  {42, "json"}};
  for (const auto& k : known) EXPECT_STREQ(npMapTypeName(k.type, data_), k.name) << k.type;
  // Types 43, 45 and 46 can come from a table header, as the next test shows, yet have no name
  // here. Callers therefore have to expect null even for a type that was recognised.
  for (int type : {43, 45, 46, 50, -1, 1000}) {
    NPoutputCapture out;
    EXPECT_EQ(npMapTypeName(type, data_), nullptr) << type;
    EXPECT_NE(out.text().find(" err 4427 - unknown mapType"), std::string::npos) << type;
  }
}

// The word between np_ and _id picks the type, and what follows the first field is ignored. An
// empty word gives 1, while a text without the np_ start, such as globals_id, gives 0.
TEST_F(MapItems, MapTypeFromAHeadersFirstField) {
  const struct {
    const char* text;
    int type;
  } cases[] = {
      {"np_globals_id,map_path", 35}, {"np_node_id", 36},  {"np_tag_id,", 37}, {"np_map_id", 41},
      {"np_osc_id", 45},              {"np_json_id", 42},  {"np_snmp_id", 46}, {"np_kml_id", 44},
      {"np_xml_id", 43},              {"np__id", 1},       {"np_other", 0},    {"id,type", 0},
      {"globals_id", 0},              {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(npMapTypeFromHeader(c.text, data_), c.type) << c.text;
  // A null header counts as an unknown one and gives 0.
  EXPECT_EQ(npMapTypeFromHeader(nullptr, data_), 0);
}

// The value text is what a save puts in the last column: components joined by commas without
// spaces, floats with six decimals, so 0.25 becomes 0.250000.
TEST_F(MapItems, ValueTexts) {
  char text[kNPmapValueTextMax];
  data_->io.gl.alpha_mode = 2;
  data_->io.gl.window_size_xy = {1024, 600};
  data_->io.gl.position_xy = {-20, 35};
  data_->io.background_rgba[0] = 0.25f;
  data_->io.background_rgba[3] = 1.0f;
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "owner/name");
  const struct {
    const char* element;
    const char* text;
  } cases[] = {
      {"alpha_mode", "2"},
      {"window_size_xy", "1024,600"},
      {"position_xy", "-20,35"},
      {"background_rgba", "0.250000,0.000000,0.000000,1.000000"},
      {"back_color_r", "0.250000"},
      {"repo", "owner/name"},
      {"increase_x", "1"},
  };
  for (const auto& c : cases) {
    NPmapItem* item = npMapElementToItem(c.element, data_);
    ASSERT_NE(item, nullptr) << c.element;
    EXPECT_STREQ(npMapValueToStr(text, (int)sizeof text, item), c.text) << c.element;
  }
  // The count row is taken by its index because the element lookup skips it.
  EXPECT_STREQ(npMapValueToStr(text, (int)sizeof text, &data_->map.globalsMap[21]), "21");

  // a text filled to the brim without its terminator stays within the setting
  memset(data_->io.osc.items[0].tx_ip, 'a', kNPoscIpMax);
  NPmapItem* tx = npMapElementToItem("tx_ip", data_);
  EXPECT_EQ(strlen(npMapValueToStr(text, (int)sizeof text, tx)), (size_t)kNPoscIpMax);
  // and within the text given
  char small[8];
  // Eight bytes hold seven characters and the terminator.
  EXPECT_STREQ(npMapValueToStr(small, (int)sizeof small, tx), "aaaaaaa");

  // an unknown value type reads "22"; a float that is not finite reads as 0
  NPmapItem odd = *npMapElementToItem("alpha_mode", data_);
  // odd is a copy of the row, so the false type does not reach the map itself.
  odd.valueType = 99;
  EXPECT_STREQ(npMapValueToStr(text, (int)sizeof text, &odd), "22");
  // Element 1 is the value behind back_color_g. Writing it as 0 keeps a word such as inf out of
  // the file, where a number is expected.
  data_->io.background_rgba[1] = INFINITY;
  EXPECT_STREQ(npMapValueToStr(text, (int)sizeof text, npMapElementToItem("back_color_g", data_)),
               "0.000000");
}

TEST_F(MapItems, WritesThroughAnItemStayWithinItsSetting) {
  NPmapItem* tx = npMapElementToItem("tx_ip", data_);
  char before = data_->io.osc.items[0].rx_ip[0];
  std::string longText(200, 'z');
  // The return value is the length stored, 23 of the 200 characters given, with the last byte kept
  // for the terminator.
  EXPECT_EQ(npMapItemSetText(tx, longText.c_str(), (int)longText.size()), kNPoscIpMax - 1);
  EXPECT_EQ(strlen(data_->io.osc.items[0].tx_ip), (size_t)kNPoscIpMax - 1);
  EXPECT_EQ(data_->io.osc.items[0].rx_ip[0], before);

  NPmapItem* alpha = npMapElementToItem("alpha_mode", data_);
  int one = 1;
  // The second argument is the word's index within the setting. A setting of 4 bytes has only word
  // 0, while the four floats of background_rgba take words 0 to 3.
  EXPECT_TRUE(npMapItemSetWord(alpha, 0, &one));
  EXPECT_FALSE(npMapItemSetWord(alpha, 1, &one));  // one word only
  // A text written to a number is refused with -1, which cannot be mistaken for a stored length.
  EXPECT_EQ(npMapItemSetText(alpha, "x", 1), -1);  // not a text
  NPmapItem* rgba = npMapElementToItem("background_rgba", data_);
  float f = 0.5f;
  EXPECT_TRUE(npMapItemSetWord(rgba, 3, &f));
  EXPECT_FALSE(npMapItemSetWord(rgba, 4, &f));
  EXPECT_FLOAT_EQ(data_->io.background_rgba[3], 0.5f);
}

// Most cases sit right at a limit, one value taken beside one refused, so a limit moved by one is
// noticed: tool takes 18 but not 19, and hud_level 3 but not 4.
TEST_F(MapItems, RangesOfTheSettings) {
  const struct {
    const char* element;
    long long value;
    bool ok;
  } cases[] = {
      {"subsample", 1, true},      {"subsample", 0, false},     {"tool", 18, true},
      {"tool", 19, false},         {"tool", -1, false},         {"pick_mode", 0, false},
      {"pick_mode", 3, true},      {"cam_mode", 3, false},      {"cam_mode", 7, true},
      {"cam_mode", 8, false},      {"hud_level", 3, true},      {"hud_level", 4, false},
      {"alpha_mode", 4, false},    {"window_size_xy", 0, false}, {"window_size_xy", 1, true},
      {"position_xy", -500, true}, {"rx_port", 65536, false},   {"rx_port", 9000, true},
      {"fullscreen", 2, false},    {"increase_x", -7, true},    {"position_xy", 1LL << 40, false},
  };
  // The value is passed as a long long so that it can be judged before it is narrowed to an int. A
  // position may be negative, but 1 shifted left by 40 does not fit an int and is refused.
  for (const auto& c : cases)
    EXPECT_EQ(npMapItemIntInRange(npMapElementToItem(c.element, data_), 0, c.value), c.ok)
        << c.element << " " << c.value;
}

}  // namespace
