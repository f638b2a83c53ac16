// The real program's open dialog (zenity) from full screen, with and without a window manager:
// the window leaves full screen while the dialog is up and covers the screen again after it,
// whether the dialog is cancelled or a file is chosen; then one Esc leaves full screen.
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/program_window.h"

namespace {

using namespace qaro_x;

class DialogWindow : public ProgramWindowTest {
 protected:
  bool windowManager_ = false;

  void start(bool windowManager) {
    windowManager_ = windowManager;
    startX(windowManager);  // DISPLAY for qaro, zenity and xdotool
    if (HasFatalFailure()) return;
    startQaro();
  }
  // Waits until the window's drawing area is w x h, wherever it is.
  bool sized(int w, int h, double timeout = 60.0) {
    return x_.waitPlaced(window_, 0, 0, w, h, timeout, true);
  }
  bool windowed() { return placed(40, 40, 800, 510); }
  void run(const std::vector<std::string>& args) {
    RunResult r = runProgram(args, 60.0);
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.out;
  }
  // Opens the dialog with L and waits for it: the window has left full screen beneath it.
  unsigned long openDialog() {
    size_t mark = qaro_.mark();
    key("shift+l");
    EXPECT_TRUE(qaro_.waitFor("Exit FullScreen", mark, 60.0)) << qaro_.out().substr(mark);
    unsigned long dialog = findWindow("^Open File$", 60.0);
    EXPECT_NE(dialog, 0u) << "no dialog";
    // no frame runs while the dialog is up, so nothing moves the window off the place the
    // window manager gave its frame: only its size is its own
    EXPECT_TRUE(sized(800, 510)) << "under the dialog: " << placeText();
    return dialog;
  }
  // Types into the dialog as a person does: it has the keyboard focus (given by the window
  // manager when there is one).
  void typeInto(unsigned long dialog, const std::vector<std::string>& xdotoolArgs) {
    std::vector<std::string> args = {"xdotool", windowManager_ ? "windowactivate" : "windowfocus",
                                     "--sync", std::to_string(dialog)};
    args.insert(args.end(), xdotoolArgs.begin(), xdotoolArgs.end());
    run(args);
  }
  // After the dialog the window covers the screen again and stays so; one Esc then leaves it.
  void backToFullScreenThenEsc(size_t mark) {
    ASSERT_TRUE(qaro_.waitFor("FullScreen Window", mark, 60.0)) << qaro_.out().substr(mark);
    ASSERT_TRUE(covering()) << "after the dialog: " << placeText();
    pause(1.0);
    ASSERT_TRUE(covering(1.0)) << "the window stays full screen: " << placeText();
    size_t esc = qaro_.mark();
    key("Escape");
    ASSERT_TRUE(qaro_.waitFor("Exit FullScreen", esc, 60.0)) << qaro_.out().substr(esc);
    EXPECT_TRUE(windowed()) << "one Esc leaves full screen: " << placeText();
    EXPECT_TRUE(qaro_.running());
  }

  void cancelAndChoose() {
    ASSERT_TRUE(covering()) << placeText();

    size_t mark = qaro_.mark();
    unsigned long dialog = openDialog();
    ASSERT_NE(dialog, 0u);
    typeInto(dialog, {"key", "Escape"});
    ASSERT_TRUE(qaro_.waitFor("File Dialog Cancelled", mark, 60.0)) << qaro_.out().substr(mark);
    backToFullScreenThenEsc(mark);

    // from full screen again, a file chosen in the dialog
    key("Escape");
    ASSERT_TRUE(covering()) << placeText();
    std::string table = run_.file("usr/csv/chosen.csv");
    FILE* f = fopen(table.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("np_tag_id,record_id,table_id,title,description\n1,1,0,\"one\",\"\"\n", f);
    fclose(f);
    mark = qaro_.mark();
    dialog = openDialog();
    ASSERT_NE(dialog, 0u);
    typeInto(dialog, {"key", "ctrl+l", "type", "--delay", "20", table});
    // the first Return may only close the location's completion list
    for (int tries = 0; tries < 5; tries++) {
      RunResult open = runProgram({"xdotool", "search", "--name", "^Open File$"}, 30.0);
      if (open.status != 0) break;
      typeInto(dialog, {"key", "Return"});
      pause(1.0);
    }
    ASSERT_TRUE(qaro_.waitFor("Total Tags: 1", mark, 60.0)) << qaro_.out().substr(mark);
    backToFullScreenThenEsc(mark);
  }
};

TEST_F(DialogWindow, UnderAWindowManagerTheWindowFollowsFullScreenAroundTheDialog) {
  start(true);
  if (HasFatalFailure()) return;
  cancelAndChoose();
}

TEST_F(DialogWindow, WithoutAWindowManagerTheWindowFollowsFullScreenAroundTheDialog) {
  start(false);
  if (HasFatalFailure()) return;
  cancelAndChoose();
}

}  // namespace
