/*
 * Checks how a file name is turned into a format code and a category through the extension table.
 * The tests go from ordinary names, over the table's contents and order, to names too long to be
 * looked up. The category pointer is both optional and sometimes left alone, so the tests fill it
 * with a marker value before the call to tell "set to none" from "not touched".
 */
#include <string>

#include "files/file_ext.h"
#include "support/fixture.h"

namespace {

// One name with the format and category expected for it; a format of 0 means that the extension
// isn't known.
struct ExtCase {
  const char* path;
  int format;
  int category;  // -1: the caller's category stays untouched
};

TEST(FileExt, NamesGiveFormatAndCategory) {
  // Letter case is ignored and the last dot decides, so "archive.tar.gz" is looked up as "gz". A
  // name without a dot leaves the category as it was, but one with an unknown or empty extension
  // sets it to none. A dot in a folder counts too: "data.old/readme" gives none, while "README"
  // leaves the category untouched.
  const ExtCase cases[] = {
      {"scene.CSV", 12, kNPfileCatTable},
      {"photo.JPEG", 75, kNPfileCatImage},
      {"a/b/pic.png", 89, kNPfileCatImage},
      {"archive.tar.gz", 0, kNPfileCatNone},
      {"README", 0, -1},
      {"data.old/readme", 0, kNPfileCatNone},
      {"trailing.", 0, kNPfileCatNone},
      {"mesh.x", 31, kNPfileCatModel},
      {"mesh.3mdl", 56, kNPfileCatModel},
      {"main.cpp", 9, kNPfileCatCode},
      {"mod.PYO", 11, kNPfileCatCode},
      {"notes.txt", 13, kNPfileCatText},
      {"page.json", 15, kNPfileCatMarkup},
      {"tool.exe", 1, kNPfileCatProgram},
      {"shot.ms-photo", 77, kNPfileCatImage},
      {"earth.kml", 59, kNPfileCatModel},
      {"sound.aiff", 60, kNPfileCatAudio},
      {"clip.mxf", 106, kNPfileCatVideo},
      {"tex.Tiff", 97, kNPfileCatImage},
      {"model.c4d", 0, kNPfileCatNone},
  };
  for (const ExtCase& c : cases) {
    // A value that is no category, so an untouched variable can be recognized.
    int category = 12345;
    EXPECT_EQ(npGetFileType(&category, c.path, nullptr), c.format) << c.path;
    EXPECT_EQ(category, c.category < 0 ? 12345 : c.category) << c.path;
  }
  EXPECT_EQ(npGetFileType(nullptr, "x.csv", nullptr), 12);  // no category pointer
}

TEST(FileExt, TableHoldsItsEntriesInOrder) {
  int count = 0;
  const NPfileExt* table = npFileExtTable(&count);
  // Ends the test on a wrong count, because the rows below index the table up to 94, its last
  // entry.
  ASSERT_EQ(count, 95);
  // rows typed from the list of file types: each group's first and last entries, the codes
  // that repeat, and the end of the table
  struct Row {
    int index;
    const char* ext;
    int format, category;
  } rows[] = {
      {0, "dds", 66, 4},   {3, "jpg", 75, 4},     {4, "jpeg", 75, 4},   {5, "png", 89, 4},
      {6, "csv", 12, 5},   {7, "h", 7, 3},        {9, "cpp", 9, 3},     {13, "pyo", 11, 3},
      {14, "txt", 13, 6},  {15, "xml", 14, 7},    {16, "json", 15, 7},  {17, "exe", 1, 2},
      {18, "dll", 2, 2},   {19, "jp2", 73, 4},    {24, "tiff", 97, 4},  {32, "ms-photo", 77, 4},
      {38, "ppm", 81, 4},  {45, "xpm", 101, 4},   {46, "kml", 59, 8},   {47, "dae", 16, 8},
      {64, "x", 31, 8},    {70, "irrmesh", 38, 8}, {85, "nff", 51, 8},  {86, "off", 53, 8},
      {91, "nod", 58, 8},  {92, "aif", 60, 9},    {93, "aiff", 60, 9},  {94, "mxf", 106, 11},
  };
  for (const Row& r : rows) {
    // Adds the table index to each failure message inside the loop, since the expectations don't
    // print it themselves.
    SCOPED_TRACE(r.index);
    EXPECT_STREQ(table[r.index].ext, r.ext);
    EXPECT_EQ(table[r.index].format, r.format);
    EXPECT_EQ(table[r.index].category, r.category);
    // Looks the entry up through the public function as well, in capitals: "dds" is tried as
    // "F.DDS". This shows that the lookup finds the entry and ignores case, not just that it is
    // stored.
    std::string upper = std::string("f.") + r.ext;
    // The cast keeps toupper within its allowed range, as a negative char would be undefined.
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    int category = -1;
    EXPECT_EQ(npGetFileType(&category, upper.c_str(), nullptr), r.format) << upper;
    EXPECT_EQ(category, r.category) << upper;
  }
  // each extension is listed once, so every entry is reachable
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++) EXPECT_STRNE(table[i].ext, table[j].ext);
}

TEST(FileExt, LongPathsAndExtensionsMatchNothing) {
  NPoutputCapture out;
  // An extension longer than its buffer cannot be a known type.
  std::string longExt = "f." + std::string(265, 'c');
  // Any value other than none will do; it shows whether the call wrote to the variable.
  int category = 7;
  EXPECT_EQ(npGetFileType(&category, longExt.c_str(), nullptr), 0);
  // The name has a dot, so an overlong extension is handled like an unknown one and resets the
  // category, unlike the overlong path below.
  EXPECT_EQ(category, kNPfileCatNone);
  std::string fits = "f." + std::string(265, 'c');
  fits.resize(fits.size() - 1);  // 264 characters: fits, still unknown
  EXPECT_EQ(npGetFileType(&category, fits.c_str(), nullptr), 0);

  // A path of 4096 characters or more is refused before it is looked at.
  std::string longPath = std::string(4092, 'd') + ".csv";
  ASSERT_EQ(longPath.size(), 4096u);
  // Set again because the calls above have changed it, and the next check needs to see it left
  // alone.
  category = 7;
  EXPECT_EQ(npGetFileType(&category, longPath.c_str(), nullptr), 0);
  EXPECT_EQ(category, 7);
  EXPECT_NE(out.text().find("err 2341 - kNPmaxPath exceeded"), std::string::npos);
  // 4091 letters and ".csv" make 4095 characters, the longest path still accepted, and it is
  // looked up as usual with 12 as its format.
  std::string okPath = std::string(4091, 'd') + ".csv";
  EXPECT_EQ(npGetFileType(&category, okPath.c_str(), nullptr), 12);
}

}  // namespace
