// The libcurl binding against a local HTTP server: GETs on the shared handle, transfer errors,
// the refusals (long URLs, other protocols), the time-outs and limits, and a missing library.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "net/curl.h"
#include "net/github.h"
#include "support/file_text.h"
#include "support/fixture.h"
#include "tests/net/github_util.h"

#include <curl/curl.h>

namespace {

// libcurl hands the body over in pieces that have no ending zero, so each is appended by its
// length. Returning the full byte count tells libcurl that all was taken; a smaller count would
// end the transfer with a write error.
size_t collect(char* bytes, size_t size, size_t count, void* into) {
  static_cast<std::string*>(into)->append(bytes, size * count);
  return size * count;
}

// Standard error of this process, captured into a file while alive.
class StderrCapture {
 public:
  // Redirects descriptor 2 itself, so output from libraries is caught along with this program's
  // own. The flush first sends text already buffered to the old target, and the copy in saved_
  // keeps that target open for restore(). The extra fd can be closed because descriptor 2 now
  // holds the file open.
  StderrCapture() {
    fflush(stderr);
    saved_ = dup(2);
    snprintf(path_, sizeof path_, "/tmp/qaro_curl_err_XXXXXX");
    int fd = mkstemp(path_);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() {
    restore();
    unlink(path_);
  }
  std::string text() {
    fflush(stderr);
    return npTestReadFile(path_);
  }
  // saved_ also marks whether the capture is still on: it is -1 once restored, so a test may call
  // this early and the destructor again. The flush must come before dup2, or buffered text would
  // land on the real standard error.
  void restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
  char path_[64];
};

class CurlBinding : public ::testing::Test {
 protected:
  // The output capture is made after start-up, so out_ holds what a test itself causes, while the
  // start-up text is in startup_. A failed ASSERT here makes the test framework skip the test body
  // but still run TearDown.
  void SetUp() override {
    data_ = npTestStart(args_, &startup_);
    out_ = new NPoutputCapture();
    ASSERT_TRUE(server_.start());
    curl_ = &data_->io.curl;
    ASSERT_NE(curl_->handle, nullptr) << startup_;
    curl_->funcSet->easySetopt(curl_->handle, CURLOPT_WRITEFUNCTION, collect);
  }
  // Clears the last page first, since collect appends. The result is 0 for a finished transfer,
  // whatever its HTTP status, and -1 for a failed or refused one; body_ may then hold a part of
  // the page.
  int get(const std::string& url) {
    body_.clear();
    return npCurlGet(curl_, url.c_str(), &body_);
  }
  void TearDown() override { delete out_; }
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  std::string startup_;
  NPoutputCapture* out_ = nullptr;
  NPtestHttpServer server_;
  NPcurl* curl_ = nullptr;
  std::string body_;
};

TEST_F(CurlBinding, StartUpLoadsTheLibraryAndMakesTheSharedHandle) {
  EXPECT_NE(startup_.find("Init CURL"), std::string::npos);
  EXPECT_STREQ(curl_->library, "libcurl.so.4");
  NPcurlFuncSet* set = curl_->funcSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->setSize, (int)sizeof(NPcurlFuncSet));
  EXPECT_NE(set->hLib, nullptr);
  // Calling through the table shows that its entries lead into the loaded library. The std::string
  // makes this a comparison of text, not of pointers.
  EXPECT_EQ(set->easyStrerror(CURLE_COULDNT_CONNECT), std::string("Couldn't connect to server"));
}

TEST_F(CurlBinding, GetsAPageWithTheAgentText) {
  server_.answer("/a/page?x=1", "hello page");
  ASSERT_EQ(get(server_.base() + "/a/page?x=1"), 0);
  EXPECT_EQ(body_, "hello page");
  EXPECT_EQ(curl_->result, 0);
  EXPECT_EQ(npCurlStatus(curl_, curl_->handle), 200);
  EXPECT_EQ(std::string(curl_->url), server_.base() + "/a/page?x=1");
  ASSERT_EQ(get(server_.base() + "/a/page?x=1"), 0);  // options stay set on the shared handle
  auto log = server_.requests();
  ASSERT_EQ(log.size(), 2u);
  for (const auto& r : log) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.userAgent, "libcurl-agent/1.0");
  }
  server_.answer("/broken", "[]", 500);
  ASSERT_EQ(get(server_.base() + "/broken"), 0);  // a page with an error status is still a page
  EXPECT_EQ(npCurlStatus(curl_, curl_->handle), 500);
}

