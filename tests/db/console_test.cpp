// The database console: its menu and pages, each command typed on its input line, and commands
// 21 and 22; and what the console and commands say without a client library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "ctrl/cmd_types.h"
#include "ctrl/command.h"
#include "db/db.h"
#include "db/db_console.h"
#include "db/db_internal.h"
#include "db/db_save.h"
#include "db/db_update.h"
#include "platform/os.h"
#include "support/fixture.h"
#include "tests/db/db_util.h"
#include "net/github.h"
#include "tests/files/files_util.h"

namespace {

// Keys as the keyboard gives them to the open console.
void typeLine(NPdata* data, const std::string& line) {
  // The cast keeps a byte above 127 positive: char may be signed, and the key code would then be
  // negative. Character 13, the carriage return, ends the line, so the command runs inside the
  // last npConsoleKey call.
  for (char c : line) npConsoleKey((unsigned char)c, kNPconsoleKeyKindAscii, data);
  npConsoleKey(13, kNPconsoleKeyKindAscii, data);
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds on the server fixture: the base class opens the test's own SQL connection and drops the
// prefixed databases afterwards, while this class starts the program's database layer and keeps
// pointers to its host and console. Tests can thus compare what the console says with what sql_
// reads straight from the server.
class DbConsole : public NPdbServerTest {
 protected:
  void SetUp() override {
    NPdbServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only. Without this
    // check the code below would go on with data_ not yet set.
    if (IsSkipped() || HasFatalFailure()) return;
    start();
    // Slot 1 is the host the base SetUp pointed at the test server. conn is filled by start(), so
    // it can be checked only after that call; the start-up text in started_ explains a failure.
    host_ = data_->io.dbs.hosts[1];
    ASSERT_NE(host_->conn, nullptr) << started_;
    data_->ctrl.startupPrint = 0;  // the window is up: posts reach the console's queue
    console_ = &data_->io.gl.overlay.console;
  }
  // What the console shows of one typed line, typed on an empty input (a refused line stays in
  // the input, and the next key adds to it).
  std::vector<std::string> run(const std::string& line) {
    // Queue and captured output are emptied first, so what a test finds afterwards comes from this
    // one line. The result holds the queued console lines; messages that went to the output are
    // read from out_.
    data_->io.msg.queIndex = 0;
    out_->clear();
    console_->inputText[0] = '\0';
    console_->cursor = 0;
    typeLine(data_, line);
    return npTestQueued(data_);
  }
  // The queue is emptied before opening and not after, so the header, menu page and prompt are
  // still there for npTestQueued. A failed ASSERT here leaves only this helper, and the calling
  // test goes on.
  void open() {
    data_->io.msg.queIndex = 0;
    npCtrlDbConsole(data_);
    ASSERT_EQ(console_->mode, kNPconsoleModeDB);
  }
  int items() { return console_->menuList ? console_->menuList->itemCount : -1; }
  NPdbHost* host_ = nullptr;
  NPconsole* console_ = nullptr;
};

TEST_F(DbConsole, TheMenuListsEveryDatabaseOnAPageOfTwenty) {
  // Created after SetUp has already run npdbStart, so its row can appear only if opening the
  // console reads the server's list again.
  createDatabase(dbName("menu_a"));
  open();
  std::vector<std::string> queued = npTestQueued(data_);
  // Lines queued ahead of the header are skipped: fixed positions such as shown[2] count from the
  // 'Esc' line. The size check comes before them because shown[15] is also read, for the failure
  // text.
  auto esc = std::find(queued.begin(), queued.end(), "'Esc' to exit console");
  ASSERT_NE(esc, queued.end());
  std::vector<std::string> shown(esc, queued.end());
  ASSERT_GE(shown.size(), 20u);
  EXPECT_EQ(shown[2], "|                         Database Command Console                            |");
  EXPECT_TRUE(has(shown, "|   # | Database                         | Location               |   Nodes   |"))
      << shown[15];
  std::vector<std::string> names = sql_.databases();
  EXPECT_EQ(items(), (int)names.size());
  char line[256];
  // find gives a position from 0 and the menu numbers from 1: a name third in SHOW DATABASES has
  // position 2 and is listed as 3. The test thus also relies on the menu keeping the server's
  // order.
  int index = (int)(std::find(names.begin(), names.end(), dbName("menu_a")) - names.begin()) + 1;
  snprintf(line, sizeof line, "|%4d.| %-33s| %-23s|%10d |", index, dbName("menu_a").c_str(),
           server_.host.c_str(), 0);
  if (index <= 20) {
    EXPECT_TRUE(has(shown, line)) << line;
  }
  int last = std::min(20, items());
  snprintf(line, sizeof line, "| items %3d to %-3d (of %-3d) | %-47s |", 1, last, items(),
           "No Active DB - load, save or use to make ACTIVE");
  EXPECT_TRUE(has(shown, line)) << line;
  EXPECT_EQ(shown.back(), ">");
  EXPECT_EQ(console_->active, 1);

  // only the console's own lines reach it while it is open
  data_->io.msg.queIndex = 0;
  npPostMsg("a status line", kNPmsgStatus, data_);
  npPostMsg("a console line", kNPmsgConsole, data_);
  EXPECT_EQ(npTestQueued(data_), std::vector<std::string>{"a console line"});
}

TEST_F(DbConsole, UpAndDownTurnThePagesRoundTheMenu) {
  open();
  // a menu of 41 items
  NPmenu* menu = console_->menuList;
  // 41 is two full pages and one more item, so the pages are 0, 1 and 2 and the last holds a
  // single line. Texts count from slot 1, and each old text is freed before its slot takes the
  // strdup copy.
  for (int i = 1; i <= 41; i++) {
    free(menu->itemText[i]);
    menu->itemText[i] = strdup(("line " + std::to_string(i)).c_str());
  }
  menu->itemCount = 41;
  auto page = [&](int key) {
    data_->io.msg.queIndex = 0;
    npConsoleKey(key, kNPconsoleKeyKindSpecial, data_);
    return npTestQueued(data_);
  };
  std::vector<std::string> up = page(126);  // Up on page 0: the last page
  EXPECT_EQ(console_->page, 2);
  EXPECT_TRUE(has(up, "line 41"));
  EXPECT_FALSE(has(up, "line 40"));
  char line[256];
  snprintf(line, sizeof line, "| items %3d to %-3d (of %-3d) | %-47s |", 41, 41, 41,
           "No Active DB - load, save or use to make ACTIVE");
  EXPECT_TRUE(has(up, line)) << line;
  std::vector<std::string> down = page(125);  // Down on the last page: page 0
  EXPECT_EQ(console_->page, 0);
  EXPECT_TRUE(has(down, "line 1"));
  EXPECT_TRUE(has(down, "line 20"));
  EXPECT_FALSE(has(down, "line 21"));
  page(125);
  EXPECT_EQ(console_->page, 1);
}

TEST_F(DbConsole, CommandsThatAreRefusedOrUnknown) {
  open();
  int n = items();
  struct Case {
    const char* line;
    std::string shown;
  } cases[] = {
      {"drop mysql", "DROP mysql COMMAND BLOCKED - protected server DB"},
      {"drop information_schema", "DROP information_schema COMMAND BLOCKED - protected server DB"},
      {"csv mysql", "Command Blocked : Protected DB"},
      {"csv performance_schema", "Command Blocked : Protected DB"},
      {"drop 4x", "unknown menu item # or database name"},
      {"drop 9999", "item# 9999 not in range: 1 - " + std::to_string(n)},
      {"drop no_such_db", "Database Not Found: no_such_db"},
      {"9999", "unknown command or item # (range 1 to " + std::to_string(n) + ")"},
      {"load mysql", "unknown command or item # (range 1 to " + std::to_string(n) + ")"},
      {"sync mysql rate 3", "unknown command or item # (range 1 to " + std::to_string(n) + ")"},
      {"AUTO mysql", "unknown command or item # (range 1 to " + std::to_string(n) + ")"},
      {"use no_such_db", "database item name not found"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown = run(c.line);
    EXPECT_TRUE(has(shown, c.shown)) << c.line << ": " << testing::PrintToString(shown);
    EXPECT_EQ(console_->mode, kNPconsoleModeDB) << c.line;
  }
  EXPECT_TRUE(has(sql_.databases(), "mysql"));
  // a refused number stays on the line with the cursor at its end
  run("777777");
  EXPECT_STREQ(console_->inputText, "777777");
  EXPECT_EQ(console_->cursor, 6);
  // and the next key adds to it
  npConsoleKey('1', kNPconsoleKeyKindAscii, data_);
  EXPECT_STREQ(console_->inputText, "7777771");
}

TEST_F(DbConsole, GitvizAsksForAFetchAsTheCommandConsoleDoes) {
  if (!data_->io.osFuncSet) data_->io.osFuncSet = npOsHook(npNewOsFuncSet());
  npGithubInit(&data_->io.github, data_);  // the GitHub layer, as start-up makes it
  open();
  // the fetch the next frame would start is refused at once: the repository setting is not one
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "not a repository");
  run("gitviz");
  EXPECT_TRUE(npGithubBusy(data_));  // requested: the next frame starts it
  EXPECT_EQ(out_->text().find("err 8480"), std::string::npos) << out_->text();
  run("gitviz");  // a second request before the first has ended is refused with its message
  EXPECT_NE(out_->text().find("err 8480 - a GitViz fetch is running, request ignored"),
            std::string::npos)
      << out_->text();
  EXPECT_EQ(console_->mode, kNPconsoleModeDB);
}

TEST_F(DbConsole, ExitInAnyCaseLeavesTheConsole) {
  for (const char* line : {"EXIT", "Exit", "exit"}) {
    open();
    std::string shownBefore = out_->text();
    run(line);
    EXPECT_EQ(console_->mode, kNPconsoleModeOff) << line;
    EXPECT_EQ(console_->active, 0);
    EXPECT_NE(out_->text().find("Exit Console Mode\nKeyboard: Game Mode\n"), std::string::npos);
  }
}

TEST_F(DbConsole, SaveWithANameKeepsItsCaseAndSaveAlonePushes) {
  // One root with one child: the first save writes a single pin at level 1. A second child is
  // added later, and only a plain save that reaches the same database brings the count there to 2.
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  npNodeNew(kNodePin, r, data_);
  open();
  std::string name = dbName("MixedCase");
  std::vector<std::string> shown = run("Save " + name);
  EXPECT_TRUE(has(shown, "Saving New Database " + name)) << testing::PrintToString(shown);
  EXPECT_TRUE(has(shown, "Done Saving!"));
  EXPECT_TRUE(has(sql_.databases(), name));
  EXPECT_EQ(std::string(data_->io.dbs.activeDB->name), name);

  npNodeNew(kNodePin, r, data_);
  shown = run("save");
  EXPECT_TRUE(has(shown, "Done Saving!")) << testing::PrintToString(shown);
  EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM " + NPtestSql::quote(name) + ".node_tbl WHERE "
                       "branch_level = 1 AND type = 5"),
            "2");
  // a save that fails says so
  shown = run("save " + dbName(std::string(70, 'x')));
  // MySQL and MariaDB limit a database name to 64 characters. 70 letters plus the prefix go beyond
  // that, so the server refuses to create it and the save fails.
  EXPECT_TRUE(has(shown, "err 5402 - failed to Save DB: " + dbName(std::string(70, 'x'))));
  EXPECT_FALSE(has(shown, "Done Saving!"));
}

