// The real program in its window on a private X server, from a copy of its run-time folders: the
// end of the run when the window is closed or the X server goes, full screen and back with and
// without a window manager, and window settings given on the command line.
#include <string>
#include <vector>

#include "core/node.h"
#include "files/node_csv.h"
#include "support/fixture.h"
#include "support/file_text.h"
#include "support/program_window.h"

namespace {

using namespace qaro_x;

class ProgramWindow : public ProgramWindowTest {
 protected:
  // Toggles full screen five times from the full-screen start: each time the window either
  // covers the screen from its corner or is back where it was, 800 x 510 at 40, 40.
  void toggleFiveTimes() {
    ASSERT_TRUE(covering()) << placeText();
    for (int k = 1; k <= 5; k++) {
      SCOPED_TRACE(k);
      size_t mark = qaro_.mark();
      key("Escape");
      if (k % 2) {
        ASSERT_TRUE(qaro_.waitFor("Exit FullScreen", mark, 60.0)) << qaro_.out().substr(mark);
        ASSERT_TRUE(placed(40, 40, 800, 510)) << placeText();
      } else {
        ASSERT_TRUE(qaro_.waitFor("FullScreen Window", mark, 60.0)) << qaro_.out().substr(mark);
        ASSERT_TRUE(covering()) << placeText();
      }
    }
    pause(0.5);
    EXPECT_TRUE(placed(40, 40, 800, 510, 1.0)) << "the window stays: " << placeText();
    EXPECT_TRUE(qaro_.running());
  }
};

TEST_F(ProgramWindow, FullScreenAndBackWithoutAWindowManager) {
  startX(false);
  startQaro();
  toggleFiveTimes();
}

TEST_F(ProgramWindow, FullScreenAndBackUnderAWindowManager) {
  startX(true);
  startQaro();
  toggleFiveTimes();
}

TEST_F(ProgramWindow, AWindowSettingOnTheCommandLineOpensTheWindowSo) {
  startX(true);
  startQaro({"-n", "np_gl", "1", "fullscreen", "i", "0", "-n", "np_gl", "1", "position_xy", "ii",
             "100,120"});
  EXPECT_TRUE(placed(100, 120, 800, 510)) << placeText();
  std::string out = qaro_.out();
  EXPECT_EQ(out.find("FullScreen Window"), std::string::npos) << out;
  EXPECT_EQ(out.find("err 3231"), std::string::npos) << out;
  EXPECT_NE(out.find(" c: 13  argv[1]: -n\n  type 1\n"), std::string::npos) << out;
}

// Closing the window ends the main loop; the program stops its threads and frees what it made,
// so the sanitizers' leak check at its end finds nothing.
TEST_F(ProgramWindow, ClosingTheWindowEndsTheRunCleanly) {
  startX(false);
  // a scene with nodes and record tags, loaded on the first frame
  NPtestArgs args;
  NPdata* data = npTestInitData(args);
  ASSERT_NE(data, nullptr);
  for (int r = 0; r < 3; r++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    ASSERT_NE(root, nullptr);
    root->record_id = r + 1;
    for (int c = 0; c < 4; c++) npNodeNew(kNodePin, root, data);
  }
  std::string nodes = run_.file("usr/csv/closenode.csv");
  ASSERT_EQ(npWriteNodeFile(nodes.c_str(), data), 1);
  std::string tags = run_.file("usr/csv/closetag.csv");
  FILE* f = fopen(tags.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("np_tag_id,record_id,table_id,title,description\n", f);
  for (int r = 1; r <= 3; r++) fprintf(f, "%d,%d,0,\"title %d\",\"about %d\"\n", r, r, r, r);
  fclose(f);

  startQaro({"-f", nodes, "-f", tags});
  ASSERT_TRUE(qaro_.waitFor("Total Tags:", 0, 120.0)) << qaro_.out();
  ASSERT_TRUE(qaro_.waitFor("Total Nodes:", 0, 120.0)) << qaro_.out();
  ASSERT_TRUE(x_.closeByWM(window_));
  int status = qaro_.wait(120.0);
  std::string err = qaro_.err();
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

// Xlib would end the process with exit() when the X server goes, running static destructors
// under live threads (and, here, the leak check over a record still in use). The program ends at
// once instead, with its own message.
TEST_F(ProgramWindow, LosingTheXServerEndsTheProcessAtOnce) {
  startX(false);
  startQaro();
  x_.close();
  server_.kill();
  int status = qaro_.wait(120.0);
  std::string out = qaro_.out();
  std::string err = qaro_.err();
  EXPECT_EQ(status, 1) << out << err;
  EXPECT_EQ(npTestCount(out, "err 2393 - connection to the X server lost, ending\n"), 1) << out;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
}

}  // namespace
