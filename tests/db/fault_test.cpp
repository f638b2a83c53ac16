// Database work that the server interrupts, refuses or stalls: a load whose rows stop part way,
// a new database whose save fails, an UPDATE the server refuses, a server that stops answering
// (a server of the test's own, stopped with SIGSTOP), and the messages of one save and one load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_types.h"
#include "core/npdata.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/tag.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_load.h"
#include "db/db_save.h"
#include "files/node_csv.h"
#include "render/hud.h"
#include "support/fixture.h"
#include "support/run_folder.h"
#include "support/x_session.h"
#include "tests/db/db_util.h"
#include "tests/files/files_util.h"

namespace {

double seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool queued(NPdata* data, const std::string& part) {
  for (const std::string& line : npTestQueued(data))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// The scene's nodes outside the HUD, by id, each with its node table row.
std::map<int, std::string> sceneRows(NPdata* data) {
  std::map<int, std::string> rows;
  for (int id = 1; id < kNPnodeMax; id++) {
    NPnode* node = data->map.nodeID[id];
    if (!node || node->type == kNodeHUD) continue;
    char text[kNPnodeRowMax];
    int n = npWriteNodeRow(text, node, data);
    rows[id] = std::string(text, (size_t)(n > 0 ? n : 0));
  }
  return rows;
}

class DbFault : public NPdbServerTest {
 protected:
  void SetUp() override {
    NPdbServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    data_->ctrl.startupPrint = 0;  // posts reach the queue, as in a running window
  }
  // A pin tree of `count` nodes under one root.
  NPnode* tree(int count) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data_);
    NPnode* parent = root;
    for (int i = 1; i < count; i++) {
      NPnode* node = npNodeNew(kNodePin, parent, data_);
      if (i % 10 == 0) parent = node;
    }
    return root;
  }
  // Starts the layer against host 1 as it is pointed now.
  NPdbHost* connect() {
    start();
    NPdbHost* host = data_->io.dbs.hosts[1];
    EXPECT_NE(host->conn, nullptr) << started_;
    return host;
  }
};

// ---- a load whose rows stop part way ----

TEST_F(DbFault, ALoadWhoseRowsAreCutOffLeavesTheSceneAsItWasAndPostsAFailure) {
  NPtestRelay relay(server_.port);
  pointHostAt("127.0.0.1:" + std::to_string(relay.port()), 0);
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  tree(3000);
  std::string name = dbName("cut");
  NPdbItem* saved = npdbSaveAs(name.c_str(), host, data_);
  ASSERT_NE(saved, nullptr);
  std::string other = dbName("active");
  ASSERT_NE(npdbSaveAs(other.c_str(), host, data_), nullptr);  // the active database now
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* item = npdbGetByNameAndHost(name.c_str(), host, &data_->io.dbs);
  ASSERT_NE(item, nullptr);
  NPdbItem* active = data_->io.dbs.activeDB;
  ASSERT_STREQ(active->name, other.c_str());
  // the main grid is a node the rows write into: it must get its own values back
  data_->map.roots[2]->aux_a = NPfloatXYZ{7, 8, 9};
  std::map<int, std::string> before = sceneRows(data_);
  int roots = data_->map.nodeRootCount;
  int lastId = gLastNodeID;

  data_->io.msg.queIndex = 0;
  out_->clear();
  relay.cutAfter(400 * 1000);  // the table's rows are about a megabyte
  int code = npdbLoadDatabase(item, data_);
  ASSERT_TRUE(relay.wasCut());
  EXPECT_NE(code, 0);
  std::string text = out_->text();
  EXPECT_EQ(text.find("Done Loading DB"), std::string::npos) << text;
  EXPECT_EQ(text.find("DB loaded: "), std::string::npos) << text;
  std::vector<std::string> shown = npTestQueued(data_);
  bool failure = false;
  for (const std::string& line : shown)
    if (line.find("err 5419 - DB load of " + name + " interrupted after ") == 0 &&
        line.find(" rows: mysql err: 2013") != std::string::npos)
      failure = true;
  std::string all;
  for (const std::string& line : shown) all += line + "\n";
  EXPECT_TRUE(failure) << all;
  EXPECT_TRUE(queued(data_, "err 5609 - failed to load DB: " + name));
  // the scene is as it was: the same nodes with the same values, nothing waiting to be sorted
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  EXPECT_EQ(sceneRows(data_), before);
  EXPECT_GT(gLastNodeID, lastId);  // nodes were made, and went again
  EXPECT_EQ(data_->map.orphanCount, 0);
  // and the active database is the one before
  EXPECT_EQ(data_->io.dbs.activeDB, active);
  EXPECT_STREQ(data_->io.dbs.inUseDB, other.c_str());

  // the same load through a connection that holds goes through
  ASSERT_TRUE(relay.restore());
  out_->clear();
  EXPECT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  EXPECT_NE(out_->text().find("Done Loading DB: " + name), std::string::npos);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
}

