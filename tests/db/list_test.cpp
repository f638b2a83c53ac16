// The database list, the lookups by name, USE and the active database; the table records and
// the recognition of the node and tag tables by their columns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/fields.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_sql.h"
#include "support/fixture.h"
#include "tests/db/db_util.h"

namespace {

// Starts each test with a record connected to the test server and its database list already read.
// Statements can go two ways: run() uses the program's own connection, sql_ a separate one that
// changes the server behind the program's back.
class DbList : public NPdbServerTest {
 protected:
  void SetUp() override {
    NPdbServerTest::SetUp();
    // A skip or a failed ASSERT in the base SetUp only leaves that function, so it has to be
    // checked here before start() relies on the server.
    if (IsSkipped() || HasFatalFailure()) return;
    start();
    host_ = data_->io.dbs.hosts[1];
    ASSERT_NE(host_->conn, nullptr) << started_;
  }
  // Looks the item up afresh at each call. A refresh replaces the items, so a pointer kept from
  // before one must not be used after it.
  NPdbItem* item(const std::string& name) {
    return npdbGetByNameAndHost(name.c_str(), host_, &data_->io.dbs);
  }
  // npdbGetFieldsDesc hands over heap text that the caller frees. A null becomes an empty string,
  // so a test fails on its comparison instead of crashing.
  std::string desc(int code) {
    char* text = npdbGetFieldsDesc(code, data_);
    std::string s = text ? text : "";
    free(text);
    return s;
  }
  // Runs a statement through the program's connection.
  int run(const std::string& statement) { return npdbHostQuery(host_, statement.c_str()); }
  // Borrowed from data_, which frees it on close.
  NPdbHost* host_ = nullptr;
};

TEST_F(DbList, RefreshListsEveryDatabaseAndPrintsThreeNamesThenDots) {
  for (const char* n : {"a", "b", "c", "d"}) createDatabase(dbName(n));
  // Other tests make and drop databases on the same server meanwhile: every name the refresh
  // lists must be on the server just before or just after it.
  std::vector<std::string> before = sql_.databases();
  // The start has already printed one listing; without the clear the search below could find that
  // older one.
  out_->clear();
  npdbRefreshDatabaseList(&data_->io.dbs);
  std::string text = out_->text();
  std::vector<std::string> after = sql_.databases();

  const std::string head = "host: " + server_.host + "  databases: ";
  size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  // atoi stops at the first character that is not a digit, so it reads just the count after the
  // heading. The list is compared with this printed count, as a count asked from the server could
  // have changed meanwhile.
  int listed = atoi(text.c_str() + at + head.size());
  // Four databases made above and at least three of the server's own. This also keeps listed - 3
  // positive for the row of dots.
  ASSERT_GE(listed, 7) << text;
  EXPECT_EQ(data_->io.dbs.dbCount, listed + 1);
  EXPECT_EQ(npTestCount(text, "add DB: "), 3);
  ASSERT_GE(data_->io.dbs.dbCount, 4);
  // Three names are printed and each further database becomes one dot: with 9 listed, the third
  // name is followed by a line of 6 dots.
  EXPECT_NE(text.find("add DB: " + std::string(data_->io.dbs.dbList[3]->name) + "\n" +
                      std::string(listed - 3, '.') + "\n"),
            std::string::npos)
      << text;
  for (const char* n : {"a", "b", "c", "d"}) EXPECT_NE(item(dbName(n)), nullptr) << n;
  for (int i = 1; i < data_->io.dbs.dbCount; i++) {
    std::string name = data_->io.dbs.dbList[i]->name;
    EXPECT_EQ(data_->io.dbs.dbList[i]->id, i);
    EXPECT_TRUE(std::find(before.begin(), before.end(), name) != before.end() ||
                std::find(after.begin(), after.end(), name) != after.end())
        << name;
  }
}

TEST_F(DbList, UseMakesTheDatabaseActiveAndTheActiveItemSurvivesARefresh) {
  createDatabase(dbName("scene"));
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* scene = item(dbName("scene"));
  ASSERT_NE(scene, nullptr);
  out_->clear();
  // npdbUse sends the statement first and switches activeDB and inUseDB only when the server
  // accepts it; the ghost case at the end shows the other branch.
  ASSERT_EQ(npdbUse(scene, data_), 0);
  EXPECT_NE(out_->text().find("query: USE `" + dbName("scene") + "`\n"), std::string::npos);
  EXPECT_NE(out_->text().find("\nActive Database is now " + dbName("scene") + "\n"),
            std::string::npos);
  EXPECT_EQ(data_->io.dbs.activeDB, scene);
  EXPECT_EQ(std::string(data_->io.dbs.inUseDB), dbName("scene"));
  EXPECT_EQ(npdbGetByName(dbName("scene").c_str(), data_), scene);

  // a load or save fills the id map; the refresh makes new items and carries it over
  scene->idMap = npdbNewIdMap();
  ASSERT_NE(scene->idMap, nullptr);
  // Arbitrary numbers. Entry 17 must come through the refresh, and its neighbour 18 must still be
  // -1, so the map is carried over unshifted.
  scene->idMap[17] = 4711;
  npdbRefreshDatabaseList(&data_->io.dbs);
  // From here on scene is stale, as the refresh made a new item for the same name; the active one
  // has to be fetched again.
  NPdbItem* again = data_->io.dbs.activeDB;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::string(again->name), dbName("scene"));
  EXPECT_EQ(again, item(dbName("scene")));
  ASSERT_NE(again->idMap, nullptr);
  EXPECT_EQ(again->idMap[17], 4711);
  EXPECT_EQ(again->idMap[18], -1);

