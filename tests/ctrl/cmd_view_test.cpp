// View commands: background, draw stride, console level, GL modes and the playback pause.
#include "channels/channel.h"
#include "cmd_util.h"
#include "platform/os.h"

namespace {

using ViewCmdTest = CmdTest;

TEST_F(ViewCmdTest, BackgroundTransitions) {
  // Without alt the command turns black to white and any other mode to black, so values outside
  // the range such as 7 and -1 also end at black. With alt it turns accumulate on, or back to
  // black if it was on. Only white has a colour level of 1.
  struct Case {
    int from;
    bool alt;
    int to;
    float level;
    const char* post;
  } cases[] = {
      {0, false, 1, 1.0f, "Background White"},      {1, false, 0, 0.0f, "Background Black"},
      {2, false, 0, 0.0f, "Background Black"},      {1, true, 2, 0.0f, "Background Accumulate"},
      {2, true, 0, 0.0f, "Background Black"},       {0, true, 2, 0.0f, "Background Accumulate"},
      {7, false, 0, 0.0f, "Background Black"},      {-1, false, 0, 0.0f, "Background Black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    data_->io.backgroundMode = c.from;
    // Set to 1 before each case so that the alpha check sees the command's own write and not what
    // the case before left.
    data_->io.background_rgba[3] = 1.0f;
    out_->clear();
    if (c.alt)
      alted(kNPcmdBackground);
    else
      cmd(kNPcmdBackground);
    EXPECT_EQ(data_->io.backgroundMode, c.to);
    for (int i = 0; i < 3; i++) EXPECT_EQ(data_->io.background_rgba[i], c.level);
    EXPECT_EQ(data_->io.background_rgba[3], 0.0f);  // the command's colours have alpha 0
    EXPECT_EQ(out_->text(), std::string(c.post) + "\n");
  }
}

TEST_F(ViewCmdTest, SubsampleTransitions) {
  // The stride doubles, or halves with shift, and stays within 1 to 4096. So 3 halves to 1, 3000
  // would double to 6000 and is cut to 4096, and 0 and -8 come up to 1. Doubling the largest int
  // would overflow, so the upper limit has to act before the multiplication. The message appears
  // even when the value stays the same.
  struct Case {
    int from;
    bool shift;
    int to;
  } cases[] = {{1, true, 1},        {3, true, 1},     {4096, false, 4096}, {3000, false, 4096},
               {1, false, 2},       {64, true, 32},   {0, false, 1},       {-8, true, 1},
               {2147483647, false, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    data_->io.gl.subsample = c.from;
    out_->clear();
    if (c.shift)
      shifted(kNPcmdSubsample);
    else
      cmd(kNPcmdSubsample);
    EXPECT_EQ(data_->io.gl.subsample, c.to);
    EXPECT_EQ(out_->text(), "subsample nodes: " + std::to_string(c.to) + "\n");
  }
}

TEST_F(ViewCmdTest, SteppedModes) {
  // Each mode runs round its own range: normalize 0 to 2, shade model 1 to 2, alpha mode 0 to 3. A
  // value past the end, such as alpha mode 99, goes to the first one.
  struct Case {
    int code;
    int NPgl::*field;
    int from, to;
    const char* post;  // NULL: nothing
  } cases[] = {
      {kNPcmdNormalize, &NPgl::normalizeMode, 2, 0, "Disable Normalize: no rescaling"},
      {kNPcmdNormalize, &NPgl::normalizeMode, 0, 1, "Enable Normalize: rescale normals"},
      {kNPcmdNormalize, &NPgl::normalizeMode, 1, 2, "Enable Normalize: rescale normals"},
      {kNPcmdShadeModel, &NPgl::shadeModel, 2, 1, "shader mode: 1"},
      {kNPcmdShadeModel, &NPgl::shadeModel, 1, 2, "shader mode: 2"},
      {kNPcmdShadeModel, &NPgl::shadeModel, 0, 1, "shader mode: 1"},
      {kNPcmdAlphaMode, &NPgl::alpha_mode, 3, 0, "alpha mode: 0 Transparency OFF"},
      {kNPcmdAlphaMode, &NPgl::alpha_mode, 0, 1, "alpha mode: 1 Transparency Subtractive"},
      {kNPcmdAlphaMode, &NPgl::alpha_mode, 1, 2, "alpha mode: 2 Transparency Additive"},
      {kNPcmdAlphaMode, &NPgl::alpha_mode, 2, 3, "alpha mode: 3 Transparency Dark"},
      {kNPcmdAlphaMode, &NPgl::alpha_mode, 99, 0, "alpha mode: 0 Transparency OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.post);
    data_->io.gl.*c.field = c.from;
    out_->clear();
    cmd(c.code);
    EXPECT_EQ(data_->io.gl.*c.field, c.to);
    EXPECT_EQ(out_->text(), std::string(c.post) + "\n");
  }
}

TEST_F(ViewCmdTest, HudLevelRunsZeroToThree) {
  NPconsole* console = &data_->io.gl.overlay.console;
  int expected[] = {1, 2, 3, 0, 1};
  console->level = 0;
  for (int level : expected) {
    cmd(kNPcmdHudLevel);
    EXPECT_EQ(console->level, level);
  }
  // A level beyond the range does not count on to 13 but starts again at 0.
  console->level = 12;
  cmd(kNPcmdHudLevel);
  EXPECT_EQ(console->level, 0);
  EXPECT_EQ(out_->text(), "");
}

// The clock is a plain function that takes its time from this variable, so the test can move time
// by assignment. It is in seconds, while nextTime is in milliseconds: 12.5 becomes 12500.
double gTestNow = 0;
double testClock(void) { return gTestNow; }

TEST_F(ViewCmdTest, PauseRestartsTheChannelClock) {
  nposSetClock(testClock);
  NPch* ch = &data_->io.ch;
  ch->nextTime = 5;
  gTestNow = 12.5;
  cmd(kNPcmdPause);
  EXPECT_EQ(ch->pause, 1);
  EXPECT_EQ(ch->nextTime, 12500);
  gTestNow = 100.0;
  cmd(kNPcmdPause);
  EXPECT_EQ(ch->pause, 0);
  EXPECT_EQ(ch->nextTime, 100000);  // playback goes on from now, no catching up
  EXPECT_EQ(out_->text(), "pause: 1\n\npause: 0\n\n");
  // Puts the normal clock back so that later tests do not read the fixed time. The checks above do
  // not end the test when they fail, so this line is still reached.
  nposSetClock(nullptr);
}

TEST_F(ViewCmdTest, SpareToggleDoesNothing) {
  // The whole struct is compared, which covers the modes the other commands here step. The
  // background mode lies outside it and is checked on its own.
  NPgl before = data_->io.gl;
  int mode = data_->io.backgroundMode;
  cmd(kNPcmdSpareToggle);
  EXPECT_EQ(memcmp(&before, &data_->io.gl, sizeof before), 0);
  EXPECT_EQ(data_->io.backgroundMode, mode);
  EXPECT_EQ(out_->text(), "");
}

}  // namespace
