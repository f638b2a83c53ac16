// The real qaro against the test server: its globals file names the server, it connects, lists
// the databases at start-up and in its database console, and ends cleanly when its window is
// closed (the pinging thread joined).
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/run_folder.h"
#include "support/x_session.h"
#include "tests/db/db_util.h"
#include "tests/files/files_util.h"

namespace {

using namespace qaro_x;

// Drives the whole program from outside: a globals file leads it to the server, its printed output
// shows each stage, a key press opens the console and a window close ends it. The waits follow
// that order, as each step needs the one before.
TEST(DbProgram, ConnectsListsTheDatabasesAndEndsCleanly) {
  NPtestDbServer server;
  NP_NEED_DB_SERVER(server);
  NPtestSql sql;
  std::string error;
  ASSERT_TRUE(sql.open(server, &error)) << error;
  std::string marker = npTestDbPrefix() + "program";
  ASSERT_TRUE(sql.exec("CREATE DATABASE " + NPtestSql::quote(marker), &error)) << error;
  // Drops the database on every way out, including a failed ASSERT, which returns from the test.
  // It is declared after sql, so the connection still exists when the destructor runs.
  struct Drop {
    NPtestSql* sql;
    std::string name;
    ~Drop() { sql->exec("DROP DATABASE " + NPtestSql::quote(name)); }
  } drop{&sql, marker};

  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  // Written before the start, as the program reads its host settings while starting up.
  npTestWriteFile(run.file("usr/csv/qaroglobals.csv"), npTestDbGlobals(server));
  std::string address = server.host + ":" + std::to_string(server.port);

  PrivateXServer screen;
  ASSERT_TRUE(screen.start(&error, 1024, 768)) << error;
  const char* previous = getenv("DISPLAY");
  // Copied into a string, because the setenv below may invalidate the pointer that getenv
  // returned.
  std::string kept = previous ? previous : "";
  setenv("DISPLAY", screen.display().c_str(), 1);  // for xdotool
  struct Restore {
    std::string display;
    bool had;
    ~Restore() { had ? setenv("DISPLAY", display.c_str(), 1) : unsetenv("DISPLAY"); }
  } restore{kept, previous != nullptr};

  QaroProcess qaro;
  ASSERT_TRUE(qaro.start(run.program()));
  ASSERT_TRUE(qaro.waitFor("Database List Updated!\n", 0, 120)) << qaro.out() << qaro.err();
  std::string out = qaro.out();
  EXPECT_NE(out.find("connected mysql host: " + address + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("host: " + address + "  databases: "), std::string::npos);
  EXPECT_NE(out.find("DB host pinging thread started"), std::string::npos);
  std::vector<std::string> names = sql.databases();
  ASSERT_GE(names.size(), 2u);
  // Only the first two names are checked: the listing prints three and turns the rest into dots,
  // so the marker database may not be named until the console opens.
  EXPECT_NE(out.find("add DB: " + names[0] + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("add DB: " + names[1] + "\n"), std::string::npos);

  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 120)) << qaro.out();
  unsigned long window = findWindow("Qaro\\+Vu", 60);
  ASSERT_NE(window, 0u) << "no qaro window";
  // '/' opens the database console, whose menu lists the server's databases
  size_t mark = qaro.mark();
  RunResult key = runProgram({"xdotool", "key", "--window", std::to_string(window), "slash"});
  ASSERT_EQ(key.status, 0) << "xdotool is missing (scripts/install-deps installs it)";
  EXPECT_TRUE(qaro.waitFor("| " + marker, mark, 60)) << qaro.out().substr(mark);
  EXPECT_NE(qaro.out().find("|                         Database Command Console", mark),
            std::string::npos);

  ScreenGrabber x;
  ASSERT_TRUE(x.open(screen.display(), &error)) << error;
  // Asks the window to close as a window manager would, so the program runs its normal ending and
  // the exit status and the thread's last message can be checked.
  ASSERT_TRUE(x.closeByWM(window));
  int status = qaro.wait(120);
  x.close();
  EXPECT_EQ(status, 0) << qaro.out() << qaro.err();
  EXPECT_NE(qaro.out().find("DB host pinging thread stopped\n"), std::string::npos) << qaro.out();
  EXPECT_EQ(qaro.err().find("Sanitizer"), std::string::npos) << qaro.err();
}

}  // namespace
