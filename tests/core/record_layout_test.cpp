// Layout of the state record and of the subsystem records: the capacities, widths and code
// ranges that files, peers and the other subsystems rely on. Most checks are compile-time.
#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include <curl/curl.h>
#include <jansson.h>
#include <mysql.h>

#include "support/fixture.h"
#include "video/video_types.h"

// Entries of an array member.
#define NP_COUNT(T, m) (std::extent<decltype(T::m)>::value)

namespace {

// True when the values run first, first + 1, ... in order.
template <size_t N>
constexpr bool consecutive(const int (&v)[N], int first) {
  // The array length is deduced from the argument, so adding a name to a list below lengthens the
  // check without a second edit. A run that passes also has no duplicates: with first = 5 and 21
  // entries, the last one has to be 25.
  for (size_t i = 0; i < N; i++)
    if (v[i] != first + static_cast<int>(i)) return false;
  return true;
}

// ---- One zero-filled allocation holds the whole state: no constructor may be needed, nothing
// may need destroying, and the atomics must be plain words whose zero bits mean 0.
static_assert(std::is_trivially_default_constructible<NPdata>::value, "NPdata needs a constructor");
static_assert(std::is_trivially_destructible<NPdata>::value, "NPdata needs a destructor");
// Standard layout is also what makes the offsetof checks further down well defined for the structs
// they look into.
static_assert(std::is_standard_layout<NPdata>::value, "NPdata is not plain layout");
static_assert(std::atomic<int>::is_always_lock_free, "atomic int takes a lock");
static_assert(std::atomic<unsigned char>::is_always_lock_free, "atomic byte takes a lock");
static_assert(std::atomic<unsigned char*>::is_always_lock_free, "atomic pointer takes a lock");
// Being lock-free does not settle the size, so this separately rules out extra bytes that would
// shift the members after an atomic.
static_assert(sizeof(std::atomic<int>) == sizeof(int), "atomic int is not one word");
static_assert(std::is_trivially_destructible<DeckLinkInput>::value, "capture callbacks are static");

// ---- Widths the files and peers are written with.
static_assert(sizeof(int) == 4 && sizeof(float) == 4, "int and float must be 32-bit");
// Equal size proves there is no padding: four bytes, two 4-byte ints and three 4-byte floats add
// up to exactly 4, 8 and 12. An added component or a forced alignment would change the stride of
// arrays of these types.
static_assert(sizeof(NPubyteRGBA) == 4 && sizeof(NPintXY) == 8 && sizeof(NPfloatXYZ) == 12,
              "vector value types are packed components");

// ---- Console: 40 display lines of 80 characters, 4096 input characters, each with a terminator.
static_assert(sizeof(NPconsole::lines) == 40 * 81, "display ring");
// The total of 3240 bytes above could also come from another split, such as 81 rows of 40. This
// ties the width of one row to the constant, with one byte over for the terminator.
static_assert(sizeof(NPconsole::lines[0]) == kNPconsoleLineLength + 1, "line width");
static_assert(sizeof(NPconsole::inputText) == 4097, "input line");
// The comparison is strict, so a line typed up to its limit still ends at least one byte before
// the input limit.
static_assert(kNPconsoleTypedMax < kNPconsoleInputMax, "typing leaves room for the terminator");
static_assert(NP_COUNT(NPmenu, itemText) == kNPmenuItemMax, "menu lines");
// The values in use are 0, 1, 2 and 4. Nothing here claims 3, so code must not treat the modes as
// an unbroken range.
static_assert(kNPconsoleModeOff == 0 && kNPconsoleModeCmd == 1 && kNPconsoleModeTagEdit == 2 &&
                  kNPconsoleModeDB == 4,
              "console modes: every mode above Off takes the keys");

// ---- Texts of 4096 bytes, and the settings texts that the globals map copies into.
static_assert(sizeof(NPgl::screenGrabName) == 4096, "thumbnail name");
static_assert(sizeof(NPfile::appPath) == 4096 && sizeof(NPfile::csvPath) == 4096 &&
                  sizeof(NPfile::imagePath) == 4096,
              "file paths");
static_assert(sizeof(NPio::browserUrl) == 4096 && sizeof(NPio::githubRepo) == 4096,
              "browser URL and repository settings");
// The host fields have four different sizes in one struct, so a copy into them has to be bounded
// by the size of its own field. Changing one size here means changing the limit wherever the same
// setting is copied.
static_assert(sizeof(NPdbHost::hostIP) == 4096 && sizeof(NPdbHost::user) == 256 &&
                  sizeof(NPdbHost::password) == 256 && sizeof(NPdbHost::dbType) == 64,
              "database host settings");
static_assert(sizeof(NPoscItem::tx_ip) == 24 && sizeof(NPoscItem::rx_ip) == 24, "OSC addresses");
// A request URL holds a real repository name (39 + 1 + 100 characters) with host and query.
static_assert(sizeof(NPcurl::url) >= 256 && sizeof(NPgithubRequest::url) >= 256, "request URLs");

// ---- Queue and table capacities.
static_assert(kNPlinkQueMax == kNPnodeMax, "every node can be a queued link");
static_assert(NP_COUNT(NPch, chMap) == 50000, "channel map rows");
// Both arrays are held to the same 500000 entries, so an index that is in range for one is in
// range for the other.
static_assert(NP_COUNT(NPchPropList, address) == 500000 &&
                  NP_COUNT(NPchPropList, trackOffset) == 500000,
              "property list entries");
// Each reader buffer has one element more than its limit. A line of exactly kNPchLineMax
// characters still gets its terminator, and a row of exactly kNPchFieldMax fields still gets its
// end marker.
static_assert(sizeof(NPch::mapLine) == kNPchLineMax + 1 && sizeof(NPch::trackLine) == kNPchLineMax + 1 &&
                  NP_COUNT(NPch, trackFields) == kNPchFieldMax + 1,
              "row readers: a line and a terminator, the fields and an end marker");
// Slots run from 0 to kNPtrackSamples - 1, so the start value is still a valid index, and one step
// forward with wrap-around lands on slot 0.
static_assert(kNPtrackReadStart == kNPtrackSamples - 1, "playback starts on the buffer's last slot");
static_assert(NP_COUNT(NPosc, items) == 16 && NP_COUNT(NPosc, lineRing) == 1000, "OSC");
static_assert(NP_COUNT(NPdbs, hosts) == 512 && NP_COUNT(NPdbs, funcSets) == 64 &&
                  NP_COUNT(NPdbs, dbList) == 4096 && NP_COUNT(NPdbs, memList) == 100,
              "database tables");
static_assert(NP_COUNT(NPdbItem, tables) == 128 && NP_COUNT(NPdbTable, fields) == 100,
              "tables and columns");
static_assert(kNPdbChunkBytes == 65535, "row text of one node_tbl INSERT");
static_assert(NP_COUNT(NPgithub, users) == 1000 && NP_COUNT(NPgithub, requests) == 50 &&
                  NP_COUNT(NPgithubIssues, issue) == 2000 && NP_COUNT(NPgithubIssue, labels) == 4,
              "GitHub tables");
static_assert(NP_COUNT(NPjsonRoot, pages) == 30 && kNPjsonMaxElements == 1500,
              "JSON tree: pages, elements kept per array (objects keep every pair)");
static_assert(NP_COUNT(NPtextures, extraPaths) == 256 && NP_COUNT(NPoverlay, displayFlags) == 8,
              "texture folders and display flags");

// ---- The key map: 8 banks of 256 ints, read at bank * 256 + code.
static_assert(sizeof(NPkey::keyMap) == 8 * 256 * sizeof(int), "key map");
// Bank 3 is the highest one named here and must exist in the table. For example, code 126 in bank
// 1 is read at 1 * 256 + 126 = 382, and in bank 3 at 3 * 256 + 126 = 894, both inside the 2048
// ints.
static_assert(kNPkeyMapDown == 1 && kNPkeyMapUp == 3 && kNPkeyMapUp < kNPkeyMapBanks, "banks");

// ---- Tools 0 to 18; the HUD tool buttons 14 to 25 switch to tool hudType - 12.
constexpr int kTools[] = {kNPtoolNone,   kNPtoolSelect,   kNPtoolCreate, kNPtoolLink,
                          kNPtoolCombo,  kNPtoolMove,     kNPtoolRotate, kNPtoolSize,
                          kNPtoolTopo,   kNPtoolGeometry, kNPtoolColor,  kNPtoolTexture,
                          kNPtoolHide,   kNPtoolTag,      kNPtoolAlpha,  kNPtoolChannel,
                          kNPtoolFreeze, kNPtoolSetHigh,  kNPtoolSetLow};
// Both halves are needed: the run proves that the listed tools have no gap, and the length proves
// that the list is as long as kNPtoolCount. A new tool at the end has to be added to the enum, the
// count and this list together.
static_assert(std::extent<decltype(kTools)>::value == kNPtoolCount && consecutive(kTools, 0),
              "tools 0 to 18 in order");
// Three pairs are enough because both lists are checked as unbroken runs. Create is item 14 and
// tool 2, Hide is item 24 and tool 12, Tag is item 25 and tool 13. Inserting an item or a tool in
// the middle of one list alone breaks the subtraction.
static_assert(kNPhudCreate - 12 == kNPtoolCreate && kNPhudHide - 12 == kNPtoolHide &&
                  kNPhudTag - 12 == kNPtoolTag,
              "HUD buttons and tools");
static_assert(kNPmodeCamera == 1 && kNPmodeGrid == 2 && kNPmodePin == 3, "pick modes");

// ---- The 26 HUD items: 0 to 4 unnamed, 5 to 25 named in child order.
constexpr int kHudItems[] = {kNPhudHeading, kNPhudTilt,    kNPhudCoordX,   kNPhudCoordY,
                             kNPhudCoordZ,  kNPhudMode,    kNPhudTool,     kNPhudSave,
                             kNPhudSelect,  kNPhudCreate,  kNPhudLink,     kNPhudCombo,
                             kNPhudMove,    kNPhudRotate,  kNPhudSize,     kNPhudTopo,
                             kNPhudGeometry, kNPhudColor,  kNPhudTexture,  kNPhudHide,
                             kNPhudTag};
static_assert(std::extent<decltype(kHudItems)>::value == 21 && consecutive(kHudItems, 5),
              "named items 5 to 25");
// With 26 children the valid indices are 0 to 25, and the tag button has to be the last. An item
// appended after it needs a new count and a new entry in the list above.
static_assert(kNPhudItemCount == 26 && kNPhudTag == kNPhudItemCount - 1, "26 children");

// ---- Geometries 0 to 19, wire (even) then solid (odd) but the pins; topologies 0 to 17.
constexpr int kGeos[] = {kNPgeoCubeWire,        kNPgeoCube,           kNPgeoSphereWire,
                         kNPgeoSphere,          kNPgeoConeWire,       kNPgeoCone,
                         kNPgeoTorusWire,       kNPgeoTorus,          kNPgeoDodecahedronWire,
                         kNPgeoDodecahedron,    kNPgeoOctahedronWire, kNPgeoOctahedron,
                         kNPgeoTetrahedronWire, kNPgeoTetrahedron,    kNPgeoIcosahedronWire,
                         kNPgeoIcosahedron,     kNPgeoPin,            kNPgeoPinWire,
                         kNPgeoCylinderWire,    kNPgeoCylinder};
// The list keeps the numeric order, which is why the solid pin (16) stands before its wire form
// (17), the reverse of the other pairs. Code that finds the wire form by parity has to treat the
// pins apart.
static_assert(std::extent<decltype(kGeos)>::value == kNPgeoCount && consecutive(kGeos, 0),
              "geometries 0 to 19");
static_assert(kNPgeoCount <= kNPgeoListMax, "every geometry has a list name");
constexpr int kTopos[] = {kNPtopoDefault, kNPtopoCube,    kNPtopoSphere,   kNPtopoTorus,
                          kNPtopoCylinder, kNPtopoPin,    kNPtopoRod,      kNPtopoPoint,
                          kNPtopoGrid,    kNPtopoZCube,   kNPtopoZSphere,  kNPtopoZTorus,
                          kNPtopoZCylinder};
// The second run starts at 14 because value 13 has no name in either list. The count is still 18,
// since it is one past the highest value: 13 names, one gap and 4 more names.
constexpr int kMoreTopos[] = {kNPtopoCone, kNPtopoPlot, kNPtopoSurface, kNPtopoMesh};
static_assert(consecutive(kTopos, 0) && consecutive(kMoreTopos, 14) && kNPtopoCount == 18,
              "topologies 0 to 12 and 14 to 17");

// ---- Function sets: 16 client entry points and 19 slots of our own between the library handle
// and the size; libcurl's five.
constexpr size_t kFnSize = sizeof(void (*)());
// The byte distance from the first slot to the size, divided by the size of one function pointer,
// gives the number of slots: 16 + 19 = 35. With 8-byte pointers that is 280 bytes. Adding or
// dropping a slot between the two members stops the build until the number is changed too.
static_assert((offsetof(NPdbFuncSet, setSize) - offsetof(NPdbFuncSet, init)) / kFnSize == 35,
              "database function set slots");
static_assert((offsetof(NPcurlFuncSet, setSize) - offsetof(NPcurlFuncSet, globalInit)) / kFnSize == 5,
              "libcurl function set slots");

// ---- Member order that start-up and the other subsystems count on.
static_assert(offsetof(NPgl, screenGrabName) < offsetof(NPgl, overlay) &&
                  offsetof(NPgl, overlay) < offsetof(NPgl, linkQue) &&
                  offsetof(NPgl, linkQue) < offsetof(NPgl, linkPreQue) &&
                  offsetof(NPgl, linkPreQue) < offsetof(NPgl, textures),
              "window fields, overlay, link queues, textures");
static_assert(offsetof(NPoverlay, tags) < offsetof(NPoverlay, console) &&
                  offsetof(NPoverlay, console) < offsetof(NPoverlay, fpsTag),
              "overlay members");
// The second condition limits what can follow the size: from its first byte to the end of the
// record there is at most one alignment unit. With 8-byte alignment, for instance, a 4-byte size
// and 4 bytes of padding just fit.
static_assert(offsetof(NPconsole, size) > offsetof(NPconsole, lines) &&
                  sizeof(NPconsole) - offsetof(NPconsole, size) <= alignof(NPconsole),
              "the console record ends with its size");

// ---- The records hold library values behind opaque types; those must match the libraries.
static_assert(sizeof(json_error_t) <= sizeof(NPjsonRoot::error) &&
                  alignof(json_error_t) <= alignof(NPjsonRoot),
              "room for jansson's error record");
// An enum may have a different underlying width from int. Calling through a pointer type that
// takes or returns int is only workable when the values occupy the same number of bytes.
static_assert(sizeof(CURLcode) == sizeof(int) && sizeof(CURLoption) == sizeof(int),
              "libcurl codes and options pass as int");
// Everything inside decltype is unevaluated, so curl_easy_strerror is not called here and declval
// needs no real pointer. The check compares the return types alone.
static_assert(std::is_same<decltype(curl_easy_strerror(CURLE_OK)),
                           decltype(std::declval<NPcurlEasyStrerrorFn>()(0))>::value,
              "curl_easy_strerror");
static_assert(sizeof(enum mysql_option) == sizeof(int), "client options pass as int");
static_assert(std::is_same<MYSQL_ROW, decltype(std::declval<NPdbFetchRowFn>()(nullptr))>::value,
              "a row is an array of texts");
// The client library's results, slot by slot.
#define NP_SAME_RESULT(call, Fn, ...)                                                          \
  static_assert(std::is_same<decltype(call), decltype(std::declval<Fn>()(__VA_ARGS__))>::value, \
                #Fn)
// These lines are unevaluated as well, so the null handles are never used. The comparison asks for
// the identical type, not just the same size, and the arguments only have to be accepted by each
// signature. Parameter types that differ but convert are not caught here.
NP_SAME_RESULT(mysql_ping(nullptr), NPdbPingFn, nullptr);
NP_SAME_RESULT(mysql_query(nullptr, ""), NPdbQueryFn, nullptr, "");
// The result points to an array with one length per column. If the element type differed in width,
// the second and later columns would be read from the wrong bytes.
NP_SAME_RESULT(mysql_fetch_lengths(nullptr), NPdbFetchLengthsFn, nullptr);
NP_SAME_RESULT(mysql_num_fields(nullptr), NPdbNumFieldsFn, nullptr);
// A row count is wider than int in the client library, so a slot declared with a plain int result
// would cut large counts. The identity check refuses it.
NP_SAME_RESULT(mysql_num_rows(nullptr), NPdbNumRowsFn, nullptr);
NP_SAME_RESULT(mysql_error(nullptr), NPdbErrorFn, nullptr);
NP_SAME_RESULT(mysql_errno(nullptr), NPdbErrNoFn, nullptr);
NP_SAME_RESULT(mysql_thread_id(nullptr), NPdbThreadIDFn, nullptr);
NP_SAME_RESULT(mysql_escape_string(nullptr, "", 0), NPdbEscapeStringFn, nullptr, "", 0);
// The library takes an enum as the option while the slot takes a plain 0, which is why the enum's
// width is checked against int above.
NP_SAME_RESULT(mysql_options(nullptr, MYSQL_OPT_RECONNECT, nullptr), NPdbOptionsFn, nullptr, 0,
               nullptr);
#undef NP_SAME_RESULT

}  // namespace

// Key codes are used directly as offsets into a bank of the key map. The test puts each named code
// into a set and checks that it is in range and not yet taken.
TEST(RecordLayout, KeyCodesAreDistinctAndIndexABank) {
  const int codes[] = {
      kNPkeyA, kNPkeyS, kNPkeyD, kNPkeyF, kNPkeyH, kNPkeyG, kNPkeyZ, kNPkeyX, kNPkeyC, kNPkeyV,
      kNPkeyB, kNPkeyQ, kNPkeyW, kNPkeyE, kNPkeyR, kNPkeyY, kNPkeyT, kNPkey1, kNPkey2, kNPkey3,
      kNPkey4, kNPkey6, kNPkey5, kNPkeyEqual, kNPkey9, kNPkey7, kNPkeyMinus, kNPkey8, kNPkey0,
      kNPkeyRightBracket, kNPkeyO, kNPkeyU, kNPkeyLeftBracket, kNPkeyI, kNPkeyP, kNPkeyReturn,
      kNPkeyL, kNPkeyJ, kNPkeyQuote, kNPkeyK, kNPkeySemicolon, kNPkeyBackslash, kNPkeyComma,
      kNPkeySlash, kNPkeyN, kNPkeyM, kNPkeyPeriod, kNPkeyTab, kNPkeySpace, kNPkeyGrave,
      kNPkeyDelete, kNPkeyBackspace, kNPkeyEscape, kNPkeyF1, kNPkeyF2, kNPkeyF3, kNPkeyF4,
      kNPkeyF5, kNPkeyF6, kNPkeyF7, kNPkeyF8, kNPkeyLeft, kNPkeyUp, kNPkeyRight, kNPkeyDown,
      kNPkeyPageUp, kNPkeyPageDown, kNPkeyHome, kNPkeyEnd};
  std::set<int> seen;
  for (int code : codes) {
    // A negative code would read from the bank before, and one at or past the bank's length from
    // the bank after: code 256 in bank 1 would give 512, the first entry of bank 2.
    EXPECT_GE(code, 0);
    EXPECT_LT(code, kNPkeyMapCodes);
    // The second part of insert's result is false when the value is already present, so a clash is
    // reported with its code. EXPECT lets the loop go on, and further clashes show up in the same
    // run.
    EXPECT_TRUE(seen.insert(code).second) << "code " << code << " is given to two keys";
  }
  EXPECT_EQ(seen.size(), 69u);  // 53 character keys and 16 special keys
  // The console is handed the arrow keys by these codes.
  EXPECT_EQ(kNPkeyLeft, 123);
  // The arrows do not run in the order of the list above: right is 124, down 125 and up 126. They
  // are pinned as literals because being distinct and in range would not notice two of them being
  // swapped.
  EXPECT_EQ(kNPkeyRight, 124);
  EXPECT_EQ(kNPkeyDown, 125);
  EXPECT_EQ(kNPkeyUp, 126);
}

TEST(RecordLayout, VideoModeOfThisBuild) {
  // One row per video mode, with the values the build's constants must have together. The frame
  // size follows from the others at two bytes a pixel: 1280 * 720 * 2 = 1843200 and 1920 * 1080 *
  // 2 = 4147200.
  struct Mode {
    int display, width, height, frameBytes;
    const char* name;
  };
  const Mode modes[] = {{0x68703630, 1280, 720, 1843200, "720p60"},
                        {0x48703630, 1920, 1080, 4147200, "1080p60"},
                        {0x48703539, 1920, 1080, 4147200, "1080p59.94"},
                        {0x68703539, 1280, 720, 1843200, "720p59.94"}};
  // The two range checks are ASSERT rather than EXPECT because the mode number is about to index
  // the table, and going on with a bad one would read outside it.
  ASSERT_GE(QARO_VIDEO_MODE_ID, 1);
  ASSERT_LE(QARO_VIDEO_MODE_ID, 4);
  // Mode numbers start at 1 and rows at 0, so mode 2 takes modes[1], the 1080p60 row. The order of
  // the rows is therefore part of the check.
  const Mode& m = modes[QARO_VIDEO_MODE_ID - 1];
  EXPECT_EQ(kNPvideoDisplayMode, m.display);
  EXPECT_EQ(kNPvideoWidth, m.width);
  EXPECT_EQ(kNPvideoHeight, m.height);
  EXPECT_EQ(kNPvideoFrameBytes, m.frameBytes);
  // A YUV row has half as many elements as the picture has pixels, 640 for a width of 1280. At two
  // bytes a pixel, each element then stands for four bytes.
  EXPECT_EQ(kNPvideoYUVWidth * 2, kNPvideoWidth);
  EXPECT_STREQ(kNPvideoModeName, m.name);
  // The title has to carry the same mode name as the table row. Both sides are made into strings
  // so that the text is compared and not the addresses.
  EXPECT_EQ(std::string(kNPvideoWindowTitle), std::string("Qaro+Vu - ") + m.name);
#ifdef QARO_VIDEO_MODE_NAME
  EXPECT_STREQ(kNPvideoModeName, QARO_VIDEO_MODE_NAME);  // the build's own name agrees
#endif
}
