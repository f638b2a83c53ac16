// Demo scenes: the lattice of trees, the figure, the spinning trees and the single tree.
#include <algorithm>
#include <functional>

#include "cmd_util.h"
#include "render/geometry.h"

namespace {

using DemoTest = CmdTest;

// Pins of a subtree, the node included.
int countPins(NPnode* node) {
  int n = node->type == kNodePin ? 1 : 0;
  for (int i = 0; i < node->childCount; i++) n += countPins(node->children[i]);
  return n;
}

// The demo tree: R - B - (leaf, leaf, leaf, E - (leaf, G - leaf)).
void expectDemoTree(NPnode* r, int colorB = 14, int colorE0 = 1) {
  ASSERT_EQ(r->childCount, 1);
  EXPECT_EQ(countPins(r), 9);
  EXPECT_EQ(r->color_index, 0);
  NPnode* b = r->children[0];
  EXPECT_EQ(b->color_index, colorB);
  // the palette colour shows whatever was current when the tree was built
  EXPECT_EQ(b->color.r, gColorPalette[colorB][0]);
  EXPECT_EQ(b->color.b, gColorPalette[colorB][2]);
  ASSERT_EQ(b->childCount, 4);
  int leaves[] = {1, 14, 1};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(b->children[i]->color_index, leaves[i]);
    EXPECT_EQ(b->children[i]->childCount, 0);
  }
  NPnode* e = b->children[3];
  EXPECT_EQ(e->color_index, 2);
  ASSERT_EQ(e->childCount, 2);
  EXPECT_EQ(e->children[0]->color_index, colorE0);
  NPnode* g = e->children[1];
  EXPECT_EQ(g->color_index, 3);
  ASSERT_EQ(g->childCount, 1);
  EXPECT_EQ(g->children[0]->color_index, 4);
}

struct Bounds {
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  void add(const NPfloatXYZ& t) {
    float v[3] = {t.x, t.y, t.z};
    for (int i = 0; i < 3; i++) {
      lo[i] = std::min(lo[i], v[i]);
      hi[i] = std::max(hi[i], v[i]);
    }
  }
};

TEST_F(DemoTest, TheLatticeBuildsItsTreesAroundTheCurrentRoot) {
  select(root(1));  // the main camera, at (-27, -25, 9)
  int before = data_->map.nodeRootCount;
  cmd(kNPcmdDemoGrid);
  ASSERT_EQ(data_->map.nodeRootCount, before + 32 * 32 * 24);

  Bounds b;
  for (int i = before; i < data_->map.nodeRootCount; i++) {
    NPnode* r = data_->map.roots[i];
    b.add(r->translate);
    if (i == before || i == data_->map.nodeRootCount - 1) expectDemoTree(r);
  }
  float lo[3] = {-107, -105, 9}, hi[3] = {48, 50, 239};
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(b.lo[i], lo[i]) << i;
    EXPECT_FLOAT_EQ(b.hi[i], hi[i]) << i;
  }
  // k runs innermost: the second root stands 10 above the first
  EXPECT_FLOAT_EQ(data_->map.roots[before + 1]->translate.z, 19.0f);

  // the last root was made current, then the camera command took over
  NPnode* last = data_->map.roots[data_->map.nodeRootCount - 1];
  EXPECT_EQ(data_->map.currentPin, last);
  EXPECT_EQ(current(), data_->map.currentCam);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodeCamera);
  EXPECT_EQ(data_->io.mouse.tool, kNPtoolMove);
}

TEST_F(DemoTest, TheLatticeAtTheOriginWithAltOrFromTheFirstPinRoot) {
  for (int variant = 0; variant < 2; variant++) {
    SCOPED_TRACE(variant);
    int before = data_->map.nodeRootCount;
    if (variant == 0) {
      select(root(1));
      alted(kNPcmdDemoGrid);
    } else {
      select(data_->map.roots[4]);  // the first lattice's first root
      cmd(kNPcmdDemoGrid);
    }
    Bounds b;
    for (int i = before; i < data_->map.nodeRootCount; i++) b.add(data_->map.roots[i]->translate);
    float lo[3] = {-80, -80, 0}, hi[3] = {75, 75, 230};
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(b.lo[i], lo[i]) << i;
      EXPECT_FLOAT_EQ(b.hi[i], hi[i]) << i;
    }
  }
}

