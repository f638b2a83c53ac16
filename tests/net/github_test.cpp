// The paged issue fetch against a local HTTP server: the stop rules, the issue, user and label
// records, avatars, the repository and address settings, and the fetch thread's life.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/msg.h"
#include "ctrl/cmd_app.h"
#include "ctrl/command.h"
#include "app/init.h"
#include "net/github.h"
#include "net/json.h"
#include "tests/net/github_util.h"

namespace {

// Numbers run from 1 to n, and three logins take turns: issues 1 and 4 both belong to user0. The
// user table and the avatar downloads thus stay small however many issues are made.
std::vector<NPtestIssue> manyIssues(int n) {
  std::vector<NPtestIssue> all;
  for (int i = 0; i < n; i++) {
    NPtestIssue issue;
    issue.number = i + 1;
    issue.title = "Issue " + std::to_string(i + 1);
    issue.login = "user" + std::to_string(i % 3);
    all.push_back(issue);
  }
  return all;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Names that begin with a dot are left out, which drops the . and .. entries but would also hide a
// dot file. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  return names;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

using GithubFetch = NPgithubTest;

TEST_F(GithubFetch, ThreePagesOf250IssuesBecome250Trees) {
  // With 200 issues a page, 250 fill page 1 and put 50 on page 2. A short page does not end the
  // paging, so page 3, an empty list, is asked for too and pageCount becomes 3.
  servePages(manyIssues(250));
  // The scene may hold root nodes of its own, so the tests compare the growth of this count and
  // not its value.
  int roots = data_->map.nodeRootCount;
  fetch();
  std::string text = out_->text();
  EXPECT_EQ(github()->pageCount, 3);
  EXPECT_TRUE(has(text, "issues count: 250")) << text;
  EXPECT_TRUE(has(text, "GitViz Done! 250 issue trees")) << text;
  EXPECT_TRUE(has(text, "kestrove/qaro\n"));
  ASSERT_EQ(github()->issues->issueCount, 250);
  EXPECT_EQ(data_->map.nodeRootCount, roots + 250);
  for (int i = 0; i < 250; i++) {
    ASSERT_EQ(issue(i)->number, i + 1);
    ASSERT_NE(issue(i)->rootNode, nullptr) << i;
    ASSERT_EQ(issue(i)->rootNode->record_id, i + 1);
  }
  EXPECT_EQ(issue(0)->id, 4000000001LL);  // ids beyond 32 bits
  EXPECT_STREQ(issue(249)->title, "Issue 250");
  auto log = server_.requests();
  std::vector<std::string> pages;
  for (const auto& r : log) {
    // rfind with position 0 tests whether the target starts with this text; avatar requests are
    // passed over.
    if (r.target.rfind("/repos/", 0) != 0) continue;
    pages.push_back(r.target);
    EXPECT_EQ(r.userAgent, "libcurl-agent/1.0");
  }
  // Comparing the whole list checks the order of the pages, that none is asked for twice, and that
  // nothing follows the empty one.
  EXPECT_EQ(pages, (std::vector<std::string>{npTestPageTarget(1), npTestPageTarget(2),
                                             npTestPageTarget(3)}));
}

TEST_F(GithubFetch, AnEmptyRepositoryBuildsNoTree) {
  server_.answer(npTestPageTarget(1), npTestEmptyPage());
  int roots = data_->map.nodeRootCount;
  fetch();
  EXPECT_EQ(github()->pageCount, 1);
  EXPECT_TRUE(has(out_->text(), "issues count: 0")) << out_->text();
  // An empty list was still read as a list. The rate limit answer below leaves this 0, which tells
  // the two apart although both give no issues.
  EXPECT_EQ(data_->io.json.isArray, 1);
  EXPECT_EQ(github()->issues->issueCount, 0);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
}

const char kRateLimited[] =
    "{\"message\":\"API rate limit exceeded for 127.0.0.1. (But here's the good news: "
    "Authenticated requests get a higher rate limit.)\",\"documentation_url\":"
    "\"https://docs.github.com/rest/overview/resources-in-the-rest-api#rate-limiting\"}";

TEST_F(GithubFetch, ARateLimitedFirstPageReadsNothing) {
  server_.answer(npTestPageTarget(1), kRateLimited, 403);
  int roots = data_->map.nodeRootCount;
  fetch();
  std::string text = out_->text();
  EXPECT_TRUE(has(text, "warn 8498 - Github API rate limit exceeded\n")) << text;
  EXPECT_TRUE(has(text, "err 8494 - GitViz fetch failed: page 1 answered HTTP status 403\n"));
  EXPECT_FALSE(has(text, "issues count:"));
  EXPECT_EQ(github()->pageCount, 1);
  EXPECT_EQ(data_->io.json.isArray, 0);
  EXPECT_EQ(github()->issues->issueCount, 0);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
  // The refused page is not tried again and page 2 is not asked for.
  EXPECT_EQ(server_.count("/repos/"), 1);
}

TEST_F(GithubFetch, PagingEndsAtTheEmptyListOrTheRateLimitKeepingThePagesRead) {
  struct Case {
    const char* name;
    std::string second;
    int status;
    const char* message;
  } cases[] = {
      {"rate limit", kRateLimited, 403, "warn 8498 - Github API rate limit exceeded"},
      {"a list of no issues", "[]", 200, nullptr},
  };
  // Exactly one full page, so the second page decides how the paging ends.
  std::vector<NPtestIssue> first = manyIssues(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer(npTestPageTarget(1), npTestPage(server_.base(), first));
    server_.answer(npTestPageTarget(2), c.second, c.status);
    // Page 3 is a trap: if the paging ran past page 2, five more issues would be read and the
    // count would be 205.
    server_.answer(npTestPageTarget(3), npTestPage(server_.base(), manyIssues(5)));
    // The server's log runs on through both cases, so each one counts from where the last ended.
    int pagesBefore = server_.count("/repos/");
    out_->clear();
    fetch();
    EXPECT_EQ(github()->pageCount, 2);
    EXPECT_EQ(server_.count("/repos/") - pagesBefore, 2);
    // A rate limit after the first page keeps what was read and still builds trees, unlike the
    // later-page failures in the next test, which drop everything.
    EXPECT_EQ(github()->issues->issueCount, 200);
    EXPECT_TRUE(has(out_->text(), "GitViz Done! 200 issue trees")) << out_->text();
    if (c.message) {
      EXPECT_TRUE(has(out_->text(), c.message)) << out_->text();
    }
  }
}

// What the window shows: the queued messages handed to the console, as a frame does.
std::vector<std::string> windowLines(NPdata* data) {
  // Messages wait in a queue until this call moves them to the console, so reading the console
  // straight after a fetch would miss them.
  npUpdateMsgQue(data);
  return npTestConsoleLines(data);
}

// A console line begins with this text (a console line holds the first 80 characters).
bool shows(const std::vector<std::string>& lines, const std::string& start) {
  // The expected text is cut just as the console cuts its lines; a longer text would otherwise
  // match no line at all.
  std::string shown = start.substr(0, kNPconsoleLineLength);
  for (const std::string& l : lines)
    if (l.rfind(shown, 0) == 0) return true;
  return false;
}

TEST_F(GithubFetch, AFailedFetchSaysWhyInTheWindowAndTheNextFetchRuns) {
  data_->ctrl.startupPrint = 0;  // the window is up: posts reach its console
  // Short enough to end the trickling page below quickly. The other cases answer or fail at once.
  data_->io.curl.transferTimeout = 2;
  // an API address where nothing answers: a port bound but never listened on refuses every
  // connection, and stays ours for the whole test
  int unheard = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(unheard, 0);
  // The zeroed address leaves the port at 0, which asks the system to pick a free one; getsockname
  // then reads back which it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  ASSERT_EQ(bind(unheard, (sockaddr*)&addr, sizeof addr), 0);
  ASSERT_EQ(getsockname(unheard, (sockaddr*)&addr, &length), 0);
  std::string goneBase = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  std::string api = github()->apiBase;
  std::string issues = npTestPage(server_.base(), manyIssues(3));

  struct Case {
    const char* name;
    std::string base;                  // the API address
    NPtestHttpServer::Answer first;    // page 1
    NPtestHttpServer::Answer second;   // page 2
    const char* line;                  // the failure line
  };
  auto page = [](const std::string& body, int status = 200) {
    NPtestHttpServer::Answer a;
    a.body = body;
    a.status = status;
    return a;
  };
  // The body is a valid list, so only the time it takes can make this case fail.
  NPtestHttpServer::Answer trickle = page(issues);
  trickle.trickleSeconds = 0.5;
  // The connection ends before the promised length has arrived. The part received must not be
  // taken for a whole page.
  NPtestHttpServer::Answer cut = page(issues);
  cut.cut = true;
  // The redirect leads to page 2, a valid empty list. Had it been followed, the fetch would end
  // well with no issues, so the reported 302 shows that it was not.
  NPtestHttpServer::Answer moved = page("[]", 302);
  moved.location = server_.base() + npTestPageTarget(2);
  // Where an error status comes with a readable list, as in the status 500 case, the status must
  // decide before the body is looked at. In the last two cases page 1 is good, so the reported
  // page number must be 2.
  const Case cases[] = {
      {"unreachable API", goneBase, page(issues), page(npTestEmptyPage()),
       "err 8493 - GitViz fetch failed on page 1: Couldn't connect to server"},
      {"status 500 with a list", api, page(issues, 500), page(npTestEmptyPage()),
       "err 8494 - GitViz fetch failed: page 1 answered HTTP status 500"},
      {"redirect", api, moved, page(npTestEmptyPage()),
       "err 8494 - GitViz fetch failed: page 1 answered HTTP status 302"},
      {"empty page", api, page(""), page(npTestEmptyPage()),
       "err 8499 - GitViz fetch failed: page 1 is empty"},
      {"trickling page", api, trickle, page(npTestEmptyPage()),
       "err 8493 - GitViz fetch failed on page 1: Timeout was reached"},
      {"cut page", api, cut, page(npTestEmptyPage()),
       "err 8493 - GitViz fetch failed on page 1: Transferred a partial file"},
      {"an answer object", api, page("{\"message\":\"Moved Permanently\"}"),
       page(npTestEmptyPage()), "err 8492 - GitViz fetch failed: page 1: Moved Permanently"},
      {"not JSON", api, page("<html><body>Bad gateway</body></html>"), page(npTestEmptyPage()),
       "err 8486 - GitViz fetch failed: page 1 is not JSON: '[' or '{' expected near '<'"},
      // a later page that fails loses the pages before it too: no partial list is shown
      {"a later page with status 404", api, page(issues),
       page("{\"message\":\"Not Found\"}", 404),
       "err 8494 - GitViz fetch failed: page 2 answered HTTP status 404: Not Found"},
      {"a later page not JSON", api, page(issues), page("<html>"),
       "err 8486 - GitViz fetch failed: page 2 is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snprintf(github()->apiBase, sizeof github()->apiBase, "%s", c.base.c_str());
    server_.answer(npTestPageTarget(1), c.first);
    server_.answer(npTestPageTarget(2), c.second);
    // Taken anew for each case, because the good fetch at the end of every round adds one tree.
    int roots = data_->map.nodeRootCount;
    out_->clear();
    fetch();
    std::string text = out_->text();
    EXPECT_TRUE(has(text, c.line)) << text;
    EXPECT_TRUE(shows(windowLines(data_), c.line)) << text;
    EXPECT_FALSE(has(text, "GitViz Done!")) << text;
    // From the second case on, the table held one issue from the round before. The failed fetch
    // empties it but leaves the trees already in the scene, so the root count does not move.
    EXPECT_EQ(github()->issues->issueCount, 0);
    EXPECT_EQ(data_->map.nodeRootCount, roots);

    // the next fetch runs and builds its trees
    snprintf(github()->apiBase, sizeof github()->apiBase, "%s", api.c_str());
    // Replaces the failing answers, with the API address already put back, so that only leftovers
    // of the failed fetch could spoil this one.
    servePages(manyIssues(1));
    out_->clear();
    fetch();
    EXPECT_TRUE(shows(windowLines(data_), "GitViz Done! 1 issue trees")) << out_->text();
    EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
  }
  // Kept open until all cases are done; closing it earlier would let another program take the port
  // and answer.
  close(unheard);
}

TEST_F(GithubFetch, AnIssueQuotingTheRateLimitTextDoesNotEndThePaging) {
  std::vector<NPtestIssue> all = manyIssues(201);
  // The phrase stands on page 1, inside ordinary text. A plain search of the answer for it would
  // end the paging early, before issue 201 on page 2 was read.
  all[0].title = "We hit \"API rate limit exceeded\" in CI";
  all[1].body = "Log: API rate limit exceeded for 10.0.0.1";
  servePages(all);
  fetch();
  EXPECT_EQ(github()->pageCount, 3);
  EXPECT_EQ(github()->issues->issueCount, 201);
  EXPECT_FALSE(has(out_->text(), "warn 8498")) << out_->text();
  EXPECT_STREQ(issue(0)->title, "We hit \"API rate limit exceeded\" in CI");
}

TEST_F(GithubFetch, ATransferErrorBuildsNoTreesNotEvenTheEarlierOnes) {
  servePages(manyIssues(3));
  fetch();
  ASSERT_EQ(github()->issues->issueCount, 3);
  int roots = data_->map.nodeRootCount;

  NPtestHttpServer::Answer stall;
  stall.body = npTestPage(server_.base(), manyIssues(3));
  // Page 1 breaks off part way and the connection stays open, so the one-second low-speed limit
  // below has to end it.
  stall.stall = true;
  server_.answer(npTestPageTarget(1), stall);
  data_->io.curl.lowSpeedTime = 1;
  out_->clear();
  fetch();
  EXPECT_TRUE(has(out_->text(), "\nnpCURL_easyPerform failed\n")) << out_->text();
  EXPECT_TRUE(has(out_->text(), "err 8493 - GitViz fetch failed on page 1: Timeout was reached\n"))
      << out_->text();
  EXPECT_FALSE(has(out_->text(), "GitViz Done!"));
  // The three issues of the first fetch are gone from the table, while their trees remain in the
  // scene.
  EXPECT_EQ(github()->issues->issueCount, 0);
  EXPECT_EQ(data_->map.nodeRootCount, roots);
}

TEST_F(GithubFetch, UsersComeInOrderOfFirstAppearanceAndOnce) {
  // Within an issue the opener comes before the assignee: issue 0 gives alice and bob, issue 1
  // gives bob again, issue 2 adds carol. That makes three users from six mentions.
  std::vector<NPtestIssue> all(4);
  all[0].login = "alice";
  all[0].assignee = "bob";
  all[1].login = "bob";
  all[2].login = "carol";
  all[2].assignee = "alice";
  all[3].login = "alice";
  for (int i = 0; i < 4; i++) all[i].number = 10 + i;
  servePages(all);
  fetch();
  NPgithub* g = github();
  ASSERT_EQ(g->userCount, 3);
  EXPECT_STREQ(g->users[0].login, "alice");
  EXPECT_STREQ(g->users[1].login, "bob");
  EXPECT_STREQ(g->users[2].login, "carol");
  EXPECT_EQ(g->users[0].id, 11);
  EXPECT_STREQ(g->users[0].type, "User");
  EXPECT_STREQ(g->users[0].html_url, "https://github.com/alice");
  // Issues point into the user table and hold no copies, so an entry must stay in its place as
  // long as an issue refers to it.
  EXPECT_EQ(issue(0)->user, &g->users[0]);
  EXPECT_EQ(issue(0)->assignee, &g->users[1]);
  EXPECT_EQ(issue(1)->user, &g->users[1]);
  EXPECT_EQ(issue(1)->assignee, nullptr);
  EXPECT_EQ(issue(2)->assignee, &g->users[0]);
  EXPECT_EQ(issue(3)->user, &g->users[0]);
  EXPECT_EQ(npGithubFindUser(g, "bob"), 1);
  // Logins are matched with regard to case.
  EXPECT_EQ(npGithubFindUser(g, "Bob"), -1);
  // Counts one download for each person, although alice appears in three issues.
  for (const char* login : {"alice", "bob", "carol"})
    EXPECT_EQ(server_.count(std::string("/avatars/") + login), 1) << login;

  // a second fetch finds everybody again: no duplicates, each avatar fetched once more
  fetch();
  EXPECT_EQ(g->userCount, 3);
  EXPECT_EQ(issue(2)->user, &g->users[2]);
  EXPECT_EQ(issue(0)->assignee, &g->users[1]);
  // The second fetch fills the same issue slots again, so a missing assignee must come out as null
  // and not as a pointer left from before.
  EXPECT_EQ(issue(1)->assignee, nullptr);
  for (const char* login : {"alice", "bob", "carol"})
    EXPECT_EQ(server_.count(std::string("/avatars/") + login), 2) << login;
}

TEST_F(GithubFetch, SixLabelsKeepFourAndASecondFetchDoesNotAddMore) {
  std::vector<NPtestIssue> all(1);
  // An issue keeps four labels: the first four in the order of the page. The last two are dropped
  // without failing the issue.
  all[0].labels = {"bug", "enhancement", "question", "wontfix", "help wanted", "1st priority"};
  servePages(all);
  // The second round catches a label count that is not reset: it would find the slots full or hang
  // more nodes on the hub.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    fetch();
    NPgithubIssue* i = issue(0);
    ASSERT_EQ(i->labelCount, 4);
    EXPECT_STREQ(i->labels[0].name, "bug");
    EXPECT_STREQ(i->labels[3].name, "wontfix");
    EXPECT_STREQ(i->labels[0].color, "d73a4a");
    EXPECT_STREQ(i->labels[0].url, "https://api.github.com/repos/kestrove/qaro/labels/bug");
    // Child 2 of the root gathers the labels, with one child node for each label kept.
    NPnode* hub = i->rootNode->children[2];
    EXPECT_EQ(hub->childCount, 4);
  }
}

TEST_F(GithubFetch, TheFullShapeOfAnIssueIsRead) {
  std::vector<NPtestIssue> all(2);
  all[0].number = 7;
  // The quotes here and the newline in the body have to be escaped in JSON, so these fields also
  // show that the reader turns the escapes back.
  all[0].title = "Crash on \"open\"";
  all[0].state = "closed";
  all[0].closedAt = "2016-03-05T12:34:56Z";
  all[0].body = "Steps:\n1. open";
  all[1].number = 8;
  servePages(all);
  fetch();
  NPgithubIssue* i = issue(0);
  EXPECT_EQ(i->number, 7);
  EXPECT_STREQ(i->title, "Crash on \"open\"");
  EXPECT_STREQ(i->state, "closed");
  EXPECT_EQ(i->locked, 0);
  EXPECT_STREQ(i->created_at, "2016-03-04T12:34:56Z");
  EXPECT_STREQ(i->closed_at, "2016-03-05T12:34:56Z");
  EXPECT_STREQ(i->body, "Steps:\n1. open");
  EXPECT_STREQ(i->html_url, "https://github.com/kestrove/qaro/issues/7");
  EXPECT_STREQ(i->comments_url, "https://api.github.com/repos/kestrove/qaro/issues/7/comments");
  // The parts run year, month, day, hour, minute, second: 2016-03-04T12:34:56Z gives 2016 at index
  // 0 and 56 at index 5.
  EXPECT_EQ(i->created[0], 2016);
  EXPECT_EQ(i->created[5], 56);
  ASSERT_NE(i->closed, nullptr);
  EXPECT_EQ(i->closed[2], 5);
  // A JSON null becomes a null pointer and not an empty string, so code that reads body or
  // closed_at must test it first.
  EXPECT_EQ(issue(1)->body, nullptr);       // null body
  EXPECT_EQ(issue(1)->closed_at, nullptr);  // null closed date
  EXPECT_EQ(issue(1)->labelCount, 0);
  EXPECT_NE(issue(1)->rootNode, nullptr);
}

TEST_F(GithubFetch, LoginsThatAreNoFileNamesGetNoAvatar) {
  // Each of these has a character that is refused in a login: a dot, a slash, a bracket or a
  // space.
  const char* logins[] = {"../escape", "a.b", "x/y", "dependabot[bot]", "sp ace", ".."};
  std::vector<NPtestIssue> all;
  for (const char* login : logins) {
    NPtestIssue i;
    i.number = (int)all.size() + 1;
    i.login = login;
    all.push_back(i);
  }
  servePages(all);
  fetch();
  ASSERT_EQ(github()->userCount, 6);  // every person is kept; only the avatar is refused
  for (int u = 0; u < 6; u++) {
    EXPECT_STREQ(github()->users[u].login, logins[u]);
    EXPECT_EQ(github()->users[u].avatarPath, nullptr) << logins[u];
  }
  EXPECT_TRUE(has(out_->text(), "warn 8489 - GitViz login \"../escape\" is not a file name, no avatar"));
  // The refusal comes before the download, so the server sees no avatar request at all. The next
  // line also covers a path in which the two dots were resolved.
  EXPECT_EQ(server_.count("/avatars"), 0);
  EXPECT_EQ(server_.count("/escape"), 0);
  EXPECT_TRUE(filesIn(github()->avatarDir).empty());
  EXPECT_FALSE(exists(folder_.file("escape.png")));
  // The login is refused only as a file name; as a title it is shown unchanged.
  EXPECT_EQ(issue(0)->rootNode->children[0]->textTag->title, std::string("Opened By : ../escape"));

  // Letters of either case, digits, hyphens and underscores pass. An empty login does not, since
  // it would name no file.
  for (const char* good : {"alice", "Bob-99", "under_score"}) EXPECT_TRUE(npGithubLoginValid(good));
  for (const char* bad : {"", "a.b", "../x", "x y"}) EXPECT_FALSE(npGithubLoginValid(bad)) << bad;
}

TEST_F(GithubFetch, AvatarsAreSavedWholeOrNotAtAll) {
  std::vector<NPtestIssue> all(3);
  all[0].login = "alice";
  all[1].login = "bob";
  all[2].login = "carol";
  std::string page = npTestPage(server_.base(), all);
  // carol's avatar address is a local file
  std::string carol = server_.base() + "/avatars/carol?v=4";
  page.replace(page.find(carol), carol.size(), "file:///etc/hostname");
  // The pages are set by hand here because the first one was altered after it was built.
  server_.answer(npTestPageTarget(1), page);
  server_.answer(npTestPageTarget(2), npTestEmptyPage());
  server_.answer("/avatars/alice?v=4", "alice's picture");
  // bob's stays 404
  fetch();
  NPgithub* g = github();
  std::string dir = g->avatarDir;
  ASSERT_NE(g->users[0].avatarPath, nullptr);
  EXPECT_EQ(std::string(g->users[0].avatarPath), dir + "/alice.png");
  EXPECT_EQ(npTestReadFile(dir + "/alice.png"), "alice's picture");
  EXPECT_EQ(g->users[1].avatarPath, nullptr);
  EXPECT_EQ(g->users[2].avatarPath, nullptr);
  // 22 is libcurl's code for an HTTP error status. For an avatar such a status is a failed
  // transfer, so the error page is not saved as a picture; for an issue page the status is judged
  // after the transfer.
  EXPECT_TRUE(has(out_->text(), "err 8497 - gitviz failed curl_easy_perform : 22"));
  EXPECT_TRUE(has(out_->text(), "warn 8490 - GitViz avatar of carol is not an http or https address"));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"alice.png"});  // no partial file left