TEST_F(DbConsole, SelMarksRowsAndTheNextFrameSelectsTheirNodes) {
  // A chain with r at level 0, a at level 1 and b at level 2, so branch_level=2 picks out b alone.
  // The comma in the typed condition acts as AND.
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  NPnode* a = npNodeNew(kNodePin, r, data_);
  NPnode* b = npNodeNew(kNodePin, a, data_);
  std::string name = dbName("sel");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr);
  open();
  std::vector<std::string> shown = run("sel branch_level=2, type=5");
  EXPECT_TRUE(has(shown, "UPDATE node_tbl"));
  EXPECT_TRUE(has(shown, "SET selected=1"));
  EXPECT_TRUE(has(shown, "WHERE branch_level=2, type=5"));
  // GROUP_CONCAT joins the ids of all marked rows with commas. Equality with b's id therefore
  // shows that b is marked and that no other row is.
  EXPECT_EQ(sql_.value("SELECT GROUP_CONCAT(id) FROM " + NPtestSql::quote(name) +
                       ".node_tbl WHERE selected = 1"),
            std::to_string(b->id));
  // The command changes the table and sets the flag; the node in memory keeps its old value until
  // npdbUpdate reads the rows back.
  EXPECT_EQ(data_->io.dbs.loadUpdate, 1);
  EXPECT_EQ(b->selected, 0);
  npdbUpdate(data_);  // the next frame
  EXPECT_EQ(b->selected, 1);
  EXPECT_EQ(a->selected, 0);
  EXPECT_NE(out_->text().find("Done Updating DB: " + name), std::string::npos);

  shown = run("set topo=7, scale_x = scale_x * 2 WHERE id=" + std::to_string(a->id));
  EXPECT_TRUE(has(shown, "SET topo=7, scale_x = scale_x * 2 WHERE id=" + std::to_string(a->id)));
  // Read between the command and the update: the row is already doubled while the node still has
  // the old scale. Read after npdbUpdate, it would be the new value and the comparison would fail.
  float scale = a->scale.x;
  npdbUpdate(data_);
  EXPECT_EQ(a->topo, 7);
  EXPECT_FLOAT_EQ(a->scale.x, scale * 2);
}

