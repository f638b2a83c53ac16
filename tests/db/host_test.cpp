// Hosts, the client library binding, connections and the pinging thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/init.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "files/globals.h"
#include "files/map_item.h"
#include "platform/os.h"
#include "support/fixture.h"
#include "tests/db/db_util.h"
#include "tests/files/maps_util.h"

namespace {

// The built-in defaults, without the address a test process gives every record.
struct NPwithoutDbHostSetting {
  // The member initialiser runs before the constructor body, so the value is copied before
  // unsetenv removes it. The conditional keeps a null from getenv out of std::string, which cannot
  // be built from one.
  std::string kept = getenv("QARO_DB_HOST") ? getenv("QARO_DB_HOST") : "";
  NPwithoutDbHostSetting() { unsetenv("QARO_DB_HOST"); }
  ~NPwithoutDbHostSetting() { setenv("QARO_DB_HOST", kept.c_str(), 1); }
};

TEST(DbHost, TheTestProcessPointsHostOneAtAPortThatRefuses) {
  ASSERT_FALSE(npTestNoDbAddress().empty());
  EXPECT_STREQ(getenv("QARO_DB_HOST"), npTestNoDbAddress().c_str());
  NPtestArgs args;
  NPdata* data = npTestStart(args);
  NPdbHost* host = data->io.dbs.hosts[1];
  EXPECT_STREQ(host->hostIP, npTestNoDbAddress().c_str());
  EXPECT_EQ(host->conn, nullptr);
  EXPECT_EQ(data->io.dbs.pingThread, 0);
  NPoutputCapture quiet;
  npdbClose(data);
}

TEST(DbHost, InitGivesHostOneItsDefaultsAndThePlaceholderIsActive) {
  // Has to exist before npTestInitData, since the variable takes effect while the host record is
  // being filled in, and it stays in force until the test returns.
  NPwithoutDbHostSetting builtIn;
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  NPdbs* dbs = &data->io.dbs;
  ASSERT_EQ(dbs->hostCount, 2);
  ASSERT_NE(dbs->hosts[0], nullptr);  // the blank entry
  NPdbHost* host = dbs->hosts[1];
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->id, 1);
  EXPECT_STREQ(host->hostIP, "127.0.0.1");
  EXPECT_EQ(host->port, 3306);
  EXPECT_STREQ(host->user, "root");
  EXPECT_STREQ(host->password, "");
  EXPECT_STREQ(host->dbType, "mysql");
  EXPECT_EQ(host->conn, nullptr);
  EXPECT_EQ(host->funcSet, nullptr);
  // the placeholder is active, with a host of its own, and counted once though it is not listed
  ASSERT_NE(dbs->activeDB, nullptr);
  EXPECT_STREQ(dbs->activeDB->name, "");
  EXPECT_NE(dbs->activeDB->host, host);
  EXPECT_STREQ(dbs->activeDB->host->dbInUse, "none");
  ASSERT_NE(dbs->activeDB->idMap, nullptr);
  // -1 marks an id with no mapping. Checking the first and the last entry shows that the fill
  // covers the whole map and not just its start.
  EXPECT_EQ(dbs->activeDB->idMap[0], -1);
  EXPECT_EQ(dbs->activeDB->idMap[kNPnodeMax - 1], -1);
  // The count runs one past the highest index, so 2 covers slot 1, which is still null here. Code
  // that walks the list before the first refresh has to expect that null.
  EXPECT_EQ(dbs->dbCount, 2);
  EXPECT_EQ(dbs->dbList[1], nullptr);
  EXPECT_EQ(dbs->running.load(), 0);
  EXPECT_EQ(dbs->funcSetCount, 0);

  // a second default host is refused, host 1 is found again
  NPoutputCapture out;
  // The return value is the index of the existing host, not the error number; the refusal shows
  // only in the printed message and in the unchanged count.
  EXPECT_EQ(npdbAddDefaultHost(data, dbs), 1);
  EXPECT_EQ(out.text(), "err 5494 - MySQL currently only supports 1 DB\n");
  EXPECT_EQ(dbs->hostCount, 2);
  npdbClose(data);
}