  // a database that went away leaves no active item behind
  ASSERT_TRUE(sql_.exec("DROP DATABASE " + NPtestSql::quote(dbName("scene"))));
  npdbRefreshDatabaseList(&data_->io.dbs);
  EXPECT_EQ(item(dbName("scene")), nullptr);
  // activeDB falls back to the placeholder and not to null, so code that reads the active item's
  // name needs no null check.
  EXPECT_EQ(data_->io.dbs.activeDB, data_->io.dbs.placeholder);
  EXPECT_STREQ(data_->io.dbs.activeDB->name, "");
  EXPECT_STREQ(data_->io.dbs.inUseDB, "");

  // USE of a database the server does not have fails and changes nothing
  NPdbItem* ghost = npdbAddDbItem(dbName("ghost").c_str(), host_, &data_->io.dbs);
  // Listed by hand, without a database behind it, so the lookup succeeds and the failure has to
  // come from the server: 1049 is its number for an unknown database.
  ASSERT_NE(ghost, nullptr);
  out_->clear();
  EXPECT_EQ(npdbUse(ghost, data_), 5576);
  EXPECT_NE(out_->text().find("mysql err: 1049 - "), std::string::npos) << out_->text();
  EXPECT_EQ(data_->io.dbs.activeDB, data_->io.dbs.placeholder);
}

TEST_F(DbList, NamesWithQuotesBackticksAndSemicolonsAreNeverRunAsSql) {
  std::string victim = dbName("victim");
  createDatabase(victim);
  // Inside a quoted MySQL name a backtick is written twice, so a`b becomes `a``b`. If the second
  // name were pasted in undoubled, its backtick would end the name and the DROP behind it would
  // become a statement of its own.
  const std::string names[] = {dbName("a`b'c;d\"e"),
                               dbName("x`; DROP DATABASE `" + victim + "`; --"),
                               dbName("sp ace-dash")};
  for (const std::string& name : names) {
    char* create = npMysqlStatementCreateDatabase(name.c_str());
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(run(create), 0) << create;
    free(create);
  }
  npdbRefreshDatabaseList(&data_->io.dbs);
  std::vector<std::string> server = sql_.databases();
  for (const std::string& name : names) {
    // Compared with the server's own list, so a name that was cut or altered on the way fails even
    // if the program is consistent with itself.
    EXPECT_NE(std::find(server.begin(), server.end(), name), server.end()) << name;
    NPdbItem* it = item(name);
    ASSERT_NE(it, nullptr) << name;
    EXPECT_EQ(std::string(it->name), name);
    EXPECT_EQ(npdbUse(it, data_), 0) << name;
  }
  // The victim still exists after both the CREATE and the USE statements have carried the hostile
  // name.
  EXPECT_NE(std::find(server.begin(), server.end(), victim), server.end());
  // the program's connection now has the last of them in use, whatever its name holds
  EXPECT_STREQ(data_->io.dbs.inUseDB, names[2].c_str());
}

