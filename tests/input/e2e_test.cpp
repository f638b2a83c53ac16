// End to end: the real qaro window on a private X server, driven by xdotool. Results are read
// from the program's status lines and from screenshots of its window. The program runs from a
// copy of its run-time folders.
#include "support/fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_folder.h"
#include "support/x_session.h"

namespace {

using namespace qaro_x;

// The scene part of the window on the screen: the HUD column, the frame-rate box and the console
// lines change with every status line, so they are left out.
bool inScene(const Shot& s, int x, int y) {
  int wx = x - s.winX, wy = y - s.winY;
  if (wx < 170 || wy < 0 || wx >= s.winWidth || wy >= s.winHeight) return false;
  if (wx > s.winWidth - 125 && wy < 40) return false;
  if (wy > s.winHeight - 75) return false;
  return true;
}

int sceneDifference(const Shot& a, const Shot& b, std::vector<int>* where = nullptr) {
  if (a.width != b.width || a.height != b.height || a.winX != b.winX || a.winY != b.winY)
    return a.width * a.height;
  int n = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      if (inScene(a, x, y) && a.at(x, y) != b.at(x, y)) {
        n++;
        if (where) {
          where->push_back(x);
          where->push_back(y);
        }
      }
  return n;
}

void debugSave(const Shot& s, const char* name) {
  if (!getenv("QARO_E2E_DEBUG")) return;
  FILE* f = fopen(name, "wb");
  if (!f) return;
  fprintf(f, "P6 %d %d 255\n", s.width, s.height);
  for (unsigned p : s.rgb) {
    unsigned char c[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
    fwrite(c, 1, 3, f);
  }
  fclose(f);
}

int litPixels(const Shot& s) {
  int n = 0;
  for (unsigned p : s.rgb) n += p != 0;
  return n;
}

class EndToEnd : public ::testing::Test {
 protected:
  PrivateXServer server_;
  ScreenGrabber grabber_;
  NPrunFolder run_;
  QaroProcess qaro_;
  std::string window_;
  std::string previousDisplay_;

  void SetUp() override {
    const char* d = getenv("DISPLAY");
    previousDisplay_ = d ? d : "";
    std::string error;
    ASSERT_EQ(runProgram({"xdotool", "version"}).status, 0)
        << "xdotool is missing (scripts/install-deps installs it)";
    ASSERT_TRUE(run_.ok()) << run_.error();
    ASSERT_TRUE(server_.start(&error)) << error;
    setenv("DISPLAY", server_.display().c_str(), 1);  // for qaro and xdotool
    ASSERT_TRUE(grabber_.open(server_.display(), &error)) << error;
  }
  void TearDown() override {
    if (previousDisplay_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", previousDisplay_.c_str(), 1);
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    RunResult r = runProgram(args, 60.0);
    EXPECT_EQ(r.status, 0) << "xdotool " << args[1];
  }
  Shot shot() {
    Shot s;
    EXPECT_TRUE(grabber_.grab(std::stoul(window_), &s));
    return s;
  }
  // Waits until the scene stops changing (two shots half a second apart agree).
  bool settle(Shot* last, double timeout) {
    double end = now() + timeout;
    Shot previous = shot();
    while (now() < end) {
      pause(0.5);
      Shot current = shot();
      if (sceneDifference(previous, current) == 0) {
        *last = current;
        return true;
      }
      previous = current;
    }
    *last = previous;
    return false;
  }
  // Screen coordinates.
  void moveTo(int x, int y) { xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }
};

// The centre of the densest patch of changed pixels.
void densest(const std::vector<int>& where, int* bestX, int* bestY) {
  int best = -1;
  for (size_t i = 0; i < where.size(); i += 2) {
    int n = 0;
    for (size_t j = 0; j < where.size(); j += 2)
      if (std::abs(where[i] - where[j]) <= 3 && std::abs(where[i + 1] - where[j + 1]) <= 3) n++;
    if (n > best) {
      best = n;
      *bestX = where[i];
      *bestY = where[i + 1];
    }
  }
}

TEST_F(EndToEnd, XdotoolDrivesTheWindow) {
  ASSERT_TRUE(qaro_.start(run_.program()));
  ASSERT_TRUE(qaro_.waitFor("System Ready...", 0, 120.0)) << qaro_.out();
  RunResult found = runProgram({"xdotool", "search", "--sync", "--name", "Qaro\\+Vu"}, 60.0);
  ASSERT_EQ(found.status, 0) << "no qaro window";
  window_ = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(window_.empty());

  Shot start;
  ASSERT_TRUE(settle(&start, 90.0)) << "the first frames never settled";
  ASSERT_GT(litPixels(start), 1000) << "nothing drawn";
  // upper right of the window, under the frame-rate box: sky
  const int skyX = std::max(0, std::min(start.width - 1, start.winX + start.winWidth * 80 / 100));
  const int skyY = std::max(0, std::min(start.height - 1, start.winY + start.winHeight * 15 / 100));
  moveTo(skyX, skyY);

  {
    SCOPED_TRACE("a wheel turn changes the tool, and a scroll never makes a node");
    size_t mark = qaro_.mark();
    xdotool({"click", "4"});  // up: the previous tool
    EXPECT_TRUE(qaro_.waitFor("tool: Link     \n", mark, 60.0)) << qaro_.out().substr(mark);
    xdotool({"click", "4"});
    EXPECT_TRUE(qaro_.waitFor("tool: Create   \n", mark, 60.0)) << qaro_.out().substr(mark);
    std::string after = qaro_.out().substr(mark);
    EXPECT_EQ(after.find("New pin"), std::string::npos) << after;
    EXPECT_EQ(after.find("Link node A"), std::string::npos) << after;
  }

  std::vector<int> changed;
  int rootId = 0;  // the root made by the click; its child has the next id
  {
    SCOPED_TRACE("Create and a click on the background make a root");
    size_t mark = qaro_.mark();
    // a click is a press and release within 0.45 s as the program reads them; a frame that
    // stalls in between on a loaded machine makes it a long press, which creates nothing
    bool made = false;
    for (int attempt = 0; attempt < 3 && !made; attempt++) {
      xdotool({"click", "1"});
      made = qaro_.waitFor("Mouse IF\n", mark, 20.0);
    }
    ASSERT_TRUE(made) << qaro_.out().substr(mark);
    std::string after = qaro_.out().substr(mark);
    size_t at = after.find("New pin id: ");
    ASSERT_NE(at, std::string::npos) << after;
    rootId = atoi(after.c_str() + at + 12);
    EXPECT_GT(rootId, 0) << after;
    EXPECT_NE(after.find(" level: 1\n"), std::string::npos) << after;
    Shot created;
    ASSERT_TRUE(settle(&created, 60.0));
    int n = sceneDifference(start, created, &changed);
    debugSave(start, "/tmp/e2e-start.ppm");
    debugSave(created, "/tmp/e2e-created.ppm");
    EXPECT_GT(n, 20) << "the new pin shows";
  }

  {
    SCOPED_TRACE("a click on a pin selects it");
    ASSERT_FALSE(changed.empty());
    int px = 0, py = 0;
    densest(changed, &px, &py);
    size_t mark = qaro_.mark();
    xdotool({"click", "5"});  // down: the next tool, twice to Combo
    xdotool({"click", "5"});
    ASSERT_TRUE(qaro_.waitFor("tool: Combo    \n", mark, 60.0)) << qaro_.out().substr(mark);
    mark = qaro_.mark();
    moveTo(px, py);
    xdotool({"click", "1"});
    // the pin picked is described as it becomes the current node
    ASSERT_TRUE(qaro_.waitFor(" pin  level: ", mark, 60.0)) << qaro_.out().substr(mark);
    std::string picked = qaro_.out().substr(mark);
    bool root = picked.find("id: " + std::to_string(rootId) + " ") != std::string::npos;
    bool child = picked.find("id: " + std::to_string(rootId + 1) + " ") != std::string::npos;
    EXPECT_TRUE(root || child) << picked;
    // the new-node command on a current pin makes a pin; on the camera it would make a camera
    mark = qaro_.mark();
    xdotool({"key", "n"});
    ASSERT_TRUE(qaro_.waitFor(" level: ", mark, 60.0)) << qaro_.out().substr(mark);
    std::string after = qaro_.out().substr(mark);
    EXPECT_NE(after.find("New pin id: "), std::string::npos) << after;
    EXPECT_EQ(after.find("New camera"), std::string::npos) << after;
  }

  {
    SCOPED_TRACE("keys move the camera and stop it when released");
    size_t mark = qaro_.mark();
    xdotool({"key", "c"});  // the camera is current, Camera pick mode
    ASSERT_TRUE(qaro_.waitFor("mode: Camera", mark, 60.0)) << qaro_.out().substr(mark);
    Shot before;
    ASSERT_TRUE(settle(&before, 120.0)) << "the camera never reached its target";
    moveTo(skyX, skyY);
    // turn round the target: held until the view has turned (and the key has repeated)
    xdotool({"keydown", "shift", "a"});
    pause(1.0);
    double end = now() + 60.0;
    while (now() < end && sceneDifference(before, shot()) <= 200) pause(0.25);
    xdotool({"keyup", "a", "shift"});
    Shot after;
    EXPECT_TRUE(settle(&after, 60.0)) << "the camera goes on moving after the key was released";
    EXPECT_GT(sceneDifference(before, after), 200) << "the view turned";
    debugSave(before, "/tmp/e2e-before.ppm");
    debugSave(after, "/tmp/e2e-after.ppm");
  }
  EXPECT_TRUE(qaro_.running()) << qaro_.out();
  if (getenv("QARO_E2E_DEBUG")) printf("%s\n", qaro_.out().c_str());
}

}  // namespace
