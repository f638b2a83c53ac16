// GitHub test helpers: issue objects in the full shape the real API returns, a started record
// whose fetch goes to a local HTTP server, and a driver that runs frames until a fetch is done.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "core/npdata.h"
#include "net/github.h"
#include "platform/os.h"
#include "support/file_text.h"
#include "support/fixture.h"
#include "tests/net/web_server.h"

struct NPtestIssue {
  int number = 1;
  std::string title = "An issue";
  std::string state = "open";
  std::string createdAt = "2016-03-04T12:34:56Z";
  std::string closedAt;  // empty: null
  std::string login = "opener";
  std::string assignee;  // empty: null
  std::vector<std::string> labels;
  std::string body;      // empty: null
};

inline std::string npTestQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A user object as the API nests it (avatars served by the test server under /avatars/).
inline std::string npTestUserJson(const std::string& base, const std::string& login, int id) {
  std::string api = "https://api.github.com/users/" + login;
  return "{\"login\":" + npTestQuote(login) + ",\"id\":" + std::to_string(id) +
         ",\"node_id\":\"MDQ6VXNlcjE=\",\"avatar_url\":" +
         npTestQuote(base + "/avatars/" + login + "?v=4") +
         ",\"gravatar_id\":\"\",\"url\":" + npTestQuote(api) +
         ",\"html_url\":" + npTestQuote("https://github.com/" + login) +
         ",\"followers_url\":" + npTestQuote(api + "/followers") +
         ",\"following_url\":" + npTestQuote(api + "/following{/other_user}") +
         ",\"gists_url\":" + npTestQuote(api + "/gists{/gist_id}") +
         ",\"starred_url\":" + npTestQuote(api + "/starred{/owner}{/repo}") +
         ",\"subscriptions_url\":" + npTestQuote(api + "/subscriptions") +
         ",\"organizations_url\":" + npTestQuote(api + "/orgs") +
         ",\"repos_url\":" + npTestQuote(api + "/repos") +
         ",\"events_url\":" + npTestQuote(api + "/events{/privacy}") +
         ",\"received_events_url\":" + npTestQuote(api + "/received_events") +
         ",\"type\":\"User\",\"user_view_type\":\"public\",\"site_admin\":false}";
}

// Every field of an issue object, with null milestone, body and assignee where the issue has none.
inline std::string npTestIssueJson(const std::string& base, const NPtestIssue& i) {
  std::string api = "https://api.github.com/repos/kestrove/qaro/issues/" + std::to_string(i.number);
  std::string labels = "[";
  for (size_t k = 0; k < i.labels.size(); k++) {
    if (k) labels += ",";
    labels += "{\"id\":" + std::to_string(9000 + k) + ",\"node_id\":\"LA_k\",\"url\":" +
              npTestQuote("https://api.github.com/repos/kestrove/qaro/labels/" + i.labels[k]) +
              ",\"name\":" + npTestQuote(i.labels[k]) +
              ",\"color\":\"d73a4a\",\"default\":true,\"description\":null}";
  }
  labels += "]";
  std::string assignee = i.assignee.empty() ? "null" : npTestUserJson(base, i.assignee, 77);
  std::string assignees = i.assignee.empty() ? "[]" : "[" + assignee + "]";
  return "{\"url\":" + npTestQuote(api) +
         ",\"repository_url\":\"https://api.github.com/repos/kestrove/qaro\",\"labels_url\":" +
         npTestQuote(api + "/labels{/name}") + ",\"comments_url\":" + npTestQuote(api + "/comments") +
         ",\"events_url\":" + npTestQuote(api + "/events") + ",\"html_url\":" +
         npTestQuote("https://github.com/kestrove/qaro/issues/" + std::to_string(i.number)) +
         ",\"id\":" + std::to_string(4000000000LL + i.number) +
         ",\"node_id\":\"I_kwDOAbCdEf5\",\"number\":" + std::to_string(i.number) +
         ",\"title\":" + npTestQuote(i.title) + ",\"user\":" + npTestUserJson(base, i.login, 11) +
         ",\"labels\":" + labels + ",\"state\":" + npTestQuote(i.state) +
         ",\"locked\":false,\"assignee\":" + assignee + ",\"assignees\":" + assignees +
         ",\"milestone\":null,\"comments\":3,\"created_at\":" + npTestQuote(i.createdAt) +
         ",\"updated_at\":" + npTestQuote(i.createdAt) + ",\"closed_at\":" +
         (i.closedAt.empty() ? "null" : npTestQuote(i.closedAt)) +
         ",\"author_association\":\"OWNER\",\"active_lock_reason\":null,"
         "\"sub_issues_summary\":{\"total\":0,\"completed\":0,\"percent_completed\":0},"
         "\"body\":" +
         (i.body.empty() ? "null" : npTestQuote(i.body)) +
         ",\"closed_by\":null,\"reactions\":{\"url\":" + npTestQuote(api + "/reactions") +
         ",\"total_count\":1,\"+1\":1,\"-1\":0,\"laugh\":0,\"hooray\":0,\"confused\":0,"
         "\"heart\":0,\"rocket\":0,\"eyes\":0},\"timeline_url\":" +
         npTestQuote(api + "/timeline") +
         ",\"performed_via_github_app\":null,\"state_reason\":null,\"score\":1.0}";
}