// ---- a failed new-database save ----

TEST_F(DbFault, AFailedNewDatabaseSaveDropsTheDatabaseItMadeAndNoOther) {
  // a user that may create and drop this test's databases but not write rows into them
  std::string user = npTestDbPrefix() + "w";
  std::string error;
  ASSERT_TRUE(sql_.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'pw'", &error)) << error;
  struct DropUser {
    NPtestSql* sql;
    std::string user;
    ~DropUser() { sql->exec("DROP USER '" + user + "'@'%'"); }
  } dropUser{&sql_, user};
  std::string pattern;
  for (char c : npTestDbPrefix()) pattern += (c == '_') ? std::string("\\_") : std::string(1, c);
  ASSERT_TRUE(sql_.exec("GRANT CREATE, DROP, SELECT ON `" + pattern + "%`.* TO '" + user + "'@'%'",
                        &error))
      << error;
  NPdbHost* host1 = data_->io.dbs.hosts[1];
  snprintf(host1->user, sizeof host1->user, "%s", user.c_str());
  snprintf(host1->password, sizeof host1->password, "pw");
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  std::string kept = dbName("kept");
  createDatabase(kept);
  tree(30);

  std::string name = dbName("refused");
  data_->io.msg.queIndex = 0;
  out_->clear();
  EXPECT_EQ(npdbSaveAs(name.c_str(), host, data_), nullptr);
  std::vector<std::string> names = sql_.databases();
  EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << out_->text();
  EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1);
  EXPECT_TRUE(queued(data_, "err 5607 - save failed, database " + name + " dropped again"))
      << out_->text();
  EXPECT_EQ(npdbGetByNameAndHost(name.c_str(), host, &data_->io.dbs), nullptr);
  EXPECT_STRNE(data_->io.dbs.activeDB ? data_->io.dbs.activeDB->name : "", name.c_str());

  // a name the server already has is refused before anything is made, and stays
  out_->clear();
  EXPECT_EQ(npdbSaveAs(kept.c_str(), host, data_), nullptr);
  names = sql_.databases();
  EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << out_->text();
}

// ---- an UPDATE the server refuses ----

TEST_F(DbFault, AnUpdateTheServerRefusesIsShownAndNotReportedDone) {
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  NPnode* root = tree(5);
  std::string name = dbName("upd");
  ASSERT_NE(npdbSaveAs(name.c_str(), host, data_), nullptr);
  NPconsole* console = &data_->io.gl.overlay.console;
  npCtrlDbConsole(data_);
  ASSERT_EQ(console->mode, kNPconsoleModeDB);
  auto type = [&](const std::string& line) {
    data_->io.msg.queIndex = 0;
    out_->clear();
    console->inputText[0] = '\0';
    console->cursor = 0;
    for (char c : line) npConsoleKey((unsigned char)c, kNPconsoleKeyKindAscii, data_);
    npConsoleKey(13, kNPconsoleKeyKindAscii, data_);
    npdbUpdate(data_);  // the next frame
  };
  float scale = root->scale.x;
  type("set scale_x = 1e308 * 10");
  EXPECT_TRUE(queued(data_, "err 5610 - UPDATE refused: mysql err: 1690 - ")) << out_->text();
  EXPECT_EQ(out_->text().find("Done Updating DB"), std::string::npos) << out_->text();
  EXPECT_EQ(root->scale.x, scale);

  type("sel id = 1e308 * 10");
  EXPECT_TRUE(queued(data_, "err 5610 - UPDATE refused: mysql err: 1690 - ")) << out_->text();
  EXPECT_EQ(out_->text().find("Done Updating DB"), std::string::npos) << out_->text();

  // one the server takes is done as before
  type("set scale_x = 2");
  EXPECT_NE(out_->text().find("Done Updating DB: " + name), std::string::npos) << out_->text();
  EXPECT_FLOAT_EQ(root->scale.x, 2.0f);
}