TEST_F(CurlBinding, TransferErrorsReportOnBothStreamsEachOnItsOwnLine) {
  // A server that was started and then stopped leaves a loopback address with a real port that
  // refuses at once, so the error is a failed connect and not a time-out.
  NPtestHttpServer closed;
  ASSERT_TRUE(closed.start());
  std::string url = closed.base() + "/gone";
  closed.stop();  // nothing listens there any more
  StderrCapture err;
  FILE* before = npGetOutput();
  npSetOutput(stderr);     // both streams into one file, as on a terminal
  npPrintf("Writing...");  // a line left open before the transfer
  EXPECT_EQ(get(url), -1);
  npSetOutput(before);
  err.restore();
  // The comparison is exact: one newline closes the line left open, and each report then has its
  // own line, with no blank line between them.
  EXPECT_EQ(err.text(),
            "Writing...\nnpCURL_easyPerform failed\n"
            "curl_easy_perform() failed: Couldn't connect to server\n");
  EXPECT_EQ(curl_->result, CURLE_COULDNT_CONNECT);
  EXPECT_STREQ(npCurlErrorText(curl_), "Couldn't connect to server");
}

TEST_F(CurlBinding, ATricklingPageEndsAtTheTransferTimeLimit) {
  EXPECT_EQ(curl_->transferTimeout, (int)kNPcurlTransferTimeout);
  NPtestHttpServer::Answer trickle;
  trickle.body = std::string(100, 't');  // two bytes a second: above the low-speed limit
  // At half a second a byte, the 100 bytes need about 50 seconds, so the 2 second limit below cuts
  // the page after a few bytes.
  trickle.trickleSeconds = 0.5;
  server_.answer("/trickle", trickle);
  server_.answer("/after", "after the trickle");
  // Changed after start-up made the handle, so the limit must be read from here for each transfer.
  curl_->transferTimeout = 2;
  StderrCapture err;
  EXPECT_EQ(get(server_.base() + "/trickle"), -1);
  EXPECT_EQ(curl_->result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(get(server_.base() + "/after"), 0);  // the next transfer runs
  EXPECT_EQ(body_, "after the trickle");
}

TEST_F(CurlBinding, OnlyHttpAndHttpsAreSpoken) {
  char secret[] = "/tmp/qaro_curl_file_XXXXXX";
  int fd = mkstemp(secret);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "local file", 10), 10);
  close(fd);
  StderrCapture err;
  // The file exists and can be read, so the failure must come from the protocol and not from a
  // missing file.
  EXPECT_EQ(get(std::string("file://") + secret), -1);
  EXPECT_EQ(body_, "");
  EXPECT_EQ(curl_->result, CURLE_UNSUPPORTED_PROTOCOL);

  // nor is a redirect to another protocol, even where redirects are followed
  NPtestHttpServer::Answer moved;
  moved.status = 302;
  moved.location = std::string("file://") + secret;
  server_.answer("/moved", moved);
  // Without this the 302 answer itself would count as the page and the target would not be tried.
  // The option stays on the shared handle, so it is switched off again at the end.
  curl_->funcSet->easySetopt(curl_->handle, CURLOPT_FOLLOWLOCATION, 1L);
  EXPECT_EQ(get(server_.base() + "/moved"), -1);
  EXPECT_EQ(curl_->result, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(body_.find("local file"), std::string::npos);
  curl_->funcSet->easySetopt(curl_->handle, CURLOPT_FOLLOWLOCATION, 0L);
  unlink(secret);
}

TEST_F(CurlBinding, OverlongUrlsAreRefusedWhole) {
  std::string url = server_.base() + "/" + std::string(kNPcurlUrlMax, 'a');
  EXPECT_EQ(get(url), -1);
  EXPECT_NE(out_->text().find("err 9005 - request URL of"), std::string::npos);
  EXPECT_EQ(server_.requests().size(), 0u);
  // the longest that fits goes out unchanged
  std::string fits = server_.base() + "/";
  // The limit counts the ending zero, so the longest URL has kNPcurlUrlMax - 1 characters. With a
  // base of 22 characters, fits holds 23 after the slash, and kNPcurlUrlMax - 24 letters fill it
  // up exactly.
  fits += std::string(kNPcurlUrlMax - 1 - fits.size(), 'b');
  EXPECT_EQ(get(fits), 0);
  ASSERT_EQ(server_.requests().size(), 1u);
  // The target is the URL without the base, so equal lengths show that nothing was cut on the way.
  EXPECT_EQ(server_.requests()[0].target.size(), fits.size() - server_.base().size());
}