// A globals file written before the database defaults existed holds the host texts empty.
TEST(DbHost, GlobalsFileWithEmptyHostTextsKeepsTheDefaults) {
  NPwithoutDbHostSetting builtIn;
  NPtempDir dir;
  std::string rows =
      "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
      "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"\"\n"
      "2,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"\"\n"
      "3,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"\"\n"
      "4,\"np_db\",1,\"db_type\",\"s\",0,\"\",\"\",\"\"\n";
  npTestWriteFile(dir.file("qaroglobals.csv"), rows);
  NPdata* data = npTestRecordIn(dir.path());
  npInitMapItems(data);  // as the second start-up stage does before it reads the file
  {
    NPoutputCapture quiet;
    EXPECT_EQ(npLoadMapCSV(dir.file("qaroglobals.csv").c_str(), data), 1);
  }
  // The four rows carry an empty value and must not overwrite what is there. The password is left
  // out of the checks because its default is empty too, so the comparison would prove nothing.
  NPdbHost* host = data->io.dbs.hosts[1];
  EXPECT_STREQ(host->hostIP, "127.0.0.1");
  EXPECT_STREQ(host->user, "root");
  EXPECT_STREQ(host->dbType, "mysql");

  // Non-empty values do replace the defaults, in the same host record, so the pointer taken above
  // stays good. The address is stored whole, port included; splitting it is left to
  // npdbSplitHostPort.
  std::string set =
      "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n"
      "1,\"np_db\",1,\"host_ip\",\"s\",0,\"\",\"\",\"10.0.0.7:3307\"\n"
      "2,\"np_db\",1,\"user\",\"s\",0,\"\",\"\",\"viewer\"\n"
      "3,\"np_db\",1,\"password\",\"s\",0,\"\",\"\",\"pa55word\"\n";
  npTestWriteFile(dir.file("set.csv"), set);
  NPoutputCapture out;
  EXPECT_EQ(npLoadMapCSV(dir.file("set.csv").c_str(), data), 1);
  EXPECT_STREQ(host->hostIP, "10.0.0.7:3307");
  EXPECT_STREQ(host->user, "viewer");
  EXPECT_STREQ(host->password, "pa55word");
  // The loader prints while it works, so its whole output is searched for the password value. The
  // capture has to be opened before the load for this to mean anything.
  EXPECT_EQ(out.text().find("pa55word"), std::string::npos) << out.text();
  npdbClose(data);
}

TEST(DbHost, AddressesMayCarryAPort) {
  NPdbHost* host = npdbNewHost();
  ASSERT_NE(host, nullptr);
  // The fallback for texts that carry no usable port. Without it the expected 3306 in the table
  // below would have no source.
  host->port = 3306;
  // A port counts only if it is all digits and in range: 99999 is above 65535, so "host:99999"
  // stays whole as the name and the port falls back to 3306. Brackets are stripped, giving "::1"
  // and 3310 for "[::1]:3310", while a bare "::1" is not split at its colons. A bad port is not a
  // failure; the call still returns true.
  struct Case {
    const char* text;
    const char* name;
    unsigned int port;
  } cases[] = {{"127.0.0.1", "127.0.0.1", 3306},    {"127.0.0.1:40123", "127.0.0.1", 40123},
               {"db.local:3307", "db.local", 3307}, {"[::1]:3310", "::1", 3310},
               {"[::1]", "::1", 3306},              {"::1", "::1", 3306},
               {"host:", "host:", 3306},            {"host:99999", "host:99999", 3306},
               {"host:12ab", "host:12ab", 3306},    {"", "", 3306}};
  for (const Case& c : cases) {
    snprintf(host->hostIP, sizeof host->hostIP, "%s", c.text);
    char name[256];
    // No case expects 0, so a call that left the port unset would be noticed.
    unsigned int port = 0;
    ASSERT_TRUE(npdbSplitHostPort(host, name, sizeof name, &port)) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  npdbFreeHost(host);
}

TEST(DbHost, WithoutTheClientLibraryEveryHostStaysUnconnected) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  NPdbs* dbs = &data->io.dbs;
  // The name is swapped between init and start because npdbStart does the loading; after init
  // alone no function set exists yet.
  snprintf(dbs->libraryName, sizeof dbs->libraryName, "libqaro-no-such-client.so.9");
  NPoutputCapture out;
  npdbStart(data);
  std::string text = out.text();
  EXPECT_NE(text.find("\nAll dynamic linking failed"), std::string::npos) << text;
  // Two messages with the same code: npdbConnect finds the function set null and gives up before
  // using it, then its caller reports the host as failed with the code it got back.
  EXPECT_NE(text.find("err 5466 - npdbConnect host->funcSet is NULL \n"), std::string::npos);
  EXPECT_NE(text.find("err 5466 - failed to connect DB server\n"), std::string::npos);
  // The pinging thread is started only once a host is connected, so here its id stays 0 and the
  // close has no thread to join.
  EXPECT_EQ(text.find("pinging thread started"), std::string::npos);
  EXPECT_EQ(dbs->funcSetCount, 0);
  EXPECT_EQ(dbs->hosts[1]->funcSet, nullptr);
  EXPECT_EQ(dbs->hosts[1]->connected.load(), 0);
  EXPECT_EQ(dbs->running.load(), 0);
  EXPECT_EQ(dbs->pingThread, 0);
  EXPECT_EQ(npdbGetConnectedHost(dbs), nullptr);
  npdbClose(data);
}

