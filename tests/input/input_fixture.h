// Input tests: a record from the real start-up (both stages) with commands enabled, a clock the tests set, and
// (for the mouse and pick tests) the test window, so picks draw and read back real pixels.
#pragma once
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/gl_fixture.h"

#include "ctrl/command.h"
#include "app/init.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/select.h"
#include "files/file_load.h"
#include "input/hud_action.h"
#include "input/input.h"
#include "input/key.h"
#include "input/mouse.h"
#include "input/pick.h"
#include "platform/os.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"

// The clock the click timing reads.
inline double& npTestNow() {
  static double now = 100.0;
  return now;
}
inline double npTestClock() { return npTestNow(); }

// Removes a folder of files, in process (a spawned shell under the sanitizers' exit scan is a
// risk the tests need not take).
inline void npTestRemoveFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
  if (rmdir(folder.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
}

// Commands that would show a file dialog see it cancelled.
inline int npTestNoDialog(int, const char*, char*, int, NPdata*) { return kNPdialogCancelled; }

// What every input test shares: the record, the printed lines and a few scene helpers. Files the
// commands write go to a folder of the test's own.
class InputBase {
 protected:
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture* out_ = nullptr;
  std::string folder_;

  // fullStart: both start-up stages (the maps, the globals file in the folder); otherwise the
  // first and the mouse set-up, as the GL tests need no more.
  void startRecord(bool fullStart) {
    data_ = npTestInitData(args_);
    out_ = new NPoutputCapture();
    nposSetFileDialogProvider(npTestNoDialog);
    char folder[] = "/tmp/qaro_input_XXXXXX";
    if (mkdtemp(folder)) folder_ = folder;
    NPfile* file = &data_->io.file;
    snprintf(file->appPath, sizeof file->appPath, "%s/", folder_.c_str());
    snprintf(file->csvPath, sizeof file->csvPath, "%s/", folder_.c_str());
    snprintf(file->imagePath, sizeof file->imagePath, "%s/", folder_.c_str());
    if (fullStart) {
      NPoutputCapture startup;  // the second stage, with its globals file in the folder
      npInitSubsystems(data_);
    } else {
      npInitMouse(data_);  // what the second stage does for the mouse
    }
    gCtrlInitialized = 1;
    npTestNow() = 100.0;
    nposSetClock(npTestClock);
  }
  void stopRecord() {
    npFileLoadWait();
    npStopThreads(data_);  // nothing of start-up runs on while the process ends
    nposSetFileDialogProvider(nullptr);
    if (folder_.rfind("/tmp/qaro_input_", 0) == 0) npTestRemoveFolder(folder_);
    nposSetClock(nullptr);
    delete out_;
    out_ = nullptr;
    // the record stays reachable through gData until the test's process ends
  }

  NPmouse* mouse() { return &data_->io.mouse; }
  NPconsole* console() { return &data_->io.gl.overlay.console; }
  NPnode* current() { return data_->map.currentNode; }
  NPnode* camera() { return data_->map.currentCam; }
  NPnode* region() { return data_->ctrl.toolRecord[0]->regionNode; }
  NPnode* hudItem(int hudType) { return data_->map.roots[3]->children[hudType]; }

  NPnode* pinRoot() { return npNodeNew(kNodePin, nullptr, data_); }
  NPnode* pin(NPnode* parent) { return npNodeNew(kNodePin, parent, data_); }

  std::string text() { return out_->text(); }
  std::vector<std::string> lines() { return out_->lines(); }
  bool printed(const std::string& what) { return text().find(what) != std::string::npos; }
  int count(const std::string& what) {
    std::string t = text();
    int n = 0;
    for (size_t p = t.find(what); p != std::string::npos; p = t.find(what, p + what.size())) n++;
    return n;
  }
  void clear() { out_->clear(); }
};

// No window: the keyboard, the tools applied to a node, the HUD actions, averaging.
class InputTest : public ::testing::Test, public InputBase {
 protected:
  void SetUp() override { startRecord(true); }
  void TearDown() override { stopRecord(); }
};

// The test window: picks draw the scene and read the id under the pointer.
class InputGLTest : public QaroGLTest, public InputBase {
 protected:
  void SetUp() override {
    QaroGLTest::SetUp();
    if (HasFatalFailure()) return;
    startRecord(false);
    npClaimGLThread();
    npInitGLPrimitive();
    ASSERT_NE(gGeoListBase, 0u);
    NPgl* gl = &data_->io.gl;
    gl->fullscreen = 0;
    gl->overlay.console.level = 0;  // no HUD items or console over the scene
    npGLResizeScene(width_, height_);
    lookAt(0, -100, 0, 0, 0, 0);
    data_->map.roots[2]->hide = 1;  // the main grid stays out of the pictures
  }
  void TearDown() override { stopRecord(); }

  void lookAt(float ex, float ey, float ez, float tx, float ty, float tz) {
    NPnode* cam = camera();
    cam->translate = NPfloatXYZ{ex, ey, ez};
    float dx = tx - ex, dy = ty - ey, dz = tz - ez;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    cam->rotate_vec = NPfloatXYZS{dx / len, dy / len, dz / len, 0.0f};
  }

  // A root cube in the middle of the view, under the window point (cx, cy).
  NPnode* centrePin() {
    NPnode* n = pinRoot();
    n->topo = kNPtopoDefault;
    n->geometry = kNPgeoCube;
    n->scale = NPfloatXYZ{10, 10, 10};
    n->translate = NPfloatXYZ{0, 0, 0};
    return n;
  }
  // Window coordinates (y down) of the view centre and of a background corner.
  int cx() const { return width_ / 2; }
  int cy() const { return height_ / 2; }
  int bx() const { return width_ - 15; }
  int by() const { return height_ - 15; }

  // A button event at the test clock's time, then the clock moves on by `after` seconds.
  void button(int b, int state, int x, int y, double after = 0.0) {
    npGlutMouse(b, state, x, y);
    npTestNow() += after;
  }
  // Press and release `held` seconds apart at one point.
  void click(int b, int x, int y, double held = 0.1) {
    button(b, kNPmouseDown, x, y, held);
    button(b, kNPmouseUp, x, y, 1.0);
  }
};