TEST_F(DemoTest, TheFigure) {
  select(root(1));
  cmd(kNPcmdDemoFigure);
  NPnode* a = data_->map.roots[data_->map.nodeRootCount - 1];
  EXPECT_EQ(countPins(a), 12);
  EXPECT_FLOAT_EQ(a->translate.x, -3.0f);  // the first pin root's cell is (0, 0)
  EXPECT_FLOAT_EQ(a->translate.y, -22.0f);
  EXPECT_FLOAT_EQ(a->rotate.z, 1.7f);
  EXPECT_FLOAT_EQ(a->scale.y, 1.5f);
  NPnode* b = a->children[0];
  ASSERT_EQ(b->childCount, 3);
  EXPECT_EQ(b->color_index, 14);
  NPnode* e = b->children[2];
  EXPECT_EQ(e->color_index, 1);
  ASSERT_EQ(e->childCount, 2);
  NPnode* n = e->children[1];
  EXPECT_EQ(n->color_index, 4);
  struct Link {
    int color;
    float rotateX;
  } chain[] = {{3, -0.7f}, {3, 0.7f}, {4, 0.7f}, {2, 0.7f}, {1, 1.5f}};
  for (const Link& l : chain) {
    ASSERT_EQ(n->childCount, 1);
    n = n->children[0];
    EXPECT_EQ(n->color_index, l.color);
    EXPECT_FLOAT_EQ(n->rotate.x, l.rotateX);
  }
  EXPECT_EQ(n->childCount, 0);
  // select all ran twice: back to nothing selected
  EXPECT_EQ(data_->map.allSelected, 0);
  EXPECT_EQ(a->selected, 0);
}

TEST_F(DemoTest, FiveSpinningTrees) {
  int before = data_->map.nodeRootCount;
  cmd(kNPcmdDemoSpin);
  ASSERT_EQ(data_->map.nodeRootCount, before + 5);
  NPnode** r = &data_->map.roots[before];
  float spin[] = {0.001f, -0.001f, 0.0f, 0.005f, 0.001f};
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(r[i]->rotate_rate.z, spin[i]) << i;
  expectDemoTree(r[0]);
  expectDemoTree(r[2], 0);
  expectDemoTree(r[3], 14, 2);
  NPnode* e = r[2]->children[0]->children[3];
  EXPECT_FLOAT_EQ(e->rotate_rate.x, 0.001f);
  EXPECT_FLOAT_EQ(e->children[1]->rotate_rate.x, 0.005f);
  EXPECT_EQ(r[0]->children[0]->children[3]->rotate_rate.x, 0.0f);
  // placed by the root spiral
  EXPECT_FLOAT_EQ(r[1]->translate.x, 7.5f);
}

TEST_F(DemoTest, OneTreeAndWhatFollowsIt) {
  NPnode* p = pinRoot();
  p->selected = 1;
  select(p);
  out_->clear();
  cmd(kNPcmdDemoTree);
  NPnode* r = data_->map.roots[data_->map.nodeRootCount - 1];
  expectDemoTree(r);
  EXPECT_EQ(data_->map.currentPin, r);
  EXPECT_EQ(current(), root(1));
  // select all, colour next and back (walked: the current pin was selected), select all again
  EXPECT_TRUE(out_->has("Select ALL"));
  EXPECT_EQ(out_->count("color index:"), 10);  // the first five nodes of each walk
  EXPECT_EQ(r->color_index, 0);
  EXPECT_EQ(data_->map.allSelected, 0);
}

TEST_F(DemoTest, DemoCodesWithoutAScene) {
  NPnode* p = pinRoot();
  for (int code = kNPcmdDemo5; code <= kNPcmdDemo8; code++) {
    SCOPED_TRACE(code);
    select(p);
    data_->io.mouse.pick_mode = kNPmodePin;
    data_->io.mouse.tool = kNPtoolCombo;
    int roots = data_->map.nodeRootCount;
    out_->clear();
    cmd(code);  // only the camera command
    EXPECT_EQ(data_->map.nodeRootCount, roots);
    EXPECT_EQ(current(), root(1));
    EXPECT_EQ(data_->io.mouse.tool, kNPtoolMove);
    std::vector<std::string> l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "mode: Camera");
    EXPECT_EQ(l[1], "camera id: " + std::to_string(root(1)->id));
  }
}

TEST_F(DemoTest, ABuilderStopsWhenNodesAreRefused) {
  gNodeIdMax = gLastNodeID + 15;  // one tree and part of the next
  select(root(1));
  int before = data_->map.nodeRootCount;
  cmd(kNPcmdDemoGrid);
  EXPECT_EQ(data_->map.nodeRootCount, before + 2);
  EXPECT_EQ(data_->map.currentPin, data_->map.roots[before + 1]);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodeCamera);
  EXPECT_EQ(out_->count("err 4491"), 1);  // the builder stops at the first refusal
}

}  // namespace
