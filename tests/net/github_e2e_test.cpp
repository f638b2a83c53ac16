// End to end: the real qaro, on a private X server, fetches a repository's issues from a local
// server named by QARO_GITHUB_API when key 6 is pressed, and builds one tree per issue while its
// window keeps drawing.
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_folder.h"
#include "support/x_session.h"
#include "tests/net/github_util.h"

namespace {

using namespace qaro_x;

TEST(GithubEndToEnd, KeySixFetchesTheIssuesAndBuildsATreeForEach) {
  ASSERT_EQ(runProgram({"xdotool", "version"}).status, 0)
      << "xdotool is missing (scripts/install-deps installs it)";
  PrivateXServer x;
  std::string error;
  ASSERT_TRUE(x.start(&error)) << error;
  std::string previousDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
  setenv("DISPLAY", x.display().c_str(), 1);

  NPtestHttpServer server;
  ASSERT_TRUE(server.start());
  std::vector<NPtestIssue> issues(3);
  issues[0].login = "alice";
  issues[0].labels = {"bug", "enhancement"};
  issues[1].number = 2;
  issues[1].login = "bob";
  issues[1].assignee = "alice";
  issues[2].number = 3;
  issues[2].state = "closed";
  issues[2].closedAt = "2016-06-01T00:00:00Z";
  server.answer(npTestPageTarget(1), npTestPage(server.base(), issues));
  server.answer(npTestPageTarget(2), npTestEmptyPage());
  server.answer("/avatars/alice?v=4", "not really a picture");

  // a program folder of its own, so the avatars land beside this copy
  NPrunFolder folder;
  ASSERT_TRUE(folder.ok()) << folder.error();

  QaroProcess qaro;
  ASSERT_TRUE(qaro.start(folder.program(), {"QARO_GITHUB_API=" + server.base()}));
  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 120.0)) << qaro.out();
  unsigned long window = findWindow("Qaro\\+Vu", 60);
  ASSERT_NE(window, 0u) << "no qaro window";
  std::string id = std::to_string(window);
  runProgram({"xdotool", "mousemove", "--window", id, "400", "300"});
  EXPECT_EQ(runProgram({"xdotool", "key", "6"}).status, 0);

  ASSERT_TRUE(qaro.waitFor("GitViz Done! 3 issue trees", 0, 120.0)) << qaro.out();
  std::string out = qaro.out();
  EXPECT_NE(out.find("Fetching GitViz Issues"), std::string::npos);
  EXPECT_NE(out.find("issues count: 3"), std::string::npos) << out;
  EXPECT_EQ(server.count("/repos/kestrove/qaro/issues?state=all&per_page=200&page="), 2);
  EXPECT_EQ(npTestReadFile(folder.file("usr/gitviz/images/alice.png")), "not really a picture");
  EXPECT_TRUE(qaro.waitFor("err 4332 - failed to load image:", 0, 30.0)) << "the avatar was not tried";

  // the window kept drawing and still answers: a second press fetches again, a second set of trees
  runProgram({"xdotool", "key", "6"});
  double end = now() + 120;
  auto done = [&] {
    std::string o = qaro.out();
    size_t first = o.find("GitViz Done! 3 issue trees");
    return first != std::string::npos &&
           o.find("GitViz Done! 3 issue trees", first + 1) != std::string::npos;
  };
  while (!done() && now() < end) pause(0.1);
  EXPECT_TRUE(done()) << qaro.out();
  EXPECT_EQ(server.count("/repos/"), 4);
  if (getenv("QARO_E2E_DEBUG")) printf("%s\n", qaro.out().c_str());

  if (previousDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", previousDisplay.c_str(), 1);
}

}  // namespace