TEST_F(DbConsole, SetAndSelTakeNodeColumnsNumbersAndOperatorsOnly) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  (void)r;
  std::string victim = dbName("victim");
  createDatabase(victim);
  std::string name = dbName("guarded");
  ASSERT_NE(npdbSaveAs(name.c_str(), host_, data_), nullptr);
  open();
  const std::string refused[] = {
      "sel 1; DROP DATABASE `" + victim + "`",
      "sel id=1 OR (SELECT COUNT(*) FROM mysql.user) > 0",
      "set selected=1 WHERE name='x'",
      "set selected=1 -- WHERE id=0",
      "sel id=1 /* */",
      "set selected=1 WHERE `id` = 1 UNION SELECT 1",
      "sel (id=1",
  };
  // The sum over the whole table stays 0 only while no row is marked, so it catches a line that
  // was reported as refused but still ran.
  std::string selected = "SELECT SUM(selected) FROM " + NPtestSql::quote(name) + ".node_tbl";
  for (const std::string& line : refused) {
    std::vector<std::string> shown = run(line);
    // refused here, or refused by the server as a syntax error: never run as anything else
    bool said = out_->text().find("mysql err: 1064 - ") != std::string::npos;
    for (const std::string& s : shown) said = said || s.rfind("err 5602 - ", 0) == 0;
    EXPECT_TRUE(said) << line << ": " << out_->text();
    EXPECT_EQ(sql_.value(selected), "0") << line;
  }
  data_->io.dbs.loadUpdate = 0;
  EXPECT_TRUE(has(run(refused[0]), "err 5602 - not allowed in a node condition: ;"));
  EXPECT_EQ(data_->io.dbs.loadUpdate, 0);  // a refused text asks for no load-update
  EXPECT_TRUE(has(sql_.databases(), victim));

  char error[128];
  // Calls the builder without console or server to fix its exact text: the backtick in the
  // database name is doubled, TOPO becomes lower case and quoted, and the comma turns into AND.
  // The result is heap memory that the caller frees.
  char* ok = npdbBuildNodeUpdate("d`b", "TOPO = 7 where branch_level >= 1, NOT hide AND id IN (3,4)",
                                 false, error, (int)sizeof error);
  ASSERT_NE(ok, nullptr) << error;
  EXPECT_STREQ(ok, "UPDATE `d``b`.`node_tbl` SET `topo` = 7 WHERE `branch_level` >= 1 AND NOT "
                   "`hide` AND `id` IN ( 3 , 4 )");
  free(ok);
}

