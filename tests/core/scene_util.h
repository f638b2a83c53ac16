// Helpers for the scene graph tests: a state record with the scene part of start-up done, a
// stand-in HUD root at roots[3] (the HUD work makes the real one), and output capture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/select.h"
#include "core/tag.h"

// Everything printed through npPrintf / npPostMsg while alive.
class SceneCapture {
 public:
  SceneCapture() {
    file_ = open_memstream(&buf_, &len_);
    npSetOutput(file_);
  }
  ~SceneCapture() {
    npSetOutput(nullptr);
    fclose(file_);
    free(buf_);
  }
  std::string text() {
    fflush(file_);
    return len_ > start_ ? std::string(buf_ + start_, len_ - start_) : std::string();
  }
  int count(const std::string& what) {
    std::string t = text();
    int n = 0;
    for (size_t p = t.find(what); p != std::string::npos; p = t.find(what, p + what.size())) n++;
    return n;
  }
  bool has(const std::string& what) { return text().find(what) != std::string::npos; }
  void clear() {
    fflush(file_);
    start_ = len_;
  }

 private:
  FILE* file_ = nullptr;
  char* buf_ = nullptr;
  size_t len_ = 0;
  size_t start_ = 0;
};

// A record holding the fixed roots 0 to 2 (npInitScene) and a HUD root at 3.
inline NPdata* npTestScene(bool withHud = true) {
  NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
  gData = data;
  data->io.hideLevel = -1;
  npInitTags(&data->io.gl.overlay.tags);
  npInitScene(data);
  if (withHud) npNodeNew(kNodeHUD, nullptr, data);
  return data;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = new SceneCapture();
    data_ = npTestScene();
    out_->clear();
  }
  void TearDown() override { delete out_; }

  NPnode* root(int i) { return data_->map.roots[i]; }
  NPnode* pinRoot() { return npNodeNew(kNodePin, nullptr, data_); }
  NPnode* pin(NPnode* parent) { return npNodeNew(kNodePin, parent, data_); }
  // Is node listed in list's children?
  static bool lists(NPnode* list, NPnode* node) {
    for (int i = 0; i < list->childCount; i++)
      if (list->children[i] == node) return true;
    return false;
  }

  NPdata* data_ = nullptr;
  SceneCapture* out_ = nullptr;
};
