// Opening a node's web page: the address from the node's text tag and record ids, the refusal of
// anything but http and https, and the hand-over to xdg-open (a stub on PATH here) as one argument.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "core/tag.h"
#include "net/web.h"
#include "tests/net/github_util.h"

namespace {

// Guards gOpened, so the opener may run on another thread than the test that reads the list.
std::mutex gOpenedLock;
std::vector<std::string> gOpened;

// Stands in for the real opener: it keeps a copy of the address, so the caller's buffer need not
// outlive the call, and starts no program.
int recordOpener(const char* address) {
  std::lock_guard<std::mutex> hold(gOpenedLock);
  gOpened.push_back(address);
  return 0;
}

std::vector<std::string> opened() {
  std::lock_guard<std::mutex> hold(gOpenedLock);
  return gOpened;
}

// Polls every 5 ms. The last done() after the deadline still counts a condition that came true
// during the final sleep.
bool waitFor(const std::function<bool()>& done, double seconds = 30.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Each row pairs a title and record ids with the address expected. An address in the title wins
// even in a GitViz table; otherwise such a table leads to the issue page, and other tables to the
// base address plus the record id. "id: 17" with record 42 ends in id=42, so the number in the
// title does not count.
TEST(WebAddress, FromTheTitleOrTheRecord) {
  struct Case {
    const char* title;
    int tableId, recordId;
    const char* address;
  } cases[] = {
      {"<a href=\"https://example.org/x?a=1\">the page</a> and more", 0, 3,
       "https://example.org/x?a=1"},
      {"<a href=\"http://no.closing/quote", 0, 3, "http://no.closing/quote"},
      {"http://example.org/page trailing words", 0, 3, "http://example.org/page trailing words"},
      {"https://example.org", kNPgithubTableTitle, 3, "https://example.org"},
      {"www.example.org/a", 0, 3, "http://www.example.org/a"},
      {"id: 17", 0, 42, "http://b.example/rec?id=42"},
      {"record: 9", 42424241, 9, "http://b.example/rec?id=9"},
      {"Creation Date : 2016-03-04T12:34:56Z", kNPgithubTableTitle, 12,
       "https://github.com/kestrove/qaro/issues/12"},
      {"bug", kNPgithubTableBug, 7, "https://github.com/kestrove/qaro/issues/7"},
      {"", kNPgithubTableBase, 1, "https://github.com/kestrove/qaro/issues/1"},
      {"<a href=", 0, 5, "http://b.example/rec?id=5"},  // not an anchor opening
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    char out[256];
    int n = npBrowserAddress(c.title, c.tableId, c.recordId, "http://b.example/rec?id=",
                             "kestrove/qaro", "github.com", out, sizeof out);
    EXPECT_EQ(std::string(out), c.address);
    EXPECT_EQ(n, (int)strlen(c.address));
  }
  // only the title's first 333 characters are read
  std::string longTitle = "<a href=\"https://x.org/" + std::string(400, 'p') + "\">";
  char out[1024];
  ASSERT_GT(npBrowserAddress(longTitle.c_str(), 0, 1, "", "", "", out, sizeof out), 0);
  // The opening <a href=" takes 9 of the 333 characters read, which leaves 324 for the address.
  EXPECT_EQ(strlen(out), 333u - 9u);
  // an address that does not fit is refused whole
  EXPECT_EQ(npBrowserAddress("id: 1", 0, 123456, "http://b.example/", "", "", out, 20), -1);
  // The base has 17 characters and 123456 adds 6, so with the terminator 24 bytes are needed and
  // 20 are given. The buffer must end up empty rather than hold a shortened address, which could
  // lead to another page.
  EXPECT_STREQ(out, "");

  for (const char* ok : {"http://a", "https://a", "HTTPS://A"}) EXPECT_TRUE(npWebAddressOk(ok));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "httpx://a", "www.a.org", ""})
    EXPECT_FALSE(npWebAddressOk(bad)) << bad;
}

// Starts a record and captures what it prints, for tests that make a node current and launch its
// page. The opener is left alone here, so a test that wants recordOpener installs it itself.
class WebOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner scope ends this capture before out_ begins its own, which keeps the startup
      // messages out of the text the tests search.
      NPoutputCapture quiet;
      data_ = npTestStart(args_);
    }
    snprintf(data_->io.browserUrl, sizeof data_->io.browserUrl, "http://b.example/rec?id=");
    out_ = new NPoutputCapture();
    // The list is global and outlives each fixture, so addresses from an earlier test would upset
    // the counts.
    gOpened.clear();
  }
  void TearDown() override {
    npSetWebOpener(nullptr);
    delete out_;
  }
  // A new pin made current, its text tag title set as a loaded tag would set it.
  NPnode* current(const std::string& title, int tableId, int recordId) {
    NPnode* node = npNodeNew(kNodePin, nullptr, data_);
    node->table_id = tableId;
    node->record_id = recordId;
    // The tag is updated before the title is written, so the text given by the test is the one in
    // place when the address is built.
    npUpdateNodeTag(node, data_);
    snprintf(node->textTag->title, sizeof node->textTag->title, "%s", title.c_str());
    data_->map.currentNode = node;
    return node;
  }
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
};

