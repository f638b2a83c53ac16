#include <string>

#include "files/file_ext.h"
#include "support/fixture.h"

namespace {

struct ExtCase {
  const char* path;
  int format;
  int category;  // -1: the caller's category stays untouched
};

TEST(FileExt, NamesGiveFormatAndCategory) {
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
    int category = 12345;
    EXPECT_EQ(npGetFileType(&category, c.path, nullptr), c.format) << c.path;
    EXPECT_EQ(category, c.category < 0 ? 12345 : c.category) << c.path;
  }
  EXPECT_EQ(npGetFileType(nullptr, "x.csv", nullptr), 12);  // no category pointer
}

TEST(FileExt, TableHoldsItsEntriesInOrder) {
  int count = 0;
  const NPfileExt* table = npFileExtTable(&count);
  ASSERT_EQ(count, 95);
  // Every entry of a known extension is found through npGetFileType with its own values,
  // except later duplicates of the same text (none exist: each extension is listed once).
  for (int i = 0; i < count; i++) {
    for (int j = i + 1; j < count; j++) EXPECT_STRNE(table[i].ext, table[j].ext);
    std::string upper = std::string("f.") + table[i].ext;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    int category = -1;
    EXPECT_EQ(npGetFileType(&category, upper.c_str(), nullptr), table[i].format) << upper;
    EXPECT_EQ(category, table[i].category) << upper;
  }
  // Category groups in the order they are tried.
  EXPECT_STREQ(table[0].ext, "dds");
  EXPECT_STREQ(table[6].ext, "csv");
  EXPECT_STREQ(table[19].ext, "jp2");
  EXPECT_STREQ(table[46].ext, "kml");
  EXPECT_STREQ(table[94].ext, "mxf");
}

TEST(FileExt, LongPathsAndExtensionsMatchNothing) {
  NPoutputCapture out;
  // An extension longer than its buffer cannot be a known type.
  std::string longExt = "f." + std::string(265, 'c');
  int category = 7;
  EXPECT_EQ(npGetFileType(&category, longExt.c_str(), nullptr), 0);
  EXPECT_EQ(category, kNPfileCatNone);
  std::string fits = "f." + std::string(265, 'c');
  fits.resize(fits.size() - 1);  // 264 characters: fits, still unknown
  EXPECT_EQ(npGetFileType(&category, fits.c_str(), nullptr), 0);

  // A path of 4096 characters or more is refused before it is looked at.
  std::string longPath = std::string(4092, 'd') + ".csv";
  ASSERT_EQ(longPath.size(), 4096u);
  category = 7;
  EXPECT_EQ(npGetFileType(&category, longPath.c_str(), nullptr), 0);
  EXPECT_EQ(category, 7);
  EXPECT_NE(out.text().find("err 2341 - kNPmaxPath exceeded"), std::string::npos);
  std::string okPath = std::string(4091, 'd') + ".csv";
  EXPECT_EQ(npGetFileType(&category, okPath.c_str(), nullptr), 12);
}

}  // namespace
