// File dialogs: the kinds, the provider seam, over-long paths, and the zenity provider.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/helpers.h"
#include "platform/os.h"

namespace {

// One record for each call of the test provider, so a test can check how often it ran and with
// what.
struct ProviderCall {
  int save;
  std::string folder;  // "<null>" for NULL
};

// A provider is a plain function and captures nothing, so its record and its planned reply live
// here; SetUp resets all three before each test.
std::vector<ProviderCall> gCalls;
std::string gAnswer;
int gResult = kNPdialogChosen;

// Writes the answer only for a chosen result. snprintf cuts a long answer to outSize - 1
// characters and the result is still "chosen", so a refusal of a long path has to come from the
// calling dialog function.
int testProvider(int save, const char* initialFolder, char* out, int outSize, NPdata*) {
  gCalls.push_back({save, initialFolder ? initialFolder : "<null>"});
  if (gResult == kNPdialogChosen) snprintf(out, outSize, "%s", gAnswer.c_str());
  return gResult;
}

class Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gAnswer = "/home/u/scene node.csv";
    gResult = kNPdialogChosen;
    nposSetFileDialogProvider(testProvider);
  }
  // NULL puts the default provider back, which the Zenity tests below rely on.
  void TearDown() override { nposSetFileDialogProvider(nullptr); }
};

// The provider answers "chosen" for every kind, so the result depends on the kind alone: 1, 2 and
// 5 open and return 1; 3, 4, 6 and 7 show a save dialog yet return 0; 0, 8 and -1 show nothing.
TEST_F(Dialog, KindsChooseOpenSaveOrNothing) {
  struct Case {
    int kind;
    int shows;  // -1 none, 0 open, 1 save
    int result;
  };
  const Case cases[] = {{0, -1, 0}, {1, 0, 1}, {2, 0, 1}, {3, 1, 0}, {4, 1, 0},
                        {5, 0, 1},  {6, 1, 0}, {7, 1, 0}, {8, -1, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    // Cleared for each kind, so the count of one below belongs to this kind only.
    gCalls.clear();
    char buffer[kNPosPathMax] = "";
    CaptureOutput out;
    EXPECT_EQ(nposFileDialog(buffer, "/start", c.kind, nullptr), c.result) << "kind " << c.kind;
    if (c.shows < 0) {
      EXPECT_TRUE(gCalls.empty()) << "kind " << c.kind;
      EXPECT_EQ(out.text(), "");
      continue;
    }
    // ASSERT rather than EXPECT, because gCalls[0] is read next and must exist.
    ASSERT_EQ(gCalls.size(), 1u) << "kind " << c.kind;
    EXPECT_EQ(gCalls[0].save, c.shows) << "kind " << c.kind;
    if (c.shows == 0) {
      EXPECT_EQ(gCalls[0].folder, "/start");
      EXPECT_STREQ(buffer, "/home/u/scene node.csv");
      EXPECT_EQ(out.text(), "Open: /home/u/scene node.csv\n");
    } else {
      EXPECT_STREQ(buffer, "");  // the save kinds hand back nothing
      EXPECT_EQ(out.text(), "\nSave File Dialog Function Called\n");
    }
  }
}

TEST_F(Dialog, CancelOrUnavailableLeavesTheBuffer) {
  for (int r : {kNPdialogCancelled, kNPdialogUnavailable}) {
    gResult = r;
    // A marker text: it shows that the buffer is neither filled nor emptied when no file is
    // chosen.
    char buffer[kNPosPathMax] = "keep";
    CaptureOutput out;
    EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(out.text(), "");
    // The NULL folder reaches the provider as NULL and is not replaced by a default folder.
    EXPECT_EQ(gCalls.back().folder, "<null>");
  }
}

TEST_F(Dialog, PathLongerThanTheBufferIsRefusedNotCut) {
  // One slash and 4096 letters make 4097 characters, while the buffer holds 4095 and the
  // terminator.
  gAnswer = "/" + std::string(kNPosPathMax, 'p');
  char buffer[kNPosPathMax] = "keep";
  {
    // The inner scope ends this capture before the next one starts, since a capture's destructor
    // resets the output for whoever is writing.
    CaptureOutput out;
    EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 0);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(out.text(), "err 9936 - file dialog path too long, longest is 4095 characters\n");
  }
  // 1 + 4094 = 4095 characters, the longest path accepted.
  gAnswer = "/" + std::string(kNPosPathMax - 2, 'p');  // exactly fills the buffer
  EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 1);
  EXPECT_EQ(std::string(buffer), gAnswer);

  // 21 characters against a buffer of 16, so the limit in the message is 15: it follows the
  // caller's size, not kNPosPathMax.
  gAnswer = "/tmp/twenty-chars.csv";
  char small[16] = "keep";
  CaptureOutput out;
  EXPECT_EQ(nposSaveFileDialog(small, sizeof small, nullptr), 0);
  EXPECT_STREQ(small, "keep");
  EXPECT_EQ(out.text(),
            "\nSave File Dialog Function Called\n"
            "err 9936 - file dialog path too long, longest is 15 characters\n"
            "\nSave Returned False\n");
}