TEST(DbHost, ALibraryWithoutTheClientEntryPointsIsNotBound) {
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  NPdbs* dbs = &data->io.dbs;
  snprintf(dbs->libraryName, sizeof dbs->libraryName, "libz.so.1");  // loads, but is no client
  NPoutputCapture out;
  npdbStart(data);
  std::string text = out.text();
  // Two different names are reported, so the lookup goes on after the first missing entry point
  // and the output tells a maintainer more than one gap at a time.
  EXPECT_NE(text.find("err 5413 - client library lacks mysql_init\n"), std::string::npos) << text;
  EXPECT_NE(text.find("err 5413 - client library lacks mysql_use_result\n"), std::string::npos);
  // An incomplete set is not registered and not handed to the host, so no call can go through a
  // null function pointer.
  EXPECT_EQ(dbs->funcSetCount, 0);
  EXPECT_EQ(dbs->hosts[1]->funcSet, nullptr);
  EXPECT_NE(text.find("err 5466 - failed to connect DB server\n"), std::string::npos);

  // Each call below passes one null argument; the address of this set is the non-null one in both.
  NPdbFuncSet set{};
  out.clear();
  EXPECT_EQ(npMysqlHook(&set, nullptr), 5410);
  EXPECT_EQ(npMysqlHook(nullptr, &set), 5410);
  EXPECT_EQ(out.text(), "err 5410 - npMysqlHook called with NULL pointer \n"
                        "err 5410 - npMysqlHook called with NULL pointer \n");
  npdbClose(data);
}

// The checks run in a fixed order and stop at the first thing missing, so filling in one field at
// a time walks through the codes: 5502, 5503 and 5504 for a host, then 5581, 5582 and 5583 for an
// item.
TEST(DbHost, ChecksNameWhatIsMissing) {
  NPoutputCapture out;
  EXPECT_EQ(npdbCheckHost(nullptr), 5502);
  NPdbHost* host = npdbNewHost();
  snprintf(host->hostIP, sizeof host->hostIP, "10.1.1.1");
  EXPECT_EQ(npdbCheckHost(host), 5503);
  NPdbFuncSet set{};
  host->funcSet = &set;
  EXPECT_EQ(npdbCheckHost(host), 5504);
  EXPECT_EQ(npdbCheckDbItem(nullptr), 5581);
  NPdbItem* item = npdbNewItem();
  snprintf(item->name, sizeof item->name, "scene1");
  EXPECT_EQ(npdbCheckDbItem(item), 5582);
  // The item only borrows the host, which is why both are freed separately at the end. The
  // function set is a local and belongs to neither.
  item->host = host;
  EXPECT_EQ(npdbCheckDbItem(item), 5583);
  EXPECT_EQ(out.text(),
            "err 5502 - null host \nerr 5503 - null host function set \n"
            "err 5504 - null host connection \nerr 5581 - null dbItem \n"
            "err 5582 - database: scene1 has null host \n"
            "err 5583 - not connected to host: 10.1.1.1\n");
  npdbFreeItem(item);
  npdbFreeHost(host);
}

