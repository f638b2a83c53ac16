// SQL text without a server: identifier quoting, the statement builders and the column
// definitions generated from the field tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/fields.h"
#include "db/db_internal.h"
#include "db/db_sql.h"
#include "support/fixture.h"
#include "tests/db/db_util.h"

namespace {

// Takes ownership of the text: hold frees it with free() when the function returns, after the copy
// has been made. A null result becomes "(null)", so a refused statement can be compared like any
// other string, and unique_ptr skips the free in that case.
std::string take(char* text) {
  std::unique_ptr<char, decltype(&free)> hold(text, free);
  return text ? std::string(text) : std::string("(null)");
}

// Runs one step past the last character so that the part after the final separator is pushed as
// well. Empty parts are kept: "a,,b" gives three parts and an empty text gives one. The column
// definitions can be split this way because their types, such as VARCHAR(250), hold no comma.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); i++)
    if (i == text.size() || text[i] == at) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

TEST(DbSql, IdentifiersAreQuotedWithTheirBackticksDoubled) {
  // Each backtick inside a name is doubled and one is put at either end, so the name made of two
  // backticks becomes six. Other quotes, semicolons and blanks pass through unchanged, because
  // inside backticks they are part of the name.
  struct Case {
    const char* name;
    const char* quoted;
  } cases[] = {{"scene1", "`scene1`"},
               {"", "``"},
               {"a`b", "`a``b`"},
               {"x`; DROP DATABASE victim; --", "`x``; DROP DATABASE victim; --`"},
               {"it's \"quoted\"", "`it's \"quoted\"`"},
               {"``", "``````"}};
  for (const Case& c : cases) {
    char out[256];
    // The return value is the length of the quoted text without its terminator.
    EXPECT_EQ(npdbQuoteName(out, sizeof out, c.name), (int)strlen(c.quoted)) << c.name;
    EXPECT_STREQ(out, c.quoted);
  }
  // Six bytes hold "abc" exactly: three letters, two backticks and the terminator. One letter more
  // gives -1 and an empty string, so a caller that misses the result doesn't go on with a name cut
  // short.
  char small[6];
  EXPECT_EQ(npdbQuoteName(small, sizeof small, "abcd"), -1);  // `abcd` needs 7 bytes
  EXPECT_STREQ(small, "");
  EXPECT_EQ(npdbQuoteName(small, sizeof small, "abc"), 5);

  char out[256];
  EXPECT_GT(npdbQuoteTable(out, sizeof out, "my`db", "node_tbl"), 0);
  EXPECT_STREQ(out, "`my``db`.`node_tbl`");
  // An empty database name drops both the qualifier and the dot, which leaves the table to be
  // looked up in the database in use.
  EXPECT_GT(npdbQuoteTable(out, sizeof out, "", "node_tbl"), 0);
  EXPECT_STREQ(out, "`node_tbl`");
}

TEST(DbSql, StatementBuildersQuoteEveryName) {
  // Collects the messages the builders print, which are searched further down for the null-name
  // errors.
  NPoutputCapture out;
  EXPECT_EQ(take(npMysqlStatementUse("scene1")), "USE `scene1`");
  EXPECT_EQ(take(npMysqlStatementUse("a`b")), "USE `a``b`");
  EXPECT_EQ(take(npMysqlStatementSelect("node_tbl")), "SELECT * FROM `node_tbl`");
  EXPECT_EQ(take(npdbStatementSelectIn("s`1", "tag_tbl")), "SELECT * FROM `s``1`.`tag_tbl`");
  EXPECT_EQ(take(npMysqlStatementShow("TABLES")), "SHOW TABLES");
  EXPECT_EQ(take(npMysqlStatementShow("DATABASES")), "SHOW DATABASES");
  // SHOW takes a keyword, which can't be quoted like a name, so text outside the accepted kinds
  // yields no statement at all.
  EXPECT_EQ(take(npMysqlStatementShow("GRANTS; DROP DATABASE x")), "(null)");  // kinds only
  EXPECT_EQ(take(npMysqlStatementCreateDatabase("new;db")), "CREATE DATABASE `new;db`");
  // Only the table name is quoted. The column text goes between the parentheses as it is given, so
  // it has to be valid SQL already.
  EXPECT_EQ(take(npMysqlStatementCreateTable("tag_tbl", "id int(10)")),
            "CREATE TABLE `tag_tbl`(id int(10))");
  EXPECT_EQ(take(npdbStatementCreateTableIn("d", "t", "x float")), "CREATE TABLE `d`.`t`(x float)");
  EXPECT_EQ(take(npMysqlStatementDrop("DATABASE", "scene1", nullptr)), "DROP DATABASE `scene1`");
  // The object kind is a bare keyword here too, and USER is refused although DATABASE is accepted.
  EXPECT_EQ(take(npMysqlStatementDrop("USER", "root", nullptr)), "(null)");
  // The value list is copied unchanged, with its quotes, so a caller must have turned strings into
  // SQL literals beforehand.
  EXPECT_EQ(take(npMysqlStatementInsert("tag_tbl", "1,2,3,'a','b'")),
            "INSERT INTO `tag_tbl` VALUES(1,2,3,'a','b') ");  // the trailing blank is kept
  EXPECT_EQ(take(npMysqlStatementTruncate("s1", "node_tbl")), "TRUNCATE `s1`.`node_tbl`");
  // For this builder a null database is allowed and gives the unqualified table name, unlike the
  // null names below, which are errors.
  EXPECT_EQ(take(npMysqlStatementTruncate(nullptr, "node_tbl")), "TRUNCATE `node_tbl`");

  // Drops the output of the refusals above, so the two searches that follow see only what null
  // names print.
  out.clear();
  EXPECT_EQ(take(npMysqlStatementUse(nullptr)), "(null)");
  EXPECT_NE(out.text().find("err 5621 - npMysqlStatementUse has null dbName \n"), std::string::npos);
  EXPECT_EQ(take(npMysqlStatementSelect(nullptr)), "(null)");
  EXPECT_NE(out.text().find("err 5623 - npMysqlStatementSelect has null table \n"),
            std::string::npos);
  // a name far longer than the server allows is refused rather than cut
  EXPECT_EQ(take(npMysqlStatementUse(std::string(300, 'a').c_str())), "(null)");
}

TEST(DbSql, TagAndChannelMapDefinitions) {
  // The whole text is compared because the order of the columns matters as much as their types:
  // the INSERT statements built above list values without column names.
  EXPECT_EQ(take(npdbGetFieldsDesc(kNPtableTag, nullptr)),
            "id int(10),record_id int(10),table_id int(10),title VARCHAR(250),"
            "description VARCHAR(250)");
  EXPECT_EQ(take(npdbGetFieldsDesc(kNPtableChMap, nullptr)),
            "id int(10),channel_id int(10),track_id int(10),attribute VARCHAR(250),"
            "track_table_id int(10),ch_map_table_id int(10),record_id int(10)");
  // Codes without a field table give null rather than an empty definition, which would otherwise
  // end up in a CREATE TABLE with no columns.
  EXPECT_EQ(take(npdbGetFieldsDesc(12, nullptr)), "(null)");
  EXPECT_EQ(take(npdbGetFieldsDesc(0, nullptr)), "(null)");
  // These tables are only checked for having a definition; the columns themselves aren't compared
  // here.
  for (int code : {kNPtableCamera, kNPtableGrid, kNPtablePin})
    EXPECT_NE(take(npdbGetFieldsDesc(code, nullptr)), "(null)") << code;
}

TEST(DbSql, NodeDefinitionHasTheNodeHeadersColumnsAndTheirTypes) {
  std::string desc = take(npdbGetFieldsDesc(kNPtableNode, nullptr));
  // The exact length notices a change in any name or type that alters the size of the text,
  // including columns that the checks below don't look at one by one.
  EXPECT_EQ(desc.size(), 1686u);
  std::vector<std::string> entries = split(desc, ',');
  // Stops the test on a wrong count, since the loops below index entries up to 93.
  ASSERT_EQ(entries.size(), 94u);

  char header[4096];
  ASSERT_GT(npWriteNodeHeaderText(header, sizeof header, false), 0);
  // The CSV header and the table definition must name the same 94 columns in the same order,
  // otherwise a row written for one would put its values under the wrong names in the other.
  std::vector<std::string> names = split(header, ',');
  ASSERT_EQ(names.size(), 94u);
  for (size_t i = 0; i < 94; i++) {
    // The column name is what stands before the first blank: "id int(10)" gives "id".
    EXPECT_EQ(entries[i].substr(0, entries[i].find(' ')), names[i]) << i;
  }
  const char* first[] = {"id int(10)",        "type int(10)",        "data int(10)",
                         "selected int(10)",  "parent_id int(10)",   "branch_level int(10)",
                         "child_id int(10)",  "child_index int(10)", "child_count int(10)"};
  for (int i = 0; i < 9; i++) EXPECT_EQ(entries[(size_t)i], first[i]);
  const char* last[] = {"tag_mode int(10)", "format_id int(10)", "table_id int(10)",
                        "record_id int(10)", "size int(10)"};
  // Five entries starting at index 89 reach index 93, the end of the 94 columns.
  for (int i = 0; i < 5; i++) EXPECT_EQ(entries[89 + (size_t)i], last[i]);

  // Gives the text after the first blank of the entry whose name matches in full, so "color_r"
  // doesn't find a longer name that begins the same way. An absent column gives "missing", which
  // shows in the failure message instead of an empty type.
  auto typeOf = [&](const std::string& column) {
    for (const std::string& e : entries)
      if (e.substr(0, e.find(' ')) == column) return e.substr(e.find(' ') + 1);
    return std::string("missing");
  };
  for (const char* c : {"color_shift", "line_width", "point_size", "ratio", "rotate_vec_s",
                        "scale_x", "translate_z", "proximity_y", "set_lo_x"})
    EXPECT_EQ(typeOf(c), "float") << c;
  for (const char* c : {"hide", "freeze", "aux_a_x", "segments_z", "proximity_mode_x", "color_r",
                        "color_a", "texture_id"})
    EXPECT_EQ(typeOf(c), "int(10)") << c;
}

TEST(DbSql, ColourTypesGiveIntegerColumnsAndUnlistedTypesOneColumnWithAWarning) {
  // The five fields give 3 + 1 + 1 + 4 + 4 = 13 columns. The colour type gives int(10) columns
  // despite the Float in its name, while the quaternion's components are float. kNPtypeFloatXY is
  // treated like the made-up type 99: one int(10) column under the plain field name, plus a
  // warning.
  const NPfield fields[] = {{1, kNPtypeFloatRGB, "tint", ""},
                            {2, kNPtypeFloatXY, "spot", ""},
                            {3, 99, "odd", ""},
                            {4, kNPtypeFloatXYZA, "quat", ""},
                            {5, kNPtypeBoolXYZS, "flags", ""}};
  NPoutputCapture out;
  char buffer[1024];
  ASSERT_GT(npdbWriteFieldsDesc(buffer, sizeof buffer, fields, 5), 0);
  EXPECT_STREQ(buffer,
               "tint_r int(10),tint_g int(10),tint_b int(10),spot int(10),odd int(10),"
               "quat_x float,quat_y float,quat_z float,quat_a float,"
               "flags_x int(10),flags_y int(10),flags_z int(10),flags_s int(10)");
  // Compares all the output, so a further warning from one of the three handled types would fail
  // the test as well. The order of the two lines follows the order of the fields.
  EXPECT_EQ(out.text(), "warn 7272 - unknown kNPtype: 39\nwarn 7272 - unknown kNPtype: 99\n");
}

TEST(DbSql, SignaturesMatchByNameAndTypeInOrder) {
  std::string tag = take(npdbGetFieldsDesc(kNPtableTag, nullptr));
  std::string node = take(npdbGetFieldsDesc(kNPtableNode, nullptr));
  // as MariaDB reports them, and as MySQL 8 does (no display width on int)
  std::string mariaTag =
      "id int(10),record_id int(10),table_id int(10),title varchar(250),description varchar(250)";
  std::string mysqlTag = "id int,record_id int,table_id int,title varchar(250),description varchar(250)";
  // Derives the server's form from the generated definition, so it follows along when node columns
  // are added.
  std::string mysqlNode = node;
  // Searching again from the start each time still ends, because the replacement "int" no longer
  // contains the seven characters of "int(10)".
  for (size_t at; (at = mysqlNode.find("int(10)")) != std::string::npos;)
    mysqlNode.replace(at, 7, "int");

  // The definition is a pointer to tag or node above, which outlive the array. The signature is
  // held by value, since many of them are put together in place.
  struct Case {
    std::string signature;
    const std::string* definition;
    bool ignoreCase;
    bool match;
    const char* why;
  } cases[] = {
      {node, &node, false, true, "the same text"},
      {mysqlNode, &node, false, true, "int without width"},
      {mariaTag, &tag, true, true, "varchar in lower case"},
      {mysqlTag, &tag, true, true, "both"},
      {mariaTag, &tag, false, false, "case counts for the node table"},
      {"ID int(10)" + node.substr(node.find(',')), &node, false, false, "ID for id"},
      {"ID int(10)" + mariaTag.substr(mariaTag.find(',')), &tag, true, true, "ID in a tag table"},
      {node.substr(0, node.rfind(',')), &node, false, false, "a column fewer"},
      {node + ",extra int(10)", &node, false, false, "a column more"},
      {"id float" + node.substr(node.find(',')), &node, false, false, "another type"},
      {"id int(11)" + node.substr(node.find(',')), &node, false, false, "another width"},
      {"type int(10),id int(10)" + node.substr(node.find(',', node.find(',') + 1)), &node, false,
       false, "two columns swapped"},
      {"", &node, false, false, "a table without fields"},
  };
  // A missing display width matches, but a different one doesn't: "int" fits int(10), "int(11)"
  // doesn't. Case is overlooked only when ignoreCase is set, and then for names as well as types.
  // The cut-off texts keep the comma they start at, so a new first entry can be put straight in
  // front of the rest.
  for (const Case& c : cases)
    EXPECT_EQ(npdbSignatureMatches(c.signature.c_str(), c.definition->c_str(), c.ignoreCase),
              c.match)
        << c.why;
}

}  // namespace