TEST_F(DbConsole, UseCsvDropAndANumberChoiceWork) {
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  npNodeNew(kNodePin, r, data_);
  std::string keep = dbName("keep");
  std::string gone = dbName("gone");
  ASSERT_NE(npdbSaveAs(keep.c_str(), host_, data_), nullptr);
  ASSERT_NE(npdbSaveAs(gone.c_str(), host_, data_), nullptr);
  open();

  std::vector<std::string> shown = run("use " + keep);
  EXPECT_TRUE(has(shown, "Active DB: " + keep)) << testing::PrintToString(shown);
  EXPECT_EQ(std::string(data_->io.dbs.inUseDB), keep);

  // csv by number: the file is the program folder's keep's name .csv
  int index = 0;
  // The position in dbList is the number the menu shows, counted from 1, so 0 can stand for not
  // found. Empty slots are passed over.
  for (int i = 1; i < data_->io.dbs.dbCount; i++)
    if (data_->io.dbs.dbList[i] && keep == data_->io.dbs.dbList[i]->name) index = i;
  ASSERT_GT(index, 0);
  shown = run("csv " + std::to_string(index));
  EXPECT_TRUE(has(shown, "Saving CSV file : " + keep + ".csv")) << testing::PrintToString(shown);
  char folder[kNPosPathMax];
  int length = 0;
  nposGetCWD(folder, &length);
  std::string path = std::string(folder) + keep + ".csv";
  std::vector<std::string> lines = npTestSplit(npTestReadFile(path), '\n');
  // Removed before the checks, as a failed ASSERT would otherwise return and leave the file
  // behind.
  unlink(path.c_str());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.size() - 1,
            (size_t)std::stoi(sql_.value("SELECT COUNT(*) FROM " + NPtestSql::quote(keep) + ".node_tbl")));

  shown = run("drop " + gone);
  EXPECT_TRUE(has(shown, "DROP " + gone)) << testing::PrintToString(shown);
  EXPECT_TRUE(has(shown, "Database Destroyed!"));
  EXPECT_FALSE(has(sql_.databases(), gone));

  // a drop the server refuses (the database went meanwhile) says so
  std::string vanished = dbName("vanished");
  createDatabase(vanished);
  open();
  // Dropped over the test's own connection after the menu was read, so the console still lists the
  // name and passes the DROP on to the server.
  ASSERT_TRUE(sql_.exec("DROP DATABASE " + NPtestSql::quote(vanished)));
  shown = run("drop " + vanished);
  EXPECT_TRUE(has(shown, "err 5603 - DROP " + vanished + " failed")) << testing::PrintToString(shown);
  EXPECT_FALSE(has(shown, "Database Destroyed!"));

  // a number loads that database and leaves the console
  index = 0;
  // Looked up again, since the drops and the reopening can have moved keep to another number.
  for (int i = 1; i < data_->io.dbs.dbCount; i++)
    if (data_->io.dbs.dbList[i] && keep == data_->io.dbs.dbList[i]->name) index = i;
  ASSERT_GT(index, 0);
  int roots = data_->map.nodeRootCount;
  run(std::to_string(index));
  EXPECT_EQ(console_->mode, kNPconsoleModeOff);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
  EXPECT_EQ(std::string(data_->io.dbs.activeDB->name), keep);
  EXPECT_NE(out_->text().find("Done Loading DB: " + keep), std::string::npos) << out_->text();
  EXPECT_NE(out_->text().find("Exit Console - Keyboard: Game Mode"), std::string::npos);
}