  // a download that fails later keeps the avatar already there
  server_.answer("/avatars/alice?v=4", "", 404);
  // The failed second download must leave the old file whole and avatarPath set, so the new bytes
  // may not be written over the old file before they have all arrived.
  fetch();
  EXPECT_EQ(npTestReadFile(dir + "/alice.png"), "alice's picture");
  ASSERT_NE(g->users[0].avatarPath, nullptr);
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"alice.png"});
}

TEST_F(GithubFetch, TheRepositorySettingMustReadOwnerSlashName) {
  // Covers a missing half, a third part, dot-dot as owner or name, and characters that would
  // change the meaning of the URL or break it: a space, a question mark, a hash and a newline.
  const char* bad[] = {"", "kestrove", "kestrove/", "/qaro", "a/b/c", "../qaro",
                       "kestrove/..", "kes trove/qaro", "kestrove/qaro?x=1", "k/q#f", "k\n/q"};
  for (const char* repo : bad) {
    SCOPED_TRACE(repo);
    snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "%s", repo);
    out_->clear();
    fetch();
    EXPECT_TRUE(has(out_->text(), "err 8483 - the GitHub repository setting must read owner/name:"));
    EXPECT_FALSE(has(out_->text(), "GitViz Done!"));
  }
  // Checked once for all the bad settings together, and before the good one below sends its
  // request.
  EXPECT_EQ(server_.requests().size(), 0u);

  // Dots, hyphens and underscores are allowed inside the two parts; it is dot-dot as a whole part
  // that is refused.
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "Some.One/my-repo_2");
  server_.answer(npTestPageTarget(1, "Some.One/my-repo_2"), npTestEmptyPage());
  out_->clear();
  fetch();
  EXPECT_TRUE(has(out_->text(), "issues count: 0")) << out_->text();
  EXPECT_EQ(server_.count(npTestPageTarget(1, "Some.One/my-repo_2")), 1);
}