inline std::string npTestPage(const std::string& base, const std::vector<NPtestIssue>& issues) {
  std::string page = "[\n";
  for (size_t k = 0; k < issues.size(); k++) {
    if (k) page += ",\n";
    page += npTestIssueJson(base, issues[k]);
  }
  return page + "\n]\n";
}

// The request target of a page of the default repository.
inline std::string npTestPageTarget(int page, const std::string& repo = "kestrove/qaro") {
  return "/repos/" + repo + "/issues?state=all&per_page=200&page=" + std::to_string(page);
}

// The empty page as the API sends it.
inline const char* npTestEmptyPage() { return "[\n\n]"; }

// Runs frames (under the scene lock, as the frame loop does) until no fetch is requested or
// running; false after timeout seconds.
inline bool npTestRunFetch(NPdata* data, double timeout = 60.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() < end) {
    {
      NPsceneGuard hold;
      npGithubUpdate(data);
    }
    if (!npGithubBusy(data)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Key waits read from an empty input, so an error that waits for a key goes on at once.
inline void npTestNoKeys() {
  static int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  nposSetKeyInput(fd);
}

// A temporary folder, removed with its files.
class NPtestFolder {
 public:
  NPtestFolder() {
    char pattern[] = "/tmp/qaro_net_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~NPtestFolder() {
    if (path_.rfind("/tmp/qaro_net_", 0) == 0) {
      std::string command = "rm -rf '" + path_ + "'";
      if (system(command.c_str()) != 0) {
      }
    }
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A started record whose fetch goes to the local server and whose avatars go to a temporary
// folder; everything printed is captured in out_. Base is the gtest fixture it builds on.
template <class Base>
class NPgithubTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->HasFatalFailure()) return;
    npTestNoKeys();
    ASSERT_TRUE(server_.start());
    {
      NPoutputCapture quiet;
      data_ = npTestStart(args_);
    }
    ASSERT_NE(data_, nullptr);
    ASSERT_NE(data_->io.curl.handle, nullptr) << "libcurl.so.4 did not load";
    NPgithub* g = &data_->io.github;
    snprintf(g->apiBase, sizeof g->apiBase, "%s", server_.base().c_str());
    snprintf(g->avatarDir, sizeof g->avatarDir, "%s/avatars", folder_.path().c_str());
    out_ = new NPoutputCapture();
  }
  void TearDown() override {
    delete out_;
    out_ = nullptr;
    Base::TearDown();
  }
  // Runs one fetch to its end, trees included.
  void fetch() {
    ASSERT_EQ(npGithubRequestFetch(data_), 0);
    ASSERT_TRUE(npTestRunFetch(data_)) << "the fetch never ended";
  }
  NPgithub* github() { return &data_->io.github; }
  NPgithubIssue* issue(int i) { return &data_->io.github.issues->issue[i]; }
  // Serves the issues as pages of 200 and the empty page after them.
  void servePages(const std::vector<NPtestIssue>& all) {
    int page = 1;
    for (size_t at = 0; at < all.size(); at += 200, page++) {
      std::vector<NPtestIssue> part(all.begin() + at,
                                    all.begin() + std::min(all.size(), at + 200));
      server_.answer(npTestPageTarget(page), npTestPage(server_.base(), part));
    }
    server_.answer(npTestPageTarget(page), npTestEmptyPage());
  }

  NPtestHttpServer server_;
  NPtestFolder folder_;
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
};
using NPgithubTest = NPgithubTestOn<::testing::Test>;
