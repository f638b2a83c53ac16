// The real qaro: with the synthetic capture device its pattern moves on the main grid; with no
// capture device it starts all the same and says so.
#include <glob.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/run_folder.h"
#include "support/x_session.h"

namespace {

using namespace qaro_x;

// Pixels of the lower part of the window (the main grid under the default camera), clear of
// the HUD column and the console lines.
struct GridArea {
  int x0, y0, x1, y1;
  explicit GridArea(const Shot& s) {
    x0 = std::max(0, s.winX + 200);
    x1 = std::min(s.width, s.winX + s.winWidth);
    y0 = std::max(0, s.winY + s.winHeight / 2);
    y1 = std::min(s.height, s.winY + s.winHeight - 90);
  }
  int size() const { return (x1 - x0) * (y1 - y0); }
};

int differing(const Shot& a, const Shot& b) {
  GridArea g(a);
  int n = 0;
  for (int y = g.y0; y < g.y1; y++)
    for (int x = g.x0; x < g.x1; x++) n += a.at(x, y) != b.at(x, y);
  return n;
}

// Pixels of the pattern's strong bars: yellow (red and green, no blue) or cyan.
int barPixels(const Shot& s) {
  GridArea g(s);
  int n = 0;
  for (int y = g.y0; y < g.y1; y++)
    for (int x = g.x0; x < g.x1; x++) {
      unsigned p = s.at(x, y);
      int r = (p >> 16) & 255, gr = (p >> 8) & 255, b = p & 255;
      bool yellow = r > 150 && gr > 150 && std::abs(r - gr) < 25 && b < 40;
      bool cyan = gr > 150 && b > 150 && std::abs(gr - b) < 25 && r < 40;
      n += yellow || cyan;
    }
  return n;
}

TEST(VideoQaro, TheSyntheticDevicesPatternMovesOnTheMainGrid) {
  std::string error;
  ASSERT_EQ(runProgram({"xdotool", "version"}).status, 0)
      << "xdotool is missing (scripts/install-deps installs it)";
  PrivateXServer server;
  ASSERT_TRUE(server.start(&error)) << error;
  // the private server goes with this case: the cases after it get the suite's display back
  struct KeepDisplay {
    std::string saved;
    bool had;
    KeepDisplay() : had(getenv("DISPLAY") != nullptr) { saved = had ? getenv("DISPLAY") : ""; }
    ~KeepDisplay() { had ? setenv("DISPLAY", saved.c_str(), 1) : unsetenv("DISPLAY"); }
  } keepDisplay;
  setenv("DISPLAY", server.display().c_str(), 1);
  ScreenGrabber grabber;
  ASSERT_TRUE(grabber.open(server.display(), &error)) << error;

  NPrunFolder run;
  ASSERT_TRUE(run.ok()) << run.error();
  QaroProcess qaro;
  ASSERT_TRUE(qaro.start(run.program(), {"QARO_CAPTURE=synthetic"}));
  ASSERT_TRUE(qaro.waitFor("System Ready...", 0, 120.0)) << qaro.out();
  std::string out = qaro.out();
  EXPECT_NE(out.find("Video Device: 0 - Input Streaming\n"), std::string::npos) << out;
  EXPECT_NE(out.find("renderToTex id: 1\n"), std::string::npos) << "the main grid's texture";

  RunResult found = runProgram({"xdotool", "search", "--sync", "--name", "Qaro\\+Vu"}, 60.0);
  ASSERT_EQ(found.status, 0) << "no qaro window";
  unsigned long window = std::stoul(found.out.substr(0, found.out.find('\n')));

  // the first pictures take a moment under the software renderer
  Shot first, second;
  bool shown = false;
  for (double end = now() + 60.0; !shown && now() < end; pause(0.5)) {
    ASSERT_TRUE(grabber.grab(window, &first));
    shown = barPixels(first) > 500;
  }
  ASSERT_TRUE(shown) << "the test pattern's bars are not on the grid";
  pause(1.0);
  ASSERT_TRUE(grabber.grab(window, &second));
  GridArea area(first);
  EXPECT_GT(differing(first, second), area.size() / 10) << "the pattern moved in a second";
  EXPECT_TRUE(qaro.running()) << qaro.out();
}

TEST(VideoQaro, WithoutACaptureDeviceTheProgramStartsAndSaysSo) {
  glob_t nodes;
  bool any = glob("/dev/video*", 0, nullptr, &nodes) == 0 && nodes.gl_pathc > 0;
  globfree(&nodes);
  if (any) GTEST_SKIP() << "this machine has video devices";
  unsetenv("QARO_CAPTURE");  // Video4Linux2
  NPrunFolder folder;
  ASSERT_TRUE(folder.ok()) << folder.error();
  NPrunResult run = npTestRun(folder.program(), {}, "System Ready...", 120.0);
  size_t none = run.out.find("DeckLink device not found\n");
  size_t ready = run.out.find("System Ready...");
  ASSERT_NE(ready, std::string::npos) << run.out;
  EXPECT_LT(none, ready) << run.out;
  EXPECT_EQ(run.out.find("renderToTex"), std::string::npos) << run.out;
}

}  // namespace