TEST_F(Dialog, ProviderTooLongIsRefused) {
  // Here the provider itself reports the overflow and writes no path; the caller gets the same
  // error number as for a path that it measured itself.
  gResult = kNPdialogTooLong;
  char buffer[kNPosPathMax] = "keep";
  CaptureOutput out;
  EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_NE(out.text().find("err 9936"), std::string::npos);
}

// The save dialog only hands back a name: an existing file keeps its content and a new one is not
// created.
TEST_F(Dialog, SaveReturnsAPathAndNeverTouchesTheFile) {
  TempDir tmp;
  writeFile(tmp / "scene.csv", "precious rows\n");
  gAnswer = tmp / "scene.csv";
  char buffer[kNPosPathMax] = "";
  CaptureOutput out;
  EXPECT_EQ(nposSaveFileDialog(buffer, sizeof buffer, nullptr), 1);
  EXPECT_EQ(std::string(buffer), gAnswer);
  EXPECT_EQ(readFile(tmp / "scene.csv"), "precious rows\n");
  gAnswer = tmp / "new.csv";
  // A NULL buffer of size 0 is accepted, and the result still tells that a path was chosen.
  EXPECT_EQ(nposSaveFileDialog(nullptr, 0, nullptr), 1);
  EXPECT_NE(access((tmp / "new.csv").c_str(), F_OK), 0);  // not created
  EXPECT_EQ(gCalls.back().save, 1);

  gResult = kNPdialogCancelled;
  EXPECT_EQ(nposSaveFileDialog(buffer, sizeof buffer, nullptr), 0);
  // Three calls give three announcements; only the cancelled one adds the "False" line.
  EXPECT_EQ(out.text(),
            "\nSave File Dialog Function Called\n\nSave File Dialog Function Called\n"
            "\nSave File Dialog Function Called\n\nSave Returned False\n");
}

// The default provider, with a zenity of our own first on PATH. It logs its arguments one per
// line and answers with $FAKE_ANSWER and the status $FAKE_STATUS.
class Zenity : public ::testing::Test {
 protected:
  // bin holds the fake program, work its log and the current directory. Both are removed when the
  // fixture is destroyed, after TearDown has left work.
  TempDir bin, work;
  std::string oldPath, oldCwd;
  void SetUp() override {
    // The script appends to its log, so a test that runs it twice must delete the log in between
    // to see the second call alone.
    writeFile(bin / "zenity",
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
              "printf '%s\\n' \"$FAKE_ANSWER\"\n"
              "exit ${FAKE_STATUS:-0}\n");
    // writeFile creates a file without execute permission, and it could not be started from PATH.
    chmod((bin / "zenity").c_str(), 0755);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.path + ":" + oldPath).c_str(), 1);
    setenv("FAKE_LOG", (work / "args").c_str(), 1);
    setenv("FAKE_STATUS", "0", 1);
    // Without a display the provider gives up before it starts zenity. The fake opens no window,
    // so a made-up value is enough.
    if (!getenv("DISPLAY") || !*getenv("DISPLAY")) setenv("DISPLAY", ":99", 1);
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(work.path.c_str()), 0);  // a shell would run its tricks here
  }
  // The FAKE_ variables and DISPLAY are not put back: SetUp sets the status and display again, and
  // tests that run the fake set their own answer.
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  std::string args() { return readFile(work / "args"); }
};