// ---- against the server ----

using DbConnect = NPdbServerTest;

TEST_F(DbConnect, ConnectsPingsAndListsTheServersDatabases) {
  // Has to be set before start(), which launches the thread that uses it.
  data_->io.dbs.pingPeriod = 50;
  start();
  NPdbs* dbs = &data_->io.dbs;
  NPdbHost* host = dbs->hosts[1];
  EXPECT_NE(started_.find("connected mysql host: " + server_.host + "\n"), std::string::npos)
      << started_;
  ASSERT_NE(host->conn, nullptr);
  EXPECT_EQ(host->connected.load(), 1);
  ASSERT_NE(host->funcSet, nullptr);
  EXPECT_STREQ(host->funcSet->name, "mysql");
  EXPECT_EQ(dbs->running.load(), 1);
  EXPECT_GT(dbs->pingThread, 0);
  EXPECT_NE(started_.find("DB host pinging thread started"), std::string::npos);
  EXPECT_EQ(dbs->activeDB->host, host);  // the connect made host 1 the active item's host
  EXPECT_EQ(npdbGetConnectedHost(dbs), host);

  std::vector<std::string> names = sql_.databases();
  // The names come over a separate connection, as a second opinion on what the program lists.
  // Items start at index 1, so names[i] pairs with dbList[i + 1], and 5 databases would give a
  // dbCount of 6.
  EXPECT_EQ(host->dbTotal, (int)names.size());
  EXPECT_EQ(dbs->dbCount - 1, (int)names.size());
  for (size_t i = 0; i < names.size(); i++) {
    ASSERT_NE(dbs->dbList[i + 1], nullptr);
    EXPECT_EQ(dbs->dbList[i + 1]->name, names[i]);
    EXPECT_EQ(dbs->dbList[i + 1]->host, host);
  }
  EXPECT_NE(started_.find("Database List Updated!\n"), std::string::npos);

  // dbs points into data_, so it can still be read after the close. The host record cannot: the
  // close frees it.
  npdbClose(data_);
  closed_ = true;
  EXPECT_EQ(dbs->pingThread, 0);
  EXPECT_NE(out_->text().find("DB host pinging thread stopped\n"), std::string::npos);
}

TEST_F(DbConnect, NoServerAtTheAddressLeavesTheHostUnconnected) {
  NPtestRelay relay(server_.port);
  int port = relay.port();
  relay.cut();  // a loopback port nobody listens on
  pointHostAt("127.0.0.1", port);
  start();
  NPdbHost* host = data_->io.dbs.hosts[1];
  // 2002 is a number of the client library itself, since no server answered. A refusal by the
  // server has a number from the server's own range, such as 1045 for a denied login.
  EXPECT_NE(started_.find("mysql err: 2002 - "), std::string::npos) << started_;
  // The code differs from the 5466 seen when the function set is null, so the message tells a
  // failed connection from a missing library.
  EXPECT_NE(started_.find("err 5468 - failed to connect DB server\n"), std::string::npos);
  EXPECT_EQ(host->conn, nullptr);
  EXPECT_EQ(host->connected.load(), 0);
  EXPECT_EQ(data_->io.dbs.pingThread, 0);
  EXPECT_EQ(data_->io.dbs.running.load(), 0);
}