TEST_F(DbList, TheSameNameOnTwoHostsPrefersTheActiveItemsHost) {
  // a second host record for the same server under another address text
  NPdbs* dbs = &data_->io.dbs;
  NPdbHost* second = npdbNewHost();
  ASSERT_NE(second, nullptr);
  // The id is the index in hosts, so it is taken before hostCount goes up. Once stored there, the
  // record belongs to dbs and the test does not free it.
  second->id = dbs->hostCount;
  snprintf(second->hostIP, sizeof second->hostIP, "%s:%d", server_.host.c_str(), server_.port);
  snprintf(second->user, sizeof second->user, "%s", server_.user.c_str());
  snprintf(second->password, sizeof second->password, "%s", server_.password.c_str());
  snprintf(second->dbType, sizeof second->dbType, "mysql");
  // Shared with the first host: the function set belongs to the library binding, so one set serves
  // several hosts.
  second->funcSet = host_->funcSet;
  dbs->hosts[dbs->hostCount++] = second;
  // Connected before the refresh, which asks each connected host for its databases; the same
  // server is then listed twice.
  ASSERT_EQ(npdbConnect(second), 0);
  createDatabase(dbName("twice"));
  npdbRefreshDatabaseList(dbs);

  NPdbItem* onFirst = npdbGetByNameAndHost(dbName("twice").c_str(), host_, dbs);
  NPdbItem* onSecond = npdbGetByNameAndHost(dbName("twice").c_str(), second, dbs);
  ASSERT_NE(onFirst, nullptr);
  ASSERT_NE(onSecond, nullptr);
  EXPECT_NE(onFirst, onSecond);
  EXPECT_GT(onSecond->id, onFirst->id);  // host by host
  // The second host comes first because it is the telling case: a plain search from the front
  // would return onFirst. Switching back afterwards rules out a search that prefers the later
  // item.
  ASSERT_EQ(npdbUse(onSecond, data_), 0);
  EXPECT_EQ(dbs->activeDB, onSecond);
  EXPECT_EQ(npdbGetByName(dbName("twice").c_str(), data_), onSecond);
  ASSERT_EQ(npdbUse(onFirst, data_), 0);
  EXPECT_EQ(npdbGetByName(dbName("twice").c_str(), data_), onFirst);
}

TEST_F(DbList, ListFullRefusesFurtherItems) {
  NPdbs* dbs = &data_->io.dbs;
  int before = dbs->dbCount;
  // Only the count is raised; the slots behind it stay unfilled. It has to be put back before
  // anything else walks the list, the close included.
  dbs->dbCount = kNPdbMax;
  out_->clear();
  EXPECT_EQ(npdbAddDbItem("one_more", host_, dbs), nullptr);
  EXPECT_EQ(out_->text(), "err 5582 - kNPdbMax hit \n");
  dbs->dbCount = before;
}

// ---- tables ----

TEST_F(DbList, TheThreeSceneTablesAreAcceptedAndRecognisedBack) {
  std::string db = dbName("tables");
  createDatabase(db);
  const struct {
    const char* table;
    int code;
    int columns;
  } tables[] = {{"node_tbl", kNPtableNode, 94}, {"tag_tbl", kNPtableTag, 5},
                {"chMap_tbl", kNPtableChMap, 7}};
  for (const auto& t : tables) {
    // The statement is heap text to be freed here. It runs on the program's connection, so the
    // column descriptions are tried against the real server.
    char* statement = npdbStatementCreateTableIn(db.c_str(), t.table, desc(t.code).c_str());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(run(statement), 0) << statement;
    free(statement);
  }
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* it = item(db);
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(npdbGetTbls(host_, it), 0) << out_->text();
  ASSERT_EQ(it->tableCount, 3);
  for (int i = 0; i < 3; i++) {
    NPdbTable* t = nullptr;
    // Matched by name because the server chooses the order of the tables, which need not be the
    // order they were created in.
    for (int k = 0; k < 3; k++)
      if (std::string(it->tables[k]->name) == tables[i].table) t = it->tables[k];
    ASSERT_NE(t, nullptr) << tables[i].table;
    EXPECT_EQ(t->fieldCount, tables[i].columns) << tables[i].table;
    EXPECT_EQ(t->db, it);
  }
  NPdbTable* node = npdbFindNodeTbl(it, data_);
  NPdbTable* tag = npdbFindTagTbl(it, data_);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(tag, nullptr);
  EXPECT_STREQ(node->name, "node_tbl");
  EXPECT_STREQ(tag->name, "tag_tbl");
  char signature[kNPdbFieldsDescMax];
  ASSERT_NE(npdbGetTableDesc(tag, signature), nullptr);
  // The columns as the server reports them, name and type joined by commas with none at the end.
  // The recognition compares such text, so a change in spelling here would stop tables from being
  // found.
  EXPECT_STREQ(signature,
               "id int(10),record_id int(10),table_id int(10),title varchar(250),"
               "description varchar(250)");

  // a second read replaces the records
  ASSERT_EQ(npdbGetTbls(host_, it), 0);
  // Still 3 and not 6. The pointers taken before the second read, such as node and tag, refer to
  // records it has replaced.
  EXPECT_EQ(it->tableCount, 3);
}