TEST_F(Zenity, ArgumentsAndAnswerPassWithoutAShell) {
  // Spaces, a semicolon and both forms of command substitution: a shell that expanded this text
  // would create PWNED or PWNED2 in work, the current directory.
  const std::string answer = "/tmp/my files/a;b $(touch PWNED) `touch PWNED2`.csv";
  setenv("FAKE_ANSWER", answer.c_str(), 1);
  char out[kNPosPathMax];
  EXPECT_EQ(nposZenityDialog(0, "/data/x y;rm -rf $HOME", out, sizeof out, nullptr),
            kNPdialogChosen);
  EXPECT_EQ(std::string(out), answer);
  // The folder arrives as one argument, unexpanded, with a slash added at its end. The line end
  // that the script prints after its answer is absent from the path.
  EXPECT_EQ(args(),
            "--file-selection\n--title=Open File\n--filename=/data/x y;rm -rf $HOME/\n");
  EXPECT_NE(access((work / "PWNED").c_str(), F_OK), 0);
  EXPECT_NE(access((work / "PWNED2").c_str(), F_OK), 0);

  unlink((work / "args").c_str());
  // Without a start folder there is no --filename argument at all.
  EXPECT_EQ(nposZenityDialog(1, nullptr, out, sizeof out, nullptr), kNPdialogChosen);
  EXPECT_EQ(args(), "--file-selection\n--save\n--title=Save File\n");
}

TEST_F(Zenity, OpenDialogThroughTheDefaultProvider) {
  setenv("FAKE_ANSWER", "/srv/scenes/qaro0001node.csv", 1);
  char buffer[kNPosPathMax] = "";
  CaptureOutput out;
  EXPECT_EQ(nposFileDialog(buffer, nullptr, 2, nullptr), 1);
  EXPECT_STREQ(buffer, "/srv/scenes/qaro0001node.csv");
  EXPECT_EQ(out.text(), "Open: /srv/scenes/qaro0001node.csv\n");
}

TEST_F(Zenity, CancelAndFailure) {
  // Status 1 is a silent cancel; another status, such as 5, counts as unavailable and prints a
  // warning.
  setenv("FAKE_ANSWER", "", 1);
  setenv("FAKE_STATUS", "1", 1);
  char out[kNPosPathMax];
  {
    CaptureOutput msgs;
    EXPECT_EQ(nposZenityDialog(0, nullptr, out, sizeof out, nullptr), kNPdialogCancelled);
    EXPECT_EQ(msgs.text(), "");
  }
  setenv("FAKE_STATUS", "5", 1);
  CaptureOutput msgs;
  EXPECT_EQ(nposZenityDialog(0, nullptr, out, sizeof out, nullptr), kNPdialogUnavailable);
  EXPECT_EQ(msgs.text(), "warn 9934 - file dialog unavailable: zenity ended with status 5\n");
}

TEST_F(Zenity, OverlongAnswerIsTooLong) {
  // 20001 characters, far beyond the buffer. The provider reports it as too long, and the open
  // dialog then leaves its caller's buffer alone.
  setenv("FAKE_ANSWER", ("/" + std::string(20000, 'z')).c_str(), 1);
  char out[kNPosPathMax];
  EXPECT_EQ(nposZenityDialog(0, nullptr, out, sizeof out, nullptr), kNPdialogTooLong);
  char buffer[kNPosPathMax] = "keep";
  EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 0);
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(Zenity, NoDisplayMeansUnavailableWithoutRunningIt) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // A usable answer, so that a run by mistake would return 1 and change the buffer.
  setenv("FAKE_ANSWER", "/x.csv", 1);
  char buffer[kNPosPathMax] = "keep";
  CaptureOutput out;
  EXPECT_EQ(nposOpenFileDialog(buffer, nullptr, nullptr), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(out.text(), "warn 9934 - file dialog unavailable: no display\n");
  EXPECT_NE(access((work / "args").c_str(), F_OK), 0);  // zenity never ran
}

TEST_F(Zenity, MissingZenityIsUnavailable) {
  TempDir empty;
  // PATH is now just an empty folder, so neither the fake nor an installed zenity is found;
  // TearDown restores it.
  setenv("PATH", empty.path.c_str(), 1);
  CaptureOutput out;
  EXPECT_EQ(nposSaveFileDialog(nullptr, 0, nullptr), 0);
  EXPECT_EQ(out.text(),
            "\nSave File Dialog Function Called\n"
            "warn 9934 - file dialog unavailable: zenity not found\n"
            "\nSave Returned False\n");
}

}  // namespace