TEST_F(DbConnect, ThePasswordIsNeverPrinted) {
  std::string user = npTestDbPrefix() + "u";
  // The process id makes the text distinctive, so finding it in the output cannot be a chance
  // match.
  std::string password = "Pw-" + std::to_string(getpid()) + "-secret";
  std::string error;
  ASSERT_TRUE(sql_.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY '" + password + "'", &error))
      << error;
  NPdbHost* host = data_->io.dbs.hosts[1];
  snprintf(host->user, sizeof host->user, "%s", user.c_str());
  snprintf(host->password, sizeof host->password, "%s", password.c_str());
  start();
  // A working connection proves that the password was really used; only then does its absence from
  // the output say something.
  EXPECT_NE(host->conn, nullptr) << started_;
  npdbClose(data_);
  closed_ = true;

  // and a wrong one, on the same record started again
  npdbInit(data_);
  NPdbHost* other = data_->io.dbs.hosts[1];
  // npdbInit builds a new host record with the defaults, so the address and the user must be
  // filled in again.
  snprintf(other->hostIP, sizeof other->hostIP, "%s:%d", server_.host.c_str(), server_.port);
  snprintf(other->user, sizeof other->user, "%s", user.c_str());
  // The wrong password begins with the right one, so a single search for the right one also
  // catches a printout of this one.
  snprintf(other->password, sizeof other->password, "%s-wrong", password.c_str());
  std::string text;
  {
    NPoutputCapture out;
    npdbStart(data_);
    text = out.text();
    // Closed while the capture is still open, so that messages of the close are searched as well.
    npdbClose(data_);
    text += out.text();
  }
  sql_.exec("DROP USER '" + user + "'@'%'");
  EXPECT_NE(text.find("mysql err: 1045 - "), std::string::npos) << text;
  EXPECT_EQ(text.find(password), std::string::npos) << text;
  EXPECT_EQ(started_.find(password), std::string::npos) << started_;
}

TEST_F(DbConnect, ALostServerIsReportedAndTheConnectionComesBack) {
  // The relay stands between the program and the server, so the link can be cut and restored
  // without touching a server that other tests share.
  NPtestRelay relay(server_.port);
  pointHostAt("127.0.0.1:" + std::to_string(relay.port()), 0);
  data_->io.dbs.pingPeriod = 50;
  start();
  NPdbHost* host = data_->io.dbs.hosts[1];
  ASSERT_NE(host->conn, nullptr) << started_;
  ASSERT_GT(data_->io.dbs.pingThread, 0);
  // Remembered before the cut, because a reconnect gives the connection a new id on the server; a
  // changed id proves that it is not the old session.
  unsigned int first = host->threadID.load();

  relay.cut();
  EXPECT_TRUE(npTestWaitFor([&] { return host->connected.load() == 0; }, 10)) << out_->text();
  // Read as soon as connected is 0, so the pinging thread has to print its messages before it
  // stores that 0. The other way round, the text could be copied too early.
  std::string lost = out_->text();
  EXPECT_NE(lost.find("err 5528 - ping failed host: 127.0.0.1:" + std::to_string(relay.port())),
            std::string::npos)
      << lost;
  EXPECT_NE(lost.find("\nConnection Lost, Reconnect failed\n"), std::string::npos);
  EXPECT_NE(host->conn, nullptr);  // the handle stays, so later passes try again

  // The relay must come back on the same port, as the host record still holds the address it was
  // given before the start.
  ASSERT_TRUE(relay.restore());
  EXPECT_TRUE(npTestWaitFor([&] { return host->connected.load() == 1; }, 10)) << out_->text();
  EXPECT_NE(out_->text().find("\nConnection Lost, Reconnect successful\n"), std::string::npos);
  EXPECT_NE(host->threadID.load(), first);  // a new server thread
  // the connection works again
  EXPECT_EQ(npdbShowDatabases(host), 0);
  // npdbShowDatabases only runs the statement; its rows wait on the connection until storeResult
  // fetches them. The caller then owns the result and has to free it.
  void* result = host->funcSet->storeResult(host->conn);
  ASSERT_NE(result, nullptr);
  EXPECT_GE(host->funcSet->numRows(result), 1u);
  host->funcSet->freeResult(result);
}

TEST_F(DbConnect, TheCloseStopsThePingingThreadBeforeFreeingTheHosts) {
  data_->io.dbs.pingPeriod = 10000;  // asleep for its whole period when the close comes
  start();
  ASSERT_GT(data_->io.dbs.pingThread, 0);
  // Copied before the close, which sets the field back to 0. Joining by this id afterwards shows
  // that the thread itself has ended and not merely that the field was cleared.
  long id = data_->io.dbs.pingThread;
  npdbClose(data_);
  closed_ = true;
  EXPECT_EQ(nposJoinThread(id), 0);  // ended
  EXPECT_EQ(data_->io.dbs.hostCount, 0);
  EXPECT_EQ(data_->io.dbs.hosts[1], nullptr);
  EXPECT_EQ(data_->io.dbs.funcSetCount, 0);
}

}  // namespace