TEST_F(CurlBinding, AStalledTransferEndsAtTheLowSpeedTimeOut) {
  NPtestHttpServer::Answer stall;
  stall.body = std::string(1000, 'x');
  // The server sends half the body, 500 of 1000 bytes, then goes silent with the connection open.
  stall.stall = true;
  server_.answer("/stall", stall);
  curl_->lowSpeedTime = 1;
  StderrCapture err;
  EXPECT_EQ(get(server_.base() + "/stall"), -1);
  EXPECT_EQ(curl_->result, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(body_.size(), 500u);  // what arrived before the stall
}

TEST_F(CurlBinding, ATransferEndsWhenTheAbortFlagIsSet) {
  NPtestHttpServer::Answer stall;
  stall.body = std::string(1000, 'x');
  stall.stall = true;
  server_.answer("/stall", stall);
  // The flag is set before the transfer begins, so the first check of it ends the transfer. The
  // stalled page could not finish by itself, and the result code tells this ending from a
  // time-out.
  std::atomic<int> abort{1};
  curl_->abort = &abort;
  StderrCapture err;
  EXPECT_EQ(get(server_.base() + "/stall"), -1);
  EXPECT_EQ(curl_->result, CURLE_ABORTED_BY_CALLBACK);
  // Must be pointed away from the local flag before the test returns, or curl_ would keep the
  // address of a dead variable.
  curl_->abort = &data_->io.github.stop;
}

TEST_F(CurlBinding, OwnHandlesAreMadeAndCleanedUp) {
  server_.answer("/own", "own handle");
  void* handle = npCurlNewHandle(curl_);
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle, curl_->handle);
  std::string body;
  // libcurl copies string options, so the temporary URL may go away after this call. The agent
  // text is not among the options set here, so it must come from npCurlNewHandle.
  curl_->funcSet->easySetopt(handle, CURLOPT_URL, (server_.base() + "/own").c_str());
  curl_->funcSet->easySetopt(handle, CURLOPT_WRITEFUNCTION, collect);
  curl_->funcSet->easySetopt(handle, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_->funcSet->easyPerform(handle), 0);
  npCurlFreeHandle(curl_, handle);
  EXPECT_EQ(body, "own handle");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].userAgent, "libcurl-agent/1.0");
}

TEST_F(CurlBinding, TheEndOfTheRunCleansUp) {
  npCurlClose(data_);
  EXPECT_EQ(curl_->handle, nullptr);
  EXPECT_EQ(curl_->funcSet, nullptr);
  EXPECT_EQ(get(server_.base() + "/x"), -1);
  // Comparing the whole list also shows that closing prints nothing of its own, and that a later
  // get reports the missing handle.
  EXPECT_EQ(out_->lines(), std::vector<std::string>{"curl handle is null"});
}

TEST(CurlMissing, WithoutTheLibraryTheProgramRunsOnAndFetchesNothing) {
  npTestNoKeys();
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  // The name must be replaced between these two steps, because npInitSubsystems is what loads the
  // library.
  snprintf(data->io.curl.library, sizeof data->io.curl.library, "libqaro-no-curl.so.4");
  NPoutputCapture out;
  npInitSubsystems(data);
  EXPECT_NE(out.text().find("err 9001 - failed to load libqaro-no-curl.so.4\n"), std::string::npos)
      << out.text();
  EXPECT_EQ(data->io.curl.handle, nullptr);
  EXPECT_NE(out.text().find("Init GitHub"), std::string::npos);  // start-up went on

  snprintf(data->io.githubRepo, sizeof data->io.githubRepo, "kestrove/qaro");
  snprintf(data->io.github.apiBase, sizeof data->io.github.apiBase, "http://127.0.0.1:9");
  // The request is still accepted without a library; the failure is reported by the fetch itself,
  // which counts page 1 as tried.
  ASSERT_EQ(npGithubRequestFetch(data), 0);
  ASSERT_TRUE(npTestRunFetch(data));
  EXPECT_NE(out.text().find("\ncurl handle is null\n"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("err 8493 - GitViz fetch failed: libcurl is unavailable\n"),
            std::string::npos);
  EXPECT_EQ(data->io.github.issues->issueCount, 0);
  EXPECT_EQ(data->io.github.pageCount, 1);
  EXPECT_EQ(out.text().find("GitViz Done!"), std::string::npos);
}

}  // namespace
