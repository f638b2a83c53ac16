// The shipped channel demo, drawn: the picture changes as samples play.
#include <string>
#include <vector>

#include "ch_util.h"
#include "ctrl/command.h"
#include "files/file_load.h"
#include "render/render_fixture.h"

namespace {

class ChDemoDraw : public RenderTest {};

TEST_F(ChDemoDraw, SamplesMoveTheDrawnScene) {
  if (HasFatalFailure()) return;
  // This fixture derives from RenderTest and not from ChTest, so the test sets the clock, the
  // channels and the CSV folder itself, and stops the loader and resets the clock at its end.
  nposSetClock(npTestClock);
  npInitCh(data_);
  gCtrlInitialized = 1;
  const std::string csv = std::string(QARO_SOURCE_DIR) + "/usr/csv/";
  snprintf(data_->io.file.csvPath, sizeof data_->io.file.csvPath, "%s", csv.c_str());
  npLoadFileByType((csv + "qarochdemo.csv").c_str(), data_);
  // The scene has to be in place before the channel files are loaded, so that its nodes can be
  // subscribed.
  npFileLoadWait();
  npCtrlCommand(kNPcmdChannelFiles, data_);
  ASSERT_TRUE(npTestWaitFor([this] {
    npUpdateCh(data_);
    return !gChLoadThreadActive.load();
  }));
  lookAt(0, -90, 60, 0, 0, 3);

  // Moves the clock, plays, draws and reads the pixels back, in that order, so the picture shows
  // the new values.
  auto shot = [this](long long ms) {
    npTestNowMs() += ms;
    npUpdateCh(data_);
    drawFrame();
    return qaroReadPixels(0, 0, width_, height_);
  };
  std::vector<QaroPixel> before = shot(1);
  std::string dump = std::string(QARO_BINARY_DIR) + "/chdemo-";
  qaroSavePNG(dump + "1.png", width_, height_);
  // Nine steps here and one in shot(61) make ten, 610 ms in all.
  for (int i = 0; i < 9; i++) {
    npTestNowMs() += 61;
    npUpdateCh(data_);
  }
  std::vector<QaroPixel> after = shot(61);
  qaroSavePNG(dump + "2.png", width_, height_);

  int lit = 0, changed = 0;
  QaroPixel black{0, 0, 0, 255};
  for (size_t i = 0; i < before.size(); i++) {
    if (!(before[i] == black)) lit++;
    if (!(before[i] == after[i])) changed++;
  }
  EXPECT_GT(lit, 500) << "the demo trees are in view";
  EXPECT_GT(changed, 500) << "ten samples later the trees look different";
  npChStopLoader(data_);
  nposSetClock(nullptr);
}

}  // namespace