TEST_F(DbConsole, CommandsTwentyOneAndTwentyTwo) {
  gCtrlInitialized = 1;
  NPnode* r = npNodeNew(kNodePin, nullptr, data_);
  // 22 without an active database
  out_->clear();
  npCtrlCommand(kNPcmdDatabaseUpdate, data_);
  EXPECT_NE(out_->text().find("cannot load update - No Active DB"), std::string::npos);
  EXPECT_EQ(data_->io.dbs.loadUpdate, 0);

  // 21 with shift: a new, time-stamped database
  out_->clear();
  // The modifier is plain state in data_ that the command reads. It is cleared right after the
  // call, or the next command would run as its shifted form too.
  data_->io.key.shift = 1;
  npCtrlCommand(kNPcmdDatabase, data_);
  data_->io.key.shift = 0;
  std::string text = out_->text();
  size_t at = text.find("Done Saving Database: qaro");
  ASSERT_NE(at, std::string::npos) << text;
  // The text "Done Saving Database: " with its trailing space is 22 characters long; the name
  // after it has 16, qaro and twelve more.
  std::string name = text.substr(at + 22, 16);
  EXPECT_TRUE(has(sql_.databases(), name)) << name;
  EXPECT_EQ(std::string(data_->io.dbs.activeDB->name), name);
  sql_.exec("DROP DATABASE " + NPtestSql::quote(name));  // not under this test's prefix

  // 22 with shift pushes, 22 alone asks for a load-update for the next frame
  sql_.exec("CREATE DATABASE " + NPtestSql::quote(name));
  // The name is back as an empty database. It was created behind the program's back, so the list
  // is read again before the item can be looked up.
  npdbRefreshDatabaseList(&data_->io.dbs);
  NPdbItem* item = npdbGetByNameAndHost(name.c_str(), host_, &data_->io.dbs);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(npdbUse(item, data_), 0);
  out_->clear();
  data_->io.key.shift = 1;
  npCtrlCommand(kNPcmdDatabaseUpdate, data_);  // no node_tbl there: reported
  data_->io.key.shift = 0;
  EXPECT_NE(out_->text().find("err 5585 - Save Update failed code: "), std::string::npos)
      << out_->text();
  sql_.exec("DROP DATABASE " + NPtestSql::quote(name));
  npCtrlCommand(kNPcmdDatabaseUpdate, data_);
  EXPECT_EQ(data_->io.dbs.loadUpdate, 1);
  (void)r;
}