// ---- what one save and one load say ----

TEST_F(DbFault, OneSaveAndOneLoadEachSayOnceWhichDatabaseBecameActive) {
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  tree(5);
  // the HUD's tool box shows the tool's name, whatever a load does to the tags
  NPnode* toolBox = npHUDItem(data_, kNPhudTool);
  ASSERT_NE(toolBox, nullptr);
  npHUDSetText(toolBox, "tool: Combo    ");
  std::string name = dbName("once");
  out_->clear();
  NPdbItem* item = npdbSaveAs(name.c_str(), host, data_);
  ASSERT_NE(item, nullptr);
  std::string text = out_->text();
  EXPECT_EQ(npTestCount(text, "Active Database is now "), 1) << text;
  EXPECT_NE(text.find("\nActive Database is now " + name + "\n"), std::string::npos);
  EXPECT_NE(text.find("\n1722 idMap allocated\n"), std::string::npos) << text;

  npdbSaveNewDatabase(data_);
  text = out_->text();
  size_t done = text.find("Done Saving Database: ");
  ASSERT_NE(done, std::string::npos) << text;
  EXPECT_EQ(text[done - 1], '\n') << text;  // every message ends its line
  std::string stamped = text.substr(done + 22, text.find('\n', done) - done - 22);
  sql_.exec("DROP DATABASE " + NPtestSql::quote(stamped));

  std::string another = dbName("other");
  ASSERT_NE(npdbSaveAs(another.c_str(), host, data_), nullptr);
  npdbRefreshDatabaseList(&data_->io.dbs);
  item = npdbGetByNameAndHost(name.c_str(), host, &data_->io.dbs);
  ASSERT_NE(item, nullptr);
  out_->clear();
  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  text = out_->text();
  EXPECT_EQ(npTestCount(text, "Active Database is now "), 1) << text;
  EXPECT_EQ(text.find("1722 idMap is NULL1722"), std::string::npos) << text;
  EXPECT_STREQ(toolBox->textTag->title, "tool: Combo    ");
}

// ---- the load-update after a load into a scene that holds the row ids already ----

TEST_F(DbFault, TheLoadUpdateAfterALoadReachesTheNodesTheLoadMade) {
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  NPnode* root = tree(4);
  NPnode* child = root->children[0];
  std::string name = dbName("map");
  ASSERT_NE(npdbSaveAs(name.c_str(), host, data_), nullptr);
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* item = npdbGetByNameAndHost(name.c_str(), host, &data_->io.dbs);
  ASSERT_NE(item, nullptr);
  // the scene still holds the saved nodes, so the loaded ones get other ids
  ASSERT_EQ(npdbLoadDatabase(item, data_), 0) << out_->text();
  NPdbItem* active = data_->io.dbs.activeDB;
  ASSERT_NE(active->idMap, nullptr);
  int loadedId = active->idMap[child->id];
  ASSERT_GT(loadedId, 0);
  ASSERT_NE(loadedId, child->id);
  NPnode* loaded = data_->map.nodeID[loadedId];
  ASSERT_NE(loaded, nullptr);

  ASSERT_TRUE(sql_.exec("UPDATE " + NPtestSql::quote(name) +
                        ".node_tbl SET scale_x = 4.5, selected = 1 WHERE id = " +
                        std::to_string(child->id)));
  float scale = child->scale.x;
  out_->clear();
  ASSERT_EQ(npdbLoadUpdate(data_), 0) << out_->text();
  EXPECT_FLOAT_EQ(loaded->scale.x, 4.5f);  // row -> the node the load made for it
  EXPECT_EQ(loaded->selected, 1);
  EXPECT_EQ(child->scale.x, scale);  // not the node whose id the row carries
  EXPECT_EQ(child->selected, 0);
}

// ---- a server that stops answering ----