TEST_F(WebOpen, CommandSixteenOpensTheCurrentNodesPage) {
  npSetWebOpener(recordOpener);
  current("id: 99", 0, 42);
  npCtrlAppCommand(kNPcmdBrowser, data_);
  // The opener may be called after the command has returned, so the test waits for the entry
  // before reading it.
  ASSERT_TRUE(waitFor([] { return opened().size() == 1; }));
  EXPECT_EQ(opened()[0], "http://b.example/rec?id=42");
  EXPECT_NE(out_->text().find("start http://b.example/rec?id=42"), std::string::npos);

  // the root pin of a GitViz issue opens the page of the repository setting
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "someone/elsewhere");
  current("Creation Date : 2016-03-04T12:34:56Z", kNPgithubTableTitle, 12);
  npLaunchBrowser(data_);
  ASSERT_TRUE(waitFor([] { return opened().size() == 2; }));
  EXPECT_EQ(opened()[1], "https://github.com/someone/elsewhere/issues/12");
}

TEST_F(WebOpen, OnlyWebAddressesAreOpened) {
  npSetWebOpener(recordOpener);
  snprintf(data_->io.browserUrl, sizeof data_->io.browserUrl, "file:///etc/");
  current("id: 3", 0, 7);
  npLaunchBrowser(data_);
  current("mailto:someone@example.org", 0, 0);
  npLaunchBrowser(data_);
  // That nothing happens cannot be polled for, so a late opener gets 100 ms to show up before the
  // list is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(opened().empty());
  EXPECT_NE(out_->text().find("err 8604 - not an http or https address, not opened:"),
            std::string::npos);
  EXPECT_NE(out_->text().find("file:///etc/7"), std::string::npos);
  // A refused address must not be announced as started either.
  EXPECT_EQ(out_->text().find("start "), std::string::npos);
  data_->map.currentNode = nullptr;
  npLaunchBrowser(data_);
  EXPECT_NE(out_->text().find("err 8600 - no current node"), std::string::npos);
}

// xdg-open replaced by a stub that writes its argument count and arguments to a file.
class WebOpenStub : public WebOpen {
 protected:
  void SetUp() override {
    WebOpen::SetUp();
    record_ = folder_.file("args.txt");
    std::string stub = folder_.file("xdg-open");
    FILE* f = fopen(stub.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The shell writes to a .tmp name and then renames it, so a test polling for the file finds it
    // complete or not at all. The doubled percent sign leaves a plain %s for the shell's printf.
    fprintf(f, "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%%s\\n' \"$a\"; done; } > '%s.tmp'\n"
               "mv '%s.tmp' '%s'\n",
            record_.c_str(), record_.c_str(), record_.c_str());
    fclose(f);
    chmod(stub.c_str(), 0755);
    const char* path = getenv("PATH");
    savedPath_ = path ? path : "";
    // The stub's folder goes in front so that its xdg-open is found first; the old entries stay
    // because the script itself needs mv.
    setenv("PATH", (folder_.path() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    WebOpen::TearDown();
  }
  // True once no child of this process is left, running or unreaped (peeked, never reaped here).
  static bool noChildren() {
    siginfo_t info;
    info.si_pid = 0;
    // With WNOHANG a child that is still running gives 0, and WNOWAIT leaves a finished one to be
    // reaped by its owner. Only -1 with ECHILD means that no child remains.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
  }
  NPtestFolder folder_;
  std::string record_;
  std::string savedPath_;
};

TEST_F(WebOpenStub, TheAddressReachesXdgOpenAsOneUnchangedArgument) {
  // Holds a space and characters that a shell would expand or split on, so any pass through a
  // shell would change the text or the argument count.
  const std::string address = "https://example.org/a b/$HOME;ls|cat&x=`id`'q'\"d\"";
  current("<a href=\"" + address + "\">text</a>", 0, 0);
  // the anchor ends at the next double quote
  std::string expected = address.substr(0, address.find('"'));
  npLaunchBrowser(data_);
  ASSERT_TRUE(waitFor([&] { return !npTestReadFile(record_).empty(); })) << out_->text();
  // The leading 1 is the argument count: the space in the address must not have split it in two.
  EXPECT_EQ(npTestReadFile(record_), "1\n" + expected + "\n");
  EXPECT_TRUE(waitFor(noChildren)) << "the handler was not reaped";
  EXPECT_NE(out_->text().find("start " + expected), std::string::npos);
}

TEST_F(WebOpenStub, WithoutXdgOpenTheFailureIsReported) {
  // Replaces PATH whole, so neither the stub nor an installed xdg-open can be found; TearDown puts
  // the saved value back.
  setenv("PATH", folder_.file("nothing-here").c_str(), 1);
  current("http://example.org/", 0, 0);
  npLaunchBrowser(data_);
  EXPECT_TRUE(waitFor([&] { return out_->text().find("err 8602 - cannot start xdg-open") !=
                                   std::string::npos; }))
      << out_->text();
}

}  // namespace