TEST_F(GithubFetch, ATooLongRequestUrlIsRefusedNotCut) {
  // The name alone is as long as the whole URL limit, so the address and path around it go over. A
  // cut URL could name another repository or lose its page number, hence no request may go out.
  std::string name(kNPgithubUrlMax, 'n');
  snprintf(data_->io.githubRepo, sizeof data_->io.githubRepo, "owner/%s", name.c_str());
  fetch();
  EXPECT_TRUE(has(out_->text(), "err 8485 - GitViz request URL longer than")) << out_->text();
  EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(GithubFetch, ASecondRequestWhileOneRunsIsRefused) {
  NPtestHttpServer::Answer slow;
  slow.body = npTestEmptyPage();
  // Holds the first fetch open for a second, long enough for the refused requests below to meet it
  // while it runs.
  slow.delaySeconds = 1.0;
  server_.answer(npTestPageTarget(1), slow);
  // The result is 0 when the request is taken and 1 when one is already waiting or running; after
  // the threads have been stopped it is -1.
  ASSERT_EQ(npGithubRequestFetch(data_), 0);
  EXPECT_EQ(npGithubRequestFetch(data_), 1);  // requested, not started yet
  npGithubUpdate(data_);                      // the frame starts it
  // The request mark is cleared once the fetch starts, so the next refusal has to come from the
  // running state and not from this mark.
  EXPECT_EQ(github()->issues->fetchRequest, 0);
  EXPECT_EQ(npGithubRequestFetch(data_), 1);
  out_->clear();
  // The key command goes through the same refusal, and must not announce a fetch that will not
  // happen.
  npCtrlAppCommand(kNPcmdGitViz, data_);
  EXPECT_FALSE(has(out_->text(), "Fetching GitViz Issues"));
  EXPECT_TRUE(has(out_->text(), "err 8480 - a GitViz fetch is running, request ignored"));
  ASSERT_TRUE(npTestRunFetch(data_));
  // One page request in all: the refused requests were dropped and not saved up for later.
  EXPECT_EQ(server_.count("/repos/"), 1);
  out_->clear();
  npCtrlAppCommand(kNPcmdGitViz, data_);  // once it has ended, a new fetch may be asked for
  EXPECT_TRUE(has(out_->text(), "Fetching GitViz Issues"));
  ASSERT_TRUE(npTestRunFetch(data_));
  EXPECT_EQ(server_.count("/repos/"), 2);
}

TEST_F(GithubFetch, TheEndOfTheRunStopsAHangingFetch) {
  NPtestHttpServer::Answer stall;
  stall.body = npTestEmptyPage();
  stall.stall = true;
  server_.answer(npTestPageTarget(1), stall);
  ASSERT_EQ(npGithubRequestFetch(data_), 0);
  npGithubUpdate(data_);
  // This state says that the thread was started, not that it has sent anything. The wait below
  // goes on until the server has the request, so the stop meets a transfer that is really under
  // way.
  ASSERT_EQ(github()->fetchState.load(), kNPgithubRunning);
  while (server_.count("/repos/") == 0) usleep(1000);  // the page is being sent
  npStopThreads(data_);  // returns once the transfer has been given up and the thread joined
  EXPECT_EQ(github()->thread, 0);
  // The issue table is gone after the stop, so a late request must answer -1 before it touches the
  // table.
  EXPECT_EQ(github()->issues, nullptr);
  EXPECT_EQ(npGithubRequestFetch(data_), -1);
}

TEST_F(GithubFetch, DatesAreReadAsUtc) {
  // tzset makes the C library take up the new zone at once. New York moved its clocks on 13 March
  // 2016, so reading these dates as local time would make the span an hour short.
  setenv("TZ", "America/New_York", 1);  // the span below holds a daylight-saving change there
  tzset();
  std::vector<NPtestIssue> all(2);
  all[0].state = "closed";
  all[0].createdAt = "2016-03-01T00:00:00Z";
  all[0].closedAt = "2016-04-01T00:00:00Z";
  all[1].state = "closed";
  all[1].createdAt = "2016-03-01 00:00:00";  // not the date form
  all[1].closedAt = "2016-04-01T00:00:00Z";
  servePages(all);
  fetch();
  // The root's length is the open time in seconds divided by ten million: 31 days are 2678400
  // seconds, which gives 0.26784. An hour less would give 0.26748, which this comparison tells
  // apart.
  EXPECT_FLOAT_EQ(issue(0)->rootNode->scale.z, 31 * 86400 / 1e7f);
  // Months and days count from 1, so 2 January 1970 is one whole day after the epoch.
  int parts[6] = {1970, 1, 2, 0, 0, 0};
  EXPECT_EQ(npGithubDateSeconds(parts), 86400);
  // an unreadable date leaves the root at its default length
  EXPECT_TRUE(has(out_->text(), "\nInvalid Input: 2016-03-01 00:00:00\n")) << out_->text();
  EXPECT_FLOAT_EQ(issue(1)->rootNode->scale.z, 1.0f);
}

// Key waits read from a pipe that stays open and silent, as a terminal where nobody types. A
// watchdog ends any wait after a while by closing the pipe; rescued() tells whether it had to.
class SilentKeyInput {
 public:
  // A read from an open pipe with nothing in it blocks, just as a key wait would. Closing the
  // write end turns that into end of input, which is how the watchdog can free a stuck reader.
  SilentKeyInput() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    nposSetKeyInput(fds_[0]);
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      // The wait ends early only when done_ is set; a wake-up without cause goes back to waiting.
      // It yields false when 20 seconds have passed with done_ still unset.
      if (!wake_.wait_for(hold, std::chrono::seconds(20), [this] { return done_; })) {
        rescued_ = true;
        close(fds_[1]);
        // Marks the write end as closed, so the destructor does not close the same number a second
        // time.
        fds_[1] = -1;
      }
    });
  }
  ~SilentKeyInput() {
    // The watchdog must be joined first, because it may close a descriptor in fds_. Key input is
    // then moved off the pipe before the read end is closed.
    rescued();
    npTestNoKeys();
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  bool ok() const { return fds_[0] >= 0; }
  // Stops the watchdog: true when a key wait had to be ended by it.
  bool rescued() {
    {
      // Setting done_ under the lock keeps the watchdog from missing it between its test and its
      // sleep. The inner block gives the lock back before the join, since the watchdog needs it to
      // finish.
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    // A thread can be joined once, so this test lets the destructor call rescued() again after a
    // test already has.
    if (watchdog_.joinable()) watchdog_.join();
    return rescued_;
  }

 private:
  int fds_[2];
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  bool rescued_ = false;
  std::thread watchdog_;
};

TEST_F(GithubFetch, UnreadableDatesAreReportedAndNeverWaitForAKey) {
  data_->ctrl.startupPrint = 0;
  SilentKeyInput keys;
  ASSERT_TRUE(keys.ok());
  std::vector<NPtestIssue> all(3);
  all[0].number = 1;
  all[0].createdAt = "2016-03-04 12:34:56";  // open, created date not in the form
  all[1].number = 2;
  all[1].state = "closed";
  all[1].createdAt = "2016-03-01T00:00:00Z";
  all[1].closedAt = "yesterday";            // closed, closing date not in the form
  all[2].number = 3;
  // The report shows the first 64 of these 300 characters.
  all[2].createdAt = std::string(300, '9');  // reported cut
  servePages(all);
  fetch();
  // Valid indexes end at kNPgithubMaxIssues - 1, so this one is just past the table. It must be
  // reported and return without waiting for a key.
  npGithubIssueToNodes(github(), kNPgithubMaxIssues, data_);  // an index out of the table
  EXPECT_FALSE(keys.rescued()) << "a key wait stopped the frames";
  std::vector<std::string> lines = out_->lines();
  // Compares whole lines and does not search inside them; a search for 64 nines would also succeed
  // if all 300 had been printed.
  auto printed = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(printed("Invalid Input: 2016-03-04 12:34:56")) << out_->text();
  EXPECT_TRUE(printed("Invalid Input: yesterday")) << out_->text();
  EXPECT_TRUE(printed("Invalid Input: " + std::string(64, '9'))) << out_->text();
  EXPECT_TRUE(printed("issue index : out of domain")) << out_->text();
  EXPECT_TRUE(shows(windowLines(data_), "GitViz Done! 3 issue trees")) << out_->text();
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(issue(i)->rootNode, nullptr);
    // Holds for the open issues with a bad created date and for the closed one with a bad closing
    // date: without a readable span the length is left alone, and the tree is still built.
    EXPECT_FLOAT_EQ(issue(i)->rootNode->scale.z, 1.0f) << i;  // the root keeps its length
  }
}