class DbStalled : public DbFault {
 protected:
  void SetUp() override {
    NPtestDbServer shared;
    NP_NEED_DB_SERVER(shared);  // the suite runs with MariaDB; a server of our own is made here
    std::string error;
    if (!own_.start(&error)) GTEST_SKIP() << error;
    // the fixture's checks go to our own server, never to the shared one
    setenv("QARO_TEST_DB_HOST", "127.0.0.1", 1);
    setenv("QARO_TEST_DB_PORT", std::to_string(own_.server().port).c_str(), 1);
    setenv("QARO_TEST_DB_USER", "root", 1);
    setenv("QARO_TEST_DB_PASSWORD", "", 1);
    DbFault::SetUp();
    sharedKept_ = shared;
  }
  void TearDown() override {
    own_.resume();
    DbFault::TearDown();
    setenv("QARO_TEST_DB_HOST", sharedKept_.host.c_str(), 1);
    setenv("QARO_TEST_DB_PORT", std::to_string(sharedKept_.port).c_str(), 1);
    setenv("QARO_TEST_DB_USER", sharedKept_.user.c_str(), 1);
    setenv("QARO_TEST_DB_PASSWORD", sharedKept_.password.c_str(), 1);
  }
  NPtestPrivateServer own_;
  NPtestDbServer sharedKept_;
};

TEST_F(DbStalled, ASaveToAStoppedServerEndsWithATimeOutAndTheCloseDoesNotWait) {
  NPdbHost* host1 = data_->io.dbs.hosts[1];
  host1->readTimeout = 2;
  host1->writeTimeout = 2;
  host1->connectTimeout = 2;
  host1->pingTimeout = 30;  // a ping that would outlast the close
  data_->io.dbs.pingPeriod = 100;
  data_->io.dbs.pingJoinWait = 500;
  NPdbHost* host = connect();
  ASSERT_NE(host->conn, nullptr);
  tree(10);

  own_.stop();
  data_->io.msg.queIndex = 0;
  out_->clear();
  double start = seconds();
  npdbSaveNewDatabase(data_);
  double took = seconds() - start;
  EXPECT_LT(took, 30.0);
  EXPECT_TRUE(queued(data_, "err 5402 - failed to Save DB: ")) << out_->text();
  EXPECT_TRUE(queued(data_, "err 5604 - no answer from 127.0.0.1 within 2 s")) << out_->text();

  // the pinging thread is inside a ping that the stopped server never answers
  qaro_x::pause(0.5);
  start = seconds();
  npdbClose(data_);
  closed_ = true;
  EXPECT_LT(seconds() - start, 5.0);
  EXPECT_NE(out_->text().find("err 5606 - DB host pinging thread did not end within 500 ms"),
            std::string::npos)
      << out_->text();
  own_.resume();
}

TEST_F(DbStalled, TheProgramEndsSoonAfterItsWindowClosesWhileTheServerIsStopped) {
  NPtestDbServer server = own_.server();
  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  npTestWriteFile(run.file("usr/csv/qaroglobals.csv"), npTestDbGlobals(server));
  std::string address = server.host + ":" + std::to_string(server.port);
  using namespace qaro_x;
  PrivateXServer screen;
  std::string error;
  ASSERT_TRUE(screen.start(&error, 1024, 768)) << error;
  QaroProcess qaro;
  ASSERT_TRUE(qaro.start(run.program(), {"DISPLAY=" + screen.display()}));
  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 120)) << qaro.out() << qaro.err();
  ASSERT_NE(qaro.out().find("connected mysql host: " + address + "\n"), std::string::npos)
      << qaro.out();
  unsigned long window = 0;
  {
    const char* previous = getenv("DISPLAY");
    std::string kept = previous ? previous : "";
    setenv("DISPLAY", screen.display().c_str(), 1);
    window = findWindow("Qaro\\+Vu", 60);
    previous ? setenv("DISPLAY", kept.c_str(), 1) : unsetenv("DISPLAY");
  }
  ASSERT_NE(window, 0u);

  // stopped long enough for a ping pass to meet the silent server
  own_.stop();
  size_t mark = qaro.mark();
  EXPECT_TRUE(qaro.waitFor("err 5528 - ping failed host: " + address, mark, 30)) << qaro.out();
  pause(11.0);  // the next pass is on its way when the window closes
  ScreenGrabber x;
  ASSERT_TRUE(x.open(screen.display(), &error)) << error;
  double start = now();
  ASSERT_TRUE(x.closeByWM(window));
  int status = qaro.wait(30);
  double took = now() - start;
  x.close();
  own_.resume();
  EXPECT_LT(took, 10.0) << qaro.out();
  EXPECT_EQ(status, 0) << qaro.out() << qaro.err();
  EXPECT_EQ(qaro.err().find("Sanitizer"), std::string::npos) << qaro.err();
}

}  // namespace
