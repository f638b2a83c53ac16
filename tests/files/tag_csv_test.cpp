#include <cstring>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "files/csv_writer.h"
#include "files/file.h"
#include "files/globals.h"
#include "files/tag_csv.h"
#include "support/fixture.h"
#include "support/full_disk.h"
#include "tests/files/files_util.h"
#include "tests/files/files_util.h"

namespace {

struct StrCase {
  const char* text;
  int size;
  const char* copied;
  const char* rest;  // the text at the cursor afterwards
};

TEST(TagCsv, CSVtoStrCopiesOneField) {
  const StrCase cases[] = {
      {"abc,next", 333, "abc", "next"},
      {"\"abc\",\"d\"", 333, "abc", "\"d\""},
      {"\"say \"hi\" now\",x", 333, "say \"hi\" now", "x"},  // a quote not before a comma
      {"\"cut\",here\",x", 333, "cut", "here\",x"},            // a quote before a comma ends it
      {"\"two\nlines\",x", 333, "two\rlines", "x"},            // a line feed becomes CR
      {"\"last\"\n1,2", 333, "last", "\n1,2"},                 // ends before the line end
      {"plain\n1,2", 333, "plain", "\n1,2"},
      {"abcdef,x", 3, "abc", "cdef,x"},                        // cut: at the last one copied
      {"\"abcdef\",x", 4, "abcd", "def\",x"},
      {",x", 333, "", "x"},
      {"", 333, "", ""},
  };
  for (const StrCase& c : cases) {
    char dest[400];
    const char* cursor = c.text;
    int n = npCSVtoStr(dest, &cursor, c.size);
    EXPECT_STREQ(dest, c.copied) << c.text;
    EXPECT_EQ(n, (int)strlen(c.copied)) << c.text;
    EXPECT_STREQ(cursor, c.rest) << c.text;
  }
  char dest[8] = "x";
  const char* text = "abc";
  const char* cursor = text;
  EXPECT_EQ(npCSVtoStr(dest, &cursor, 0), 0);
  EXPECT_STREQ(dest, "");
  EXPECT_EQ(cursor, text);
}

class TagTable : public NPdataTest {
 protected:
  NPtempDir dir_;
  NPtags* tags() { return &data_->io.gl.overlay.tags; }
  NPrecordTag* tag(int i) { return tags()->recordList[i]; }
};

TEST_F(TagTable, WrittenRowsForTaggedNodesOnly) {
  NPnode* plain = npNodeNew(kNodePin, nullptr, data_);
  NPnode* tagged = npNodeNew(kNodePin, nullptr, data_);
  tagged->record_id = 12;
  tagged->table_id = 3;
  snprintf(tagged->textTag->title, sizeof tagged->textTag->title, "%s", "my \"title\"");
  snprintf(tagged->textTag->description, sizeof tagged->textTag->description, "%s", "desc");
  (void)plain;
  NPcsvWriter out;
  ASSERT_TRUE(npCsvWriterInit(&out, nullptr, 1024, data_));
  long long n = npMapToCSV(&out, kNPmapTag, data_);
  std::string text = npCsvWriterText(&out);
  EXPECT_EQ(n, (long long)text.size());
  EXPECT_EQ(text,
            "np_tag_id,record_id,table_id,title,description\n"
            "1,12,3,\"my \"\"title\"\"\",\"desc\"\n");  // quotes inside doubled
  npCsvWriterFree(&out);
}

// Titles that hold quotes before commas and line ends, as a file written now holds them: each
// comes back whole, whatever block size the file is read in, and adds no row of its own.
TEST_F(TagTable, TitlesWithQuotesCommasAndLineEndsComeBackWhole) {
  struct Case {
    const char* title;
    const char* read;  // a line feed inside is kept as a carriage return
  };
  const Case cases[] = {
      {"He said \"hi\", ok", "He said \"hi\", ok"},
      {"x\"\r\n77,77,0,\"INJECTED", "x\"\r\r77,77,0,\"INJECTED"},
      {"x\",\"\r\n78,78,0,\"INJECTED", "x\",\"\r\r78,78,0,\"INJECTED"},
      {"a\",\"b", "a\",\"b"},
      {"\"quoted\"", "\"quoted\""},
      {"ends in a quote\"", "ends in a quote\""},
      {"\"\"", "\"\""},
      {"\",", "\","},
      {"plain", "plain"},
  };
  const int n = (int)(sizeof cases / sizeof cases[0]);
  for (int i = 0; i < n; i++) {
    NPnode* node = npNodeNew(kNodePin, nullptr, data_);
    ASSERT_NE(node, nullptr);
    node->record_id = 500 + i;
    node->table_id = 4;
    snprintf(node->textTag->title, sizeof node->textTag->title, "%s", cases[i].title);
  }
  std::string path = dir_.file("quotes.csv");
  ASSERT_GT(npWriteMapFile(path.c_str(), kNPmapTag, data_), 0);
  for (int block : {0, 50, 61, 97}) {
    npSetFileBlockSize(block);
    int before = tags()->recordCount;
    npTestLoad(path, data_);
    npSetFileBlockSize(0);
    ASSERT_EQ(tags()->recordCount, before + n) << "block " << block << "\n" << npTestReadFile(path);
    for (int i = 0; i < n; i++) {
      NPrecordTag* t = tag(before + i);
      EXPECT_EQ(t->record_id, 500 + i) << "block " << block;
      EXPECT_EQ(std::string(t->title), cases[i].read) << "block " << block << " row " << i;
      EXPECT_EQ(t->titleSize, (int)strlen(cases[i].read));
    }
  }
}

// Files written before quotes were doubled read as they always did, wherever their rows stand:
// a title that ends in a quote looks, written undoubled, like the start of a doubled title that
// goes on into the rows after it.
TEST_F(TagTable, OlderFilesWithUndoubledQuotesReadAsBefore) {
  struct Row {
    const char* title;  // as the older writer wrote it, between quotes with no doubling
    const char* read;   // what the reader always gave
  };
  struct OldFile {
    const char* name;
    const char* lineEnd;
    bool lastLineEnd;  // the last row ends with a line end
    std::vector<Row> rows;
  };
  const Row sizeFive{"Size 5\"", "Size 5\""};
  std::vector<Row> emptyTitles(60, Row{"", ""});
  emptyTitles.insert(emptyTitles.begin(), sizeFive);  // its doubled reading never closes
  const OldFile files[] = {
      {"mixed", "\n", true,
       {sizeFive,
        {"He said \"hi\", ok", "He said \"hi"},  // cut at the quote before the comma, as ever
        {"Fix \"foo\"", "Fix \"foo\""},
        sizeFive,
        {"\"quoted\"", "\"quoted\""},
        {"say \"hi\" now", "say \"hi\" now"},
        {"two\nlines \"a\"", "two\rlines \"a\""},
        sizeFive}},
      {"crlf, no last line end", "\r\n", false, {{"\"quoted\"", "\"quoted\""}, sizeFive}},
      {"before empty titles", "\n", true, {sizeFive, {"", ""}, {"", ""}}},
      {"before 60 empty titles", "\n", false, emptyTitles},
      {"only", "\n", true, {sizeFive}},
  };
  for (const OldFile& f : files) {
    std::string text = "np_tag_id,record_id,table_id,title,description\n";
    for (size_t i = 0; i < f.rows.size(); i++) {
      text += std::to_string(i + 1) + "," + std::to_string(i + 1) + ",0,\"" + f.rows[i].title +
              "\",\"\"";
      if (i + 1 < f.rows.size() || f.lastLineEnd) text += f.lineEnd;
    }
    std::string path = dir_.file("old.csv");
    npTestWriteFile(path, text);
    for (int block : {0, 48, 61, 97, 200}) {
      npSetFileBlockSize(block);
      int before = tags()->recordCount;
      npTestLoad(path, data_);
      npSetFileBlockSize(0);
      ASSERT_EQ(tags()->recordCount, before + (int)f.rows.size()) << f.name << ", block " << block;
      for (size_t i = 0; i < f.rows.size(); i++) {
        EXPECT_EQ(tag(before + (int)i)->record_id, (int)i + 1) << f.name << ", block " << block;
        EXPECT_STREQ(tag(before + (int)i)->title, f.rows[i].read)
            << f.name << ", block " << block << ", row " << i;
      }
    }
  }
  // a title given as plain text, unquoted, as before
  std::string path = dir_.file("plain.csv");
  npTestWriteFile(path, "np_tag_id,record_id,table_id,title,description\n1,1,0,plain,\"\"\n");
  int before = tags()->recordCount;
  npTestLoad(path, data_);
  ASSERT_EQ(tags()->recordCount, before + 1);
  EXPECT_STREQ(tag(before)->title, "plain");
}

// Rows made by the program itself (a database load) are read with doubled quotes only: nothing
// in a title ends its row, where a file's reader takes the older reading.
TEST_F(TagTable, DoubledOnlyRowsEndNowhereInsideATitle) {
  struct Case {
    std::string text;
    std::vector<std::string> doubledOnly;  // the titles read with doubled quotes only
    std::vector<std::string> file;         // and by the file reader
  };
  const std::string longTitle(340, 'L');
  const Case cases[] = {
      {"1,1,0,\"x\"\",\"\"\n77,77,0,\"INJ\",\"\"\n",  // a lone quote after the line end
       {"x\",\"\r77,77,0,\"INJ"},
       {"x\"", "INJ"}},
      {"1,1,0,\"a\"\",\"\"\r\n2,2,0,\"\",\"\"\n",  // never closed
       {"a\",\"\r\r2,2,0,\",\"\r"},
       {"a\"", ""}},
      {"1,1,0,\"" + longTitle + "\n9,9,0,\"x\",\"d\"\n2,2,0,\"b\",\"\"\n",  // past 333 characters
       {std::string(333, 'L'), "b"},
       {std::string(333, 'L'), "x", "b"}},
      {"1,1,0,\"He said \"\"hi\"\", ok\",\"\"\n2,2,0,plain,\"\"\n",  // as the program writes it
       {"He said \"hi\", ok", "plain"},
       {"He said \"hi\", ok", "plain"}},
  };
  for (const Case& c : cases) {
    for (bool doubledOnly : {true, false}) {
      int before = tags()->recordCount;
      int rows = doubledOnly ? npLoadDoubledTagRows(c.text.c_str(), (int)c.text.size(), data_)
                             : npLoadTagRows(c.text.c_str(), (int)c.text.size(), data_);
      const std::vector<std::string>& want = doubledOnly ? c.doubledOnly : c.file;
      ASSERT_EQ(rows, (int)want.size()) << c.text << (doubledOnly ? " doubled only" : " file");
      for (int i = 0; i < rows; i++)
        EXPECT_EQ(std::string(tag(before + i)->title), want[(size_t)i])
            << c.text << (doubledOnly ? " doubled only" : " file") << ", row " << i;
    }
  }
}

TEST_F(TagTable, RoundTripKeepsEveryTaggedNodeAndCutsAt333) {
  // More tagged nodes than the 110,000 an old writer looked at.
  const int count = 120000;
  for (int i = 0; i < count; i++) {
    NPnode* node = npNodeNew(kNodePin, i % 100 ? data_->map.roots[data_->map.nodeRootCount - 1]
                                               : nullptr,
                             data_);
    ASSERT_NE(node, nullptr);
    node->record_id = i + 1;
    node->table_id = i % 7;
    snprintf(node->textTag->title, sizeof node->textTag->title, "t \"%d\" q", i);
  }
  std::string path = dir_.file("tags.csv");
  EXPECT_GT(npWriteMapFile(path.c_str(), kNPmapTag, data_), 0);
  std::string text = npTestReadFile(path);
  EXPECT_EQ(npTestCount(text, "\n"), count + 1);

  int before = tags()->recordCount;
  npTestLoad(path, data_);
  ASSERT_EQ(tags()->recordCount, before + count);
  for (int i : {0, 1, 99999, 110000, count - 1}) {
    NPrecordTag* t = tag(before + i);
    EXPECT_EQ(t->id, i + 1);
    EXPECT_EQ(t->record_id, i + 1);
    EXPECT_EQ(t->table_id, i % 7);
    EXPECT_EQ(std::string(t->title), "t \"" + std::to_string(i) + "\" q");
    EXPECT_EQ(t->titleSize, (int)strlen(t->title));
    EXPECT_STREQ(t->description, "");
  }
  EXPECT_NE(out_->text().find("Total Tags: " + std::to_string(count)), std::string::npos);

  // A title longer than 333 characters is cut; the rest of its line goes with the description.
  std::string longTitle(400, 'L');
  std::string file = "id,record_id,table_id,title,description\r\n"
                     "7,70,1,\"" + longTitle + "\",\"d\"\r\n"
                     "8,80,2,plain title,\"ignored\"\r\n";
  std::string path2 = dir_.file("long.csv");
  npTestWriteFile(path2, file);
  before = tags()->recordCount;
  npTestLoad(path2, data_);
  ASSERT_EQ(tags()->recordCount, before + 2);
  EXPECT_EQ(std::string(tag(before)->title), std::string(333, 'L'));
  EXPECT_EQ(tag(before)->titleSize, 333);
  EXPECT_EQ(tag(before + 1)->record_id, 80);
  EXPECT_STREQ(tag(before + 1)->title, "plain title");
}

TEST_F(TagTable, EmptyTextsAndBlankLines) {
  EXPECT_EQ(npLoadTagRows("", 0, data_), 0);
  EXPECT_EQ(out_->text().find("Tag Count"), std::string::npos);
  EXPECT_EQ(npLoadTagRows("\n", 1, data_), 0);
  EXPECT_NE(out_->text().find("Tag Count: 0\n"), std::string::npos);
  int before = tags()->recordCount;
  const char text[] = "\n1,2,3,\"a\",\"\"\n\n\n4,5,6,\"b\",\"\"";
  EXPECT_EQ(npLoadTagRows(text, (int)strlen(text), data_), 2);
  EXPECT_EQ(tags()->recordCount, before + 2);
  EXPECT_STREQ(tag(before + 1)->title, "b");
}

TEST_F(TagTable, AFailedWriteIsAFailure) {
  NPnode* node = npNodeNew(kNodePin, nullptr, data_);
  node->record_id = 5;
  NPtempDir dir;
  std::string path = dir.file("qaro0001tag.csv");
  const std::string earlier = "np_tag_id,record_id,table_id,title,description\n1,2,3,\"a\",\"\"\n";
  npTestWriteFile(path, earlier);
  for (long long allowed : {0LL, 20LL}) {
    out_->clear();
    {
      NPfailingWrites full(allowed);
      EXPECT_EQ(npWriteMapFile(path.c_str(), kNPmapTag, data_), 0);
    }
    EXPECT_NE(out_->text().find("err 4326 - file write failure"), std::string::npos);
    EXPECT_NE(out_->text().find("err 4229 - save failed (No space left on device)"),
              std::string::npos);
    EXPECT_EQ(out_->text().find("Bytes Written"), std::string::npos);
    EXPECT_EQ(npTestReadFile(path), earlier) << allowed;
    EXPECT_EQ(npTestFolderFiles(dir.path()).size(), 1u) << allowed;
  }
}

}  // namespace
