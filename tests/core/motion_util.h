// A tiny hand-built scene for the motion tests: a zero-filled record, a small root table, the
// region node, and nodes given only the defaults the motion reads. Nothing here depends on the
// start-up sequence, so each test states exactly the fields it moves.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/camera_motion.h"
#include "core/motion.h"
#include "core/msg.h"
#include "core/npdata.h"

// Everything printed through npPrintf / npPostMsg while alive.
class MotionCapture {
 public:
  MotionCapture() {
    file_ = open_memstream(&buf_, &len_);
    npSetOutput(file_);
  }
  ~MotionCapture() {
    npSetOutput(nullptr);
    fclose(file_);
    free(buf_);
  }
  std::string text() {
    fflush(file_);
    return std::string(buf_, len_);
  }

 private:
  FILE* file_ = nullptr;
  char* buf_ = nullptr;
  size_t len_ = 0;
};

class MotionTest : public ::testing::Test {
 protected:
  static constexpr int kRootSlots = 64;

  void SetUp() override {
    data_ = (NPdata*)calloc(1, sizeof(NPdata));
    ASSERT_NE(nullptr, data_);
    gData = data_;
    data_->map.roots = (NPnode**)calloc(kRootSlots, sizeof(NPnode*));
    data_->io.deltaTime = 1.0 / 60.0;
    data_->io.axisLock[0] = data_->io.axisLock[1] = data_->io.axisLock[2] = 1;
    data_->io.mouse.tool = kNPtoolCombo;
    data_->io.mouse.pick_mode = kNPmodePin;
    tool_ = (NPtool*)calloc(1, sizeof(NPtool));
    tool_->regionNode = bare(kNodeDefault);
    tool_->regionNode->hide = 1;
    data_->ctrl.toolRecord[0] = tool_;

    // The fixed roots: world, main camera, main grid, HUD.
    world_ = root(kNodeDefault);
    cam_ = root(kNodeCamera);
    grid_ = root(kNodeGrid);
    hud_ = root(kNodeHUD);
    data_->map.currentCam = cam_;
    data_->map.currentNode = cam_;
    data_->map.currentRootIndex = 1;
  }

  void TearDown() override {
    for (NPnode* n : nodes_) {
      free(n->children);
      free(n);
    }
    free(tool_);
    free(data_->map.roots);
    free(data_);
    gData = nullptr;
  }

  // A node with the defaults the motion reads; not placed anywhere.
  NPnode* bare(int type) {
    NPnode* n = (NPnode*)calloc(1, sizeof(NPnode));
    n->id = ++lastId_;
    n->type = type;
    n->scale = {1, 1, 1};
    n->ratio = 0.1f;
    n->rotate_vec = {0, 0, 1, 0};
    n->color = {50, 101, 101, 255};
    n->trigger_lo = {0, 0, (type == kNodeCamera || type == kNodeGrid) ? 0 : 1};
    if (type == kNodePin) {
      n->topo = kNPtopoPin;
      n->geometry = kNPgeoPin;
    }
    n->childCapacity = 4;
    n->children = (NPnode**)calloc(4, sizeof(NPnode*));
    nodes_.push_back(n);
    return n;
  }

  void attach(NPnode* parent, NPnode* child) {
    if (parent->childCount == parent->childCapacity) {
      parent->childCapacity *= 2;
      parent->children =
          (NPnode**)realloc(parent->children, sizeof(NPnode*) * parent->childCapacity);
    }
    parent->children[parent->childCount++] = child;
  }

  NPnode* root(int type) {
    NPnode* n = bare(type);
    data_->map.roots[data_->map.nodeRootCount++] = n;
    return n;
  }

  NPnode* child(int type, NPnode* parent) {
    NPnode* n = bare(type);
    n->parent = parent;
    n->branch_level = parent->branch_level + 1;
    attach(parent, n);
    return n;
  }

  // Makes a pin current the way the selection does.
  void makeCurrentPin(NPnode* pin, int rootIndex) {
    data_->map.currentNode = pin;
    data_->map.currentPin = pin;
    data_->map.currentRootIndex = rootIndex;
    data_->map.pinRootIndex = rootIndex;
  }

  NPnode* region() { return tool_->regionNode; }

  NPdata* data_ = nullptr;
  NPtool* tool_ = nullptr;
  NPnode* world_ = nullptr;
  NPnode* cam_ = nullptr;
  NPnode* grid_ = nullptr;
  NPnode* hud_ = nullptr;
  std::vector<NPnode*> nodes_;
  int lastId_ = 0;
};