// ---- without the client library ----

TEST(DbConsoleAlone, WithoutTheClientLibraryTheCommandsReportAndTheProgramRunsOn) {
  // No fixture here: the test needs no server. The library name is replaced before npdbStart,
  // which loads the client library, so the load fails and no host gets a connection.
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  snprintf(data->io.dbs.libraryName, sizeof data->io.dbs.libraryName, "libqaro-missing.so.1");
  NPoutputCapture out;
  npdbStart(data);
  data->ctrl.startupPrint = 0;
  gCtrlInitialized = 1;
  NPconsole* console = &data->io.gl.overlay.console;

  npCtrlCommand(kNPcmdDatabase, data);  // the console opens on an empty menu
  EXPECT_EQ(console->mode, kNPconsoleModeDB);
  ASSERT_NE(console->menuList, nullptr);
  EXPECT_EQ(console->menuList->itemCount, 0);
  // A save, a drop, a number choice and a condition all need a host; each reports that and leaves
  // the console open.
  for (const char* line : {"save scene", "drop 1", "1", "sel id=1"}) {
    out.clear();
    typeLine(data, line);
    EXPECT_NE(out.text().find("\nHost not connected"), std::string::npos) << line;
    EXPECT_EQ(console->mode, kNPconsoleModeDB);
  }
  typeLine(data, "exit");
  EXPECT_EQ(console->mode, kNPconsoleModeOff);

  out.clear();
  data->io.key.shift = 1;
  npCtrlCommand(kNPcmdDatabase, data);
  EXPECT_NE(out.text().find("err 5507 - no database host connected"), std::string::npos);
  npCtrlCommand(kNPcmdDatabaseUpdate, data);
  EXPECT_NE(out.text().find("err 5585 - Save Update failed code: 5407"), std::string::npos)
      << out.text();
  data->io.key.shift = 0;
  npCtrlCommand(kNPcmdDatabaseUpdate, data);
  EXPECT_NE(out.text().find("cannot load update - No Active DB"), std::string::npos);
  npdbUpdate(data);  // a frame's update runs on
  npdbClose(data);
}

}  // namespace