TEST_F(DbList, TablesAreRecognisedByTheirColumnsNotTheirNames) {
  std::string db = dbName("shapes");
  createDatabase(db);
  std::string node = desc(kNPtableNode);
  std::string qdb = NPtestSql::quote(db) + ".";
  // The letters in front put the near misses before e_scene in the server's order, so each is
  // examined first. They differ by one column less, another type for id, an upper-case ID, or the
  // first two columns swapped. The node table's names thus match by exact case, while f_upper_tag
  // shows that the tag table's do not.
  struct {
    const char* name;
    std::string columns;
  } made[] = {
      {"a_fewer", node.substr(0, node.rfind(','))},
      {"b_float_id", "id float" + node.substr(node.find(','))},
      {"c_upper_id", "ID int(10)" + node.substr(node.find(','))},
      {"d_swapped", "type int(10),id int(10)" + node.substr(node.find(',', node.find(',') + 1))},
      {"e_scene", node},
      {"f_upper_tag", "ID INT(10),RECORD_ID int(10),table_id int(10),TITLE varchar(250),"
                      "description VARCHAR(250)"},
      {"g_second_scene", node},
  };
  for (auto& m : made) {
    std::string error;
    ASSERT_TRUE(sql_.exec("CREATE TABLE " + qdb + NPtestSql::quote(m.name) + "(" + m.columns + ")",
                          &error))
        << m.name << ": " << error;
  }
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* it = item(db);
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(npdbGetTbls(host_, it), 0);
  ASSERT_EQ(it->tableCount, 7);
  NPdbTable* found = npdbFindNodeTbl(it, data_);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "e_scene");  // the first of the two in the server's order
  NPdbTable* tagFound = npdbFindTagTbl(it, data_);
  ASSERT_NE(tagFound, nullptr);
  EXPECT_STREQ(tagFound->name, "f_upper_tag");
}

TEST_F(DbList, AddTableKeepsOneRecordPerName) {
  NPdbItem* it = npdbNewItem();
  NPdbTable* a = npdbNewTable(it, "node_tbl", "id int(10)");
  ASSERT_EQ(npdbAddTable(it, a), a);
  EXPECT_EQ(a->id, 0);
  NPdbTable* b = npdbNewTable(it, "node_tbl", "id int(10)");
  out_->clear();
  // For a duplicate name the existing record is returned and b is not taken over, so the test
  // still owns b and frees it. The accepted record a goes with the item.
  EXPECT_EQ(npdbAddTable(it, b), a);
  EXPECT_EQ(out_->text(), "\nTable already exists\n");
  EXPECT_EQ(it->tableCount, 1);
  npdbFreeTable(b);
  char signature[kNPdbFieldsDescMax];
  ASSERT_NE(npdbGetTableDesc(a, signature), nullptr);
  EXPECT_STREQ(signature, "");  // a record a save made has no fields
  EXPECT_EQ(npdbFindNodeTbl(it, data_), nullptr);  // no host: nothing to compare with
  npdbFreeItem(it);
}

TEST_F(DbList, AMissingResultIsReportedAndNeverUsed) {
  std::string db = dbName("kept");
  createDatabase(db);
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* it = item(db);
  ASSERT_NE(it, nullptr);
  // A record made by hand, whose only job is to show that a failed read leaves the old list in
  // place.
  NPdbTable* mine = npdbNewTable(it, "mine", "");
  npdbAddTable(it, mine);
  out_->clear();
  // no statement ran before: there is no result to store
  EXPECT_EQ(npdbSetTables(host_, it), 5565);
  EXPECT_NE(out_->text().find("err 5565 - npdbSetFields failed to store result \n"),
            std::string::npos);
  // The number is 0 because the server has no error to report when nothing was asked. A missing
  // result must therefore be noticed by the null pointer, not by the error number.
  EXPECT_NE(out_->text().find("mysql err: 0 - "), std::string::npos) << out_->text();
  EXPECT_EQ(it->tableCount, 1);  // left as it was
  EXPECT_EQ(it->tables[0], mine);

  // a listing of a database the server does not have fails and keeps the records too
  NPdbItem* ghost = npdbAddDbItem(dbName("nowhere").c_str(), host_, &data_->io.dbs);
  out_->clear();
  // The statement itself fails here, so the code is that of the query, 5576, and no result is
  // asked for.
  EXPECT_EQ(npdbGetTbls(host_, ghost), 5576);
  EXPECT_NE(out_->text().find("mysql err: 1049 - "), std::string::npos) << out_->text();
  EXPECT_EQ(ghost->tableCount, 0);
}

}  // namespace