TEST_F(GithubFetch, AFullUserTableIsReportedAndNeverWaitsForAKey) {
  data_->ctrl.startupPrint = 0;
  github()->avatarDir[0] = '\0';  // no avatars: a thousand downloads are not the point here
  SilentKeyInput keys;
  ASSERT_TRUE(keys.ok());
  // One person more than the table holds, each with a login of their own from the loop below, so
  // the last issue meets a full table.
  std::vector<NPtestIssue> all = manyIssues(kNPgithubMaxUsers + 1);
  for (size_t i = 0; i < all.size(); i++) all[i].login = "person" + std::to_string(i);
  servePages(all);
  fetch();
  EXPECT_FALSE(keys.rescued()) << "a key wait stopped the fetch";
  EXPECT_EQ(github()->userCount, kNPgithubMaxUsers);
  // The issue is kept and gets its tree, but without a user, so code that follows issue->user has
  // to allow for null.
  EXPECT_EQ(issue(kNPgithubMaxUsers)->user, nullptr);  // the 1001st person is not added
  std::vector<std::string> lines = windowLines(data_);
  EXPECT_TRUE(shows(lines, "kNPgithubMaxUsers Exceeded")) << out_->text();
  EXPECT_TRUE(shows(lines, "GitViz Done! 1001 issue trees")) << out_->text();
}

TEST(GithubSettings, TheApiAddressComesFromTheEnvironment) {
  npTestNoKeys();
  NPtestHttpServer server;
  ASSERT_TRUE(server.start());
  // Set before start-up, which is when the address is read. The slash at the end must be dropped,
  // or joining the request path would give two slashes in a row.
  setenv("QARO_GITHUB_API", (server.base() + "/api/v3/").c_str(), 1);
  NPtestArgs args;
  NPdata* data;
  {
    // This capture ends with the block, so the one made further down starts empty and holds the
    // fetch alone.
    NPoutputCapture quiet;
    data = npTestStart(args);
  }
  NPgithub* g = &data->io.github;
  EXPECT_EQ(std::string(g->apiBase), server.base() + "/api/v3");
  // The web host is a setting apart and does not follow the API address.
  EXPECT_STREQ(g->webHost, "github.com");
  EXPECT_EQ(std::string(g->avatarDir), std::string(data->io.file.appPath) + "usr/gitviz/images");
  server.answer("/api/v3" + npTestPageTarget(1), npTestEmptyPage());
  snprintf(g->avatarDir, sizeof g->avatarDir, "/nonexistent-qaro-avatars");
  NPoutputCapture out;
  ASSERT_EQ(npGithubRequestFetch(data), 0);
  ASSERT_TRUE(npTestRunFetch(data));
  EXPECT_TRUE(has(out.text(), "issues count: 0")) << out.text();
  // The path part of the address, /api/v3, has to stay in front of the request path and not be
  // replaced by it.
  EXPECT_EQ(server.count("/api/v3/repos/kestrove/qaro/issues"), 1);
}

TEST(GithubSettings, ThePublicApiByDefault) {
  // The environment belongs to the whole process, so a value set by an earlier test would still be
  // there and hide the default.
  unsetenv("QARO_GITHUB_API");
  NPtestArgs args;
  NPdata* data;
  {
    NPoutputCapture quiet;
    data = npTestStart(args);
  }
  EXPECT_STREQ(data->io.github.apiBase, "https://api.github.com");
  EXPECT_STREQ(data->io.githubRepo, "kestrove/qaro");
}

}  // namespace
