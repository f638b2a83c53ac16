// Node defaults, per-type records, creation, placement, the id limit and failed allocations.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/camera_preset.h"
#include "scene_util.h"

namespace {

using NodeTest = SceneTest;

// Covers what the common set-up gives a node whatever its type. Grids and HUD items bring their
// own colour and segments, so those checks leave them out, and the per-type tests below pin their
// values instead. SCOPED_TRACE names the type in a failure, since the same lines run for nine of
// them.
TEST_F(NodeTest, EveryTypeStartsWithTheNodeDefaults) {
  for (int type : {kNodeDefault, kNodeCamera, kNodeVideo, kNodeType3, kNodeType4, kNodePin,
                   kNodeGrid, kNodeLink, kNodeHUD}) {
    SCOPED_TRACE(type);
    NPnode* n = npNodeNew(type, root(1), data_);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, type);
    EXPECT_EQ(n->samples, 1);
    EXPECT_EQ(n->scale.x, 1.0f);
    EXPECT_EQ(n->scale.z, 1.0f);
    EXPECT_EQ(n->rotate_vec.z, 1.0f);
    EXPECT_EQ(n->line_width, 1.0f);
    EXPECT_FLOAT_EQ(n->ratio, 0.1f);
    EXPECT_EQ(n->size, 420);
    EXPECT_EQ(n->childCapacity, 4);
    EXPECT_EQ(n->childCount, 0);
    EXPECT_NE(n->textTag, nullptr);
    // Compared with the node's own z rather than a fixed number, so the offset of 5 is checked
    // whatever start height the type has.
    EXPECT_EQ(n->world.z, n->translate.z + 5.0f);
    EXPECT_EQ(data_->map.nodeID[n->id], n);
    if (type != kNodeGrid && type != kNodeHUD) {
      EXPECT_EQ(n->color.r, 50);
      EXPECT_EQ(n->color.g, 101);
      EXPECT_EQ(n->color.a, 255);
      EXPECT_EQ(n->segments.x, 16);
    }
    // Cameras, grids and HUD items may go below the ground; the rest are held at z >= 0.
    bool noFloor = type == kNodeCamera || type == kNodeGrid || type == kNodeHUD;
    EXPECT_EQ(n->trigger_lo.z, noFloor ? 0 : 1);
  }
}

TEST_F(NodeTest, PerTypeRecordsCarryTheirDefaults) {
  struct Case {
    int type;
    int size;
  } cases[] = {{kNodeCamera, 196}, {kNodeVideo, 96}, {kNodeType3, 36},
               {kNodeType4, 28},   {kNodePin, 76},   {kNodeGrid, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    NPnode* n = npNodeNew(c.type, nullptr, data_);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->data, nullptr);
    const int* words = (const int*)n->data;  // every record begins with id and type
    EXPECT_EQ(words[0], n->id);
    EXPECT_EQ(words[1], c.type);
  }
  NPnode* cam = npNodeNew(kNodeCamera, nullptr, data_);
  NPcamera* rec = (NPcamera*)cam->data;
  EXPECT_EQ(rec->size, 196);
  EXPECT_FLOAT_EQ(rec->aspect_ratio, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(rec->fov, 35.0f);
  EXPECT_FLOAT_EQ(rec->clip_near, 0.2f);
  EXPECT_FLOAT_EQ(rec->clip_far, 2000.0f);
  EXPECT_EQ(rec->width, 1280);

  NPnode* p = pinRoot();
  NPpin* pinRec = (NPpin*)p->data;
  EXPECT_EQ(pinRec->size, 76);
  EXPECT_EQ(pinRec->radius_ratio, 40);
  EXPECT_EQ(pinRec->scale_tex.y, 1.0f);
  // A pin without a parent takes the pin shape. The same type made under a pin becomes a torus, as
  // ChildPinsGoRoundTheirParent shows, so the shape depends on the parent and not only on the
  // type.
  EXPECT_EQ(p->topo, kNPtopoPin);
  EXPECT_EQ(p->geometry, kNPgeoPin);
  EXPECT_FLOAT_EQ(p->tag_offset.z, 5.5f);

  NPnode* g = npNodeNew(kNodeGrid, nullptr, data_);
  EXPECT_EQ(((NPgrid*)g->data)->size, 28);
  EXPECT_EQ(g->segments.x, 12);
  EXPECT_EQ(g->segments.y, 6);
  EXPECT_EQ(g->aux_a.x, 30.0f);
  EXPECT_EQ(g->color_index, 3);
  EXPECT_EQ(g->color.b, 255);
  EXPECT_EQ(g->color.a, 150);

  NPnode* v = npNodeNew(kNodeVideo, nullptr, data_);
  EXPECT_EQ(((NPvideo*)v->data)->size, 96);
  EXPECT_EQ(((NPtype3*)npNodeNew(kNodeType3, nullptr, data_)->data)->size, 36);
  EXPECT_EQ(((NPtype4*)npNodeNew(kNodeType4, nullptr, data_)->data)->size, 28);
}

TEST_F(NodeTest, LinksAndHudItemsTakeTheirLooks) {
  NPnode* hud = npNodeNew(kNodeHUD, root(3), data_);
  EXPECT_EQ(hud->color_index, 15);
  EXPECT_EQ(hud->color.r, 127);
  EXPECT_EQ(hud->color.a, 127);
  EXPECT_EQ(hud->tag_mode, 1);
  NPnode* a = pinRoot();
  // A link is tied to two nodes instead of one parent. It gets a cylinder and no tag offset, where
  // a root pin has a z offset of 5.5.
  NPnode* link = npNodeNewLink(a, pinRoot(), data_);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->topo, kNPtopoDefault);
  EXPECT_EQ(link->geometry, kNPgeoCylinder);
  EXPECT_EQ(link->tag_offset.z, 0.0f);
}

// A preset rewrites the camera's settings in place: fov goes from 90 back to 35, while the matrix
// value and the record's address stay. Code that holds a pointer to the record can therefore keep
// using it after a preset change.
TEST_F(NodeTest, InitNodeCameraKeepsTheRecordAndResetsIt) {
  NPnode* cam = npNodeNew(kNodeCamera, root(1), data_);
  NPcamera* rec = (NPcamera*)cam->data;
  rec->fov = 90.0f;
  rec->modelView[5] = 3.0f;
  cam->translate = {1, 2, 3};
  npSetCameraPreset(2, cam);
  EXPECT_EQ(cam->data, rec);
  EXPECT_FLOAT_EQ(rec->fov, 35.0f);
  EXPECT_EQ(rec->modelView[5], 3.0f);
  EXPECT_EQ(cam->translate.y, -90.0f);
  EXPECT_EQ(cam->rotate.x, 90.0f);
}

TEST_F(NodeTest, CameraPresets) {
  struct Case {
    int preset;
    NPfloatXYZ t, r;
  } cases[] = {{0, {-27, -25, 9}, {75, 30, 0}},   {1, {-0.5f, 0, 571.75f}, {0, 0, 0}},
               {2, {0, -90, 7}, {90, 0, 0}},      {3, {85, 0, 7}, {90, -90, 0}},
               {5, {-27, -25, 9}, {75, 15, 0}},   {-1, {-27, -25, 9}, {75, 15, 0}}};
  // One camera goes through all the cases, so a preset that skipped a field would show the value
  // left by the case before it.
  NPnode* cam = npNodeNew(kNodeCamera, root(1), data_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    npSetCameraPreset(c.preset, cam);
    EXPECT_EQ(cam->translate.x, c.t.x);
    EXPECT_EQ(cam->translate.y, c.t.y);
    EXPECT_EQ(cam->translate.z, c.t.z);
    EXPECT_EQ(cam->rotate.x, c.r.x);
    EXPECT_EQ(cam->rotate.y, c.r.y);
    EXPECT_EQ(cam->rotate.z, c.r.z);
  }
  npSetCameraPreset(1, nullptr);  // nothing to do, no crash
}

// The spiral's first cells, and its end.
TEST(Spiral, CellsInOrder) {
  // The spiral starts at the centre, steps right and turns left at each corner. Cells 1 to 8 close
  // the first ring at (1, -1), and cell 9 goes one further right to (2, -1) to open the second.
  const int expect[][2] = {{0, 0},  {1, 0},   {1, 1},   {0, 1},  {-1, 1}, {-1, 0},
                           {-1, -1}, {0, -1}, {1, -1}, {2, -1}, {2, 0},  {2, 1}};
  for (int n = 0; n < 12; n++) {
    float x, y;
    npSpiralXY(n, 1, 1, &x, &y);
    EXPECT_EQ(x, expect[n][0]) << n;
    EXPECT_EQ(y, expect[n][1]) << n;
  }
  float x, y;
  npSpiralXY(1224, 1, 1, &x, &y);  // the last counted cell lies inside -24..24 x -12..12
  EXPECT_LE(std::abs(x), 24);
  EXPECT_LE(std::abs(y), 12);
  // An index out of range also gives (0, 0), so a last cell away from the centre proves that 1224
  // is still inside the table.
  EXPECT_TRUE(x != 0 || y != 0);
  for (int n : {1225, 5000, -1}) {
    npSpiralXY(n, 7.5f, 7.5f, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }
}

// The walk the spiral is defined by, step by step: the table must give the very same floats.
void walkSpiral(int n, float xScale, float yScale, float* outX, float* outY) {
  // The starting direction points down, but (0, 0) already meets the x == y corner test. The walk
  // turns before it moves, and its first step goes right to (1, 0).
  int x = 0, y = 0, dx = 0, dy = -1;
  int counted = 0;
  float rx = 0.0f, ry = 0.0f;
  // 2401 is 49 * 49, the number of cells in the square -24..24 on both axes, so the walk has
  // passed the whole band by then. A negative n skips the loop and leaves both results at plain
  // zero.
  for (int step = 0; step < 2401 && n >= 0; step++) {
    // The walk covers a square but only the flatter band counts. A cell such as (0, 13) is stepped
    // over without using up an index.
    if (x >= -24 && x <= 24 && y >= -12 && y <= 12) {
      if (counted == n) {
        // Multiplying even at the centre matters: 0 times -2.5 is a negative zero and 0 times NaN
        // is NaN, whereas an index out of range gives a positive zero for the same scales.
        rx = x * xScale;
        ry = y * yScale;
        break;
      }
      counted++;
    }
    // These are the corners of the ring. The lower right one is shifted by one: (1, -1) does not
    // turn, and (2, -1) does because 2 == 1 - (-1). Without that shift the walk would close on
    // itself instead of moving out to the next ring.
    if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y)) {
      // A quarter turn to the left, (dx, dy) becoming (-dy, dx). The old dx is kept because the
      // next line overwrites it.
      int t = dx;
      dx = -dy;
      dy = t;
    }
    x += dx;
    y += dy;
  }
  *outX = rx;
  *outY = ry;
}

TEST(Spiral, EveryCellMatchesTheWalk) {
  // Negative and odd scales too: the sign of a zero and the bits of inf and NaN must match.
  const float scales[] = {7.5f, 1.0f, -2.5f, 0.0f, -0.0f, 0.1f, 1e38f, NAN};
  for (float xs : scales)
    for (float ys : {1.0f, -7.5f}) {
      // The range runs well past both ends of the 1225 valid indexes, so the fallback to zero is
      // compared as closely as the cells themselves.
      for (int n = -100; n <= 5000; n++) {
        float x = 123.0f, y = 456.0f, wx, wy;
        npSpiralXY(n, xs, ys, &x, &y);
        walkSpiral(n, xs, ys, &wx, &wy);
        // Bytes are compared because == would call 0 and -0 equal and would fail on NaN against
        // NaN. Infinity occurs too: at x = 4 a scale of 1e38 exceeds the largest float.
        ASSERT_EQ(memcmp(&x, &wx, sizeof x), 0) << "n " << n << " scale " << xs;
        ASSERT_EQ(memcmp(&y, &wy, sizeof y), 0) << "n " << n << " scale " << ys;
      }
      // The ends of the int range catch index arithmetic that would overflow or wrap into the
      // table. Both outputs start at 1, so a call that wrote nothing would fail as well.
      for (int n : {INT_MIN, -1, 1225, 2401, 1 << 30, INT_MAX}) {
        float x = 1.0f, y = 1.0f, wx, wy;
        npSpiralXY(n, xs, ys, &x, &y);
        walkSpiral(n, xs, ys, &wx, &wy);
        EXPECT_EQ(memcmp(&x, &wx, sizeof x), 0) << n;
        EXPECT_EQ(memcmp(&y, &wy, sizeof y), 0) << n;
      }
    }
  // Every cell of -24..24 x -12..12 comes exactly once.
  std::vector<int> seen(49 * 25, 0);
  for (int n = 0; n < 1225; n++) {
    float x, y;
    npSpiralXY(n, 1, 1, &x, &y);
    ASSERT_LE(std::abs(x), 24);
    ASSERT_LE(std::abs(y), 12);
    // Row by row, 49 cells to a row: (-24, -12) goes to slot 0 and (24, 12) to 24 * 49 + 48 =
    // 1224. The two asserts above must come first, as they keep this index inside the vector.
    seen[((int)y + 12) * 49 + (int)x + 24]++;
  }
  for (int count : seen) EXPECT_EQ(count, 1);
  float x = 1, y = 1;
  npSpiralXY(3, 2, 2, nullptr, &y);  // either output may be left out
  npSpiralXY(3, 2, 2, &x, nullptr);
  // Cell 3 is (0, 1), so a scale of 2 gives (0, 2). Both variables started at 1, which shows that
  // each call wrote the output it was given.
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 2.0f);
}

TEST_F(NodeTest, PinRootsFollowTheSpiral) {
  NPnode* first = pinRoot();
  NPnode* second = pinRoot();
  NPnode* third = pinRoot();
  EXPECT_EQ(first->translate.x, 0.0f);
  EXPECT_EQ(first->translate.y, 0.0f);
  EXPECT_EQ(second->translate.x, 7.5f);
  EXPECT_EQ(second->translate.y, 0.0f);
  EXPECT_EQ(third->translate.x, 7.5f);
  EXPECT_EQ(third->translate.y, 7.5f);
  // Four roots stand before the first pin root, so the k-th pin root, counted from 1, is at
  // roots[4 + k - 1].
  EXPECT_EQ(data_->map.roots[4], first);
  NPnode* last = nullptr;
  // Three exist already and i runs from 3 to 1225, which makes 1226. The last one asks for cell
  // 1225, one past the end, and so lands on the centre, on top of the first.
  for (int i = 3; i < 1226; i++) last = pinRoot();  // the 1226th pin root
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->translate.x, 0.0f);
  EXPECT_EQ(last->translate.y, 0.0f);
  NPnode* before = data_->map.roots[4 + 1224];  // the 1225th: the spiral's last cell
  EXPECT_TRUE(before->translate.x != 0 || before->translate.y != 0);
  EXPECT_EQ(data_->map.nodeRootCount, 4 + 1226);
}

// The c-th child of a pin-topology parent: rings of 24, 15 degrees apart.
TEST_F(NodeTest, ChildPinsGoRoundTheirParent) {
  // c counts from 1. Child 14 has turned 13 * -15 = -195 degrees, which wraps to 165. Every 24
  // children y rises by 15, so child 145 reaches 90, where there is room for only one. Child 146
  // then starts downwards at -15, child 266 is alone at -90, and child 267 is back at y 0.
  struct Case {
    int c;
    float x, y;
  } cases[] = {{1, 0, 0},     {2, -15, 0},   {14, 165, 0},  {25, 0, 15},
               {145, 0, 90},  {146, 0, -15}, {266, 0, -90}, {267, -30, 0}};
  NPnode* parent = pinRoot();
  std::vector<NPnode*> kids;
  for (int i = 0; i < 267; i++) kids.push_back(pin(parent));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    NPnode* k = kids[c.c - 1];
    EXPECT_EQ(k->translate.x, c.x);
    EXPECT_EQ(k->translate.y, c.y);
    EXPECT_EQ(k->topo, kNPtopoTorus);
    EXPECT_EQ(k->geometry, kNPgeoTorus);
    EXPECT_FLOAT_EQ(k->tag_offset.y, 1.5f);
    EXPECT_EQ(k->branch_level, 1);
  }
  EXPECT_EQ(parent->childCount, 267);
  EXPECT_EQ(parent->child_index, 266);  // the newest child is current
  // A torus child's children go round it too.
  EXPECT_EQ(pin(kids[0])->topo, kNPtopoTorus);
  // Far beyond one turn the angle is still brought into range at once.
  for (int i = 267; i < 2000; i++) pin(parent);
  NPnode* far = parent->children[1999];
  EXPECT_GE(far->translate.x, -180.0f);
  EXPECT_LE(far->translate.x, 180.0f);
}

TEST_F(NodeTest, ChildrenOfOtherTopologiesKeepTheirShape) {
  NPnode* parent = pinRoot();
  parent->topo = kNPtopoSphere;
  NPnode* k = pin(parent);
  EXPECT_EQ(k->topo, kNPtopoPin);
  EXPECT_EQ(k->geometry, kNPgeoPin);
  EXPECT_EQ(k->translate.x, 0.0f);
  parent->topo = kNPtopoGrid;  // grid topology: spiral cells from cell 1
  NPnode* g1 = pin(parent);
  EXPECT_EQ(g1->translate.x, 1.0f);
  EXPECT_EQ(g1->translate.y, 1.0f);  // childCount 2 -> cell 2
  // A fresh grid parent shows the rule from its start: a child takes the cell numbered by the
  // count that includes it. The first gets cell 1 at (1, 0), the second cell 2 at (1, 1), and the
  // centre stays free.
  NPnode* gp = pinRoot();
  gp->topo = kNPtopoGrid;
  NPnode* a = pin(gp);
  NPnode* b = pin(gp);
  EXPECT_EQ(a->translate.x, 1.0f);
  EXPECT_EQ(a->translate.y, 0.0f);
  EXPECT_EQ(b->translate.x, 1.0f);
  EXPECT_EQ(b->translate.y, 1.0f);
  EXPECT_EQ(a->topo, kNPtopoPin);
}

TEST_F(NodeTest, ChildGridsTakeTheFacesOfACube) {
  struct Case {
    float rx, ry, rz, tx, ty, tz;
  } cases[9] = {{90, 90, 180, 0, 0, 0},  {90, 0, 180, 0, 0, 0},  {90, 90, 180, 90, 0, 0},
                {90, 90, 180, -90, 0, 0}, {90, 0, 180, 0, 90, 0}, {90, 0, 180, 0, -90, 0},
                {0, 0, 0, 0, 0, 90},     {0, 0, 0, 0, 0, -90},   {0, 0, 0, 0, 0, 0}};
  NPnode* grid = root(2);
  // The place depends on how many grids the parent already holds. Children 1 and 2 lie at the
  // origin, 3 to 8 at plus and minus 90 along x, y and z in turn, and the ninth gets no offset or
  // turn at all.
  for (int c = 1; c <= 9; c++) {
    SCOPED_TRACE(c);
    NPnode* g = npNodeNew(kNodeGrid, grid, data_);
    const Case& e = cases[c - 1];
    EXPECT_EQ(g->rotate.x, e.rx);
    EXPECT_EQ(g->rotate.y, e.ry);
    EXPECT_EQ(g->rotate.z, e.rz);
    EXPECT_EQ(g->translate.x, e.tx);
    EXPECT_EQ(g->translate.y, e.ty);
    EXPECT_EQ(g->translate.z, e.tz);
    EXPECT_EQ(g->branch_level, 1);
  }
  EXPECT_EQ(grid->childCount, 9);
}

TEST_F(NodeTest, AChildOfTheWorldRootIsNotListed) {
  NPnode* world = root(0);
  NPnode* n = pin(world);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->parent, world);
  EXPECT_EQ(n->branch_level, 1);
  // The child knows its parent and level, but the world root's count does not rise. A walk down
  // from that root misses such a node, so it has to be found through map.nodeID.
  EXPECT_EQ(world->childCount, 0);
  EXPECT_EQ(data_->map.nodeID[n->id], n);
}

TEST_F(NodeTest, ALinkHoldsNoChildren) {
  NPnode* a = pinRoot();
  NPnode* b = pinRoot();
  NPnode* link = npNodeNewLink(a, b, data_);
  int total = data_->map.nodeTotal;
  EXPECT_EQ(pin(link), nullptr);
  EXPECT_TRUE(out_->has("err 4492"));
  // A link keeps its far end in children[0], so an ordinary child in the list would be confused
  // with it. The refusal must leave that slot and the node total untouched.
  EXPECT_EQ(link->children[0], b);
  EXPECT_EQ(data_->map.nodeTotal, total);
}

TEST_F(NodeTest, ChildListsGrowByDoubling) {
  NPnode* parent = pinRoot();
  int caps[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  // The list grows only when a child does not fit: the fourth fills the capacity of 4, the fifth
  // doubles it to 8 and the ninth to 16.
  for (int i = 0; i < 9; i++) {
    pin(parent);
    EXPECT_EQ(parent->childCapacity, caps[i]) << i;
  }
  for (int i = 0; i < 9; i++) EXPECT_EQ(parent->children[i]->parent, parent);
  EXPECT_EQ(parent->children[9], nullptr);  // the slots past the count are clear
}

TEST_F(NodeTest, SetNodeElementTakesOnlyTheTexture) {
  NPnode* n = pinRoot();
  int tex = 7;
  // Element 86 writes texture_id. Any other code tried here is refused with a message, and a null
  // node is refused too.
  EXPECT_TRUE(npSetNodeElement(&tex, data_, n, 86));
  EXPECT_EQ(n->texture_id, 7);
  int other = 3;
  EXPECT_FALSE(npSetNodeElement(&other, data_, n, 79));
  EXPECT_TRUE(out_->has("err 4486 - unknown node element"));
  EXPECT_EQ(n->geometry, kNPgeoPin);
  EXPECT_FALSE(npSetNodeElement(&tex, data_, nullptr, 86));
}

TEST_F(NodeTest, IdsAreHandedOutOnceAndRefusedWhenTheyRunOut) {
  // Leaves exactly three ids. The nodes a, b and c use them up, and deleting b gives nothing back,
  // so c ends on the limit itself.
  gNodeIdMax = gLastNodeID + 3;
  NPnode* a = pinRoot();
  NPnode* b = pin(a);
  npNodeDelete(b, data_);  // a released id is not handed out again
  NPnode* c = pin(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->id, gNodeIdMax);
  EXPECT_NE(c->id, a->id);
  int total = data_->map.nodeTotal;
  int rootCount = data_->map.nodeRootCount;
  // Empties the output so that the count of 3 below comes from the three refused calls alone: a
  // root, a child and a link.
  out_->clear();
  EXPECT_EQ(pinRoot(), nullptr);
  EXPECT_EQ(pin(a), nullptr);
  EXPECT_EQ(npNodeNewLink(a, c, data_), nullptr);
  EXPECT_EQ(out_->count("err 4491 - kNPnodeMax ids used up"), 3);
  EXPECT_TRUE(out_->has("err 2838 - Could not create link"));
  EXPECT_EQ(data_->map.nodeTotal, total);
  EXPECT_EQ(data_->map.nodeRootCount, rootCount);
  EXPECT_EQ(a->childCount, 1);
  EXPECT_EQ(data_->map.nodeID[c->id], c);  // the last id still names its own node
}

// A calloc that fails on its n-th call from now (counting from 1), and every call after when
// `forever`.
int gFailAt = 0;
int gCalls = 0;
bool gForever = false;
void* failingCalloc(size_t n, size_t s) {
  // Counted before the test, so the first call is number 1. A gFailAt of 0 switches the failure
  // off.
  gCalls++;
  if (gFailAt && (gCalls == gFailAt || (gForever && gCalls > gFailAt))) return nullptr;
  return calloc(n, s);
}
// Restarts the count as well as installing the hook, so n is relative to this call. The hook stays
// in place until the caller sets gNodeCalloc back to calloc.
void failCallocAt(int n, bool forever = false) {
  gCalls = 0;
  gFailAt = n;
  gForever = forever;
  gNodeCalloc = failingCalloc;
}

TEST_F(NodeTest, AFailedBlockLeavesNoHalfMadeNode) {
  // A pin's blocks: the node, its child list, its pin record, its text tag.
  for (int failing = 1; failing <= 4; failing++) {
    SCOPED_TRACE(failing);
    NPnode* parent = pinRoot();
    int total = data_->map.nodeTotal;
    int roots = data_->map.nodeRootCount;
    int lastId = gLastNodeID;
    failCallocAt(failing);
    EXPECT_EQ(npNodeNew(kNodePin, parent, data_), nullptr);
    // The hook is still installed, but its count is already past the failing call, so this node
    // gets all its blocks. It takes lastId + 1, which shows that the failed one used no id.
    EXPECT_EQ(npNodeNew(kNodePin, nullptr, data_) != nullptr, true);  // the next call succeeds
    gNodeCalloc = calloc;
    EXPECT_EQ(parent->childCount, 0);
    EXPECT_EQ(data_->map.nodeTotal, total + 1);
    EXPECT_EQ(data_->map.nodeRootCount, roots + 1);
    EXPECT_EQ(gLastNodeID, lastId + 1);  // no id was spent on the failed node
    EXPECT_EQ(data_->map.nodeID[lastId + 2], nullptr);
  }
  EXPECT_TRUE(out_->has("err 4218 - malloc failed InitNodePin"));
  EXPECT_TRUE(out_->has("err 4220"));
  EXPECT_TRUE(out_->has("err 4221"));
  EXPECT_TRUE(out_->has("err 4493"));
}

TEST_F(NodeTest, EveryPerTypeRecordFailureIsUndone) {
  struct Case {
    int type;
    const char* message;
  } cases[] = {{kNodeCamera, "err 4490 - malloc failed, out of memory"},
               {kNodeVideo, "4214 error malloc failed"},
               {kNodeType3, "4215 error malloc failed"},
               {kNodeType4, "4317 error malloc failed"},
               {kNodeGrid, "4219 error malloc failed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int total = data_->map.nodeTotal;
    int camKids = root(1)->childCount;
    failCallocAt(3);  // node, child list, then the record
    EXPECT_EQ(npNodeNew(c.type, root(1), data_), nullptr);
    // The real calloc is put back before the checks, so nothing that allocates later is counted or
    // refused by the hook.
    gNodeCalloc = calloc;
    EXPECT_TRUE(out_->has(c.message));
    EXPECT_EQ(data_->map.nodeTotal, total);
    EXPECT_EQ(root(1)->childCount, camKids);
  }
}

TEST_F(NodeTest, AFailedGrowthKeepsTheOldList) {
  NPnode* parent = pinRoot();
  NPnode* kids[4];
  for (NPnode*& k : kids) k = pin(parent);
  NPnode** before = parent->children;
  // Four children fill the list, so the fifth needs a larger one, and that is the first block
  // asked for. The parent must keep its old pointer, capacity and entries until the new list
  // exists.
  failCallocAt(1);
  EXPECT_EQ(pin(parent), nullptr);
  gNodeCalloc = calloc;
  EXPECT_EQ(parent->children, before);
  EXPECT_EQ(parent->childCapacity, 4);
  EXPECT_EQ(parent->childCount, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(parent->children[i], kids[i]);
  EXPECT_NE(pin(parent), nullptr);  // and grows on the next try
  EXPECT_EQ(parent->childCapacity, 8);
}

TEST_F(NodeTest, AFailedLinkLeavesBothEndsAsTheyWere) {
  // Blocks: b's grown list, the link, its child list, its text tag.
  for (int failing = 1; failing <= 4; failing++) {
    SCOPED_TRACE(failing);
    NPnode* a = pinRoot();
    NPnode* b = pinRoot();
    for (int i = 0; i < 4; i++) pin(b);  // b's list is full, so the link needs a growth
    int total = data_->map.nodeTotal;
    failCallocAt(failing);
    EXPECT_EQ(npNodeNewLink(a, b, data_), nullptr);
    gNodeCalloc = calloc;
    EXPECT_EQ(a->childCount, 0);
    // When a later block fails, b's list has already been grown. Only the counts are compared,
    // because a larger capacity does no harm while the link itself is not listed.
    EXPECT_EQ(b->childCount, 4);
    EXPECT_EQ(data_->map.nodeTotal, total);
  }
}

TEST(NodeTables, AFailedTableEndsTheProgram) {
  struct Case {
    int failing;
    const char* message;
  } cases[] = {{1, "err 4273 - malloc failed to allocate root node array"},
               {2, "err 4276 - malloc failed to allocate nodeID array"},
               {3, "err 4277 - malloc failed to allocate parentID array"},
               {4, "err 4278 - malloc failed to allocate sortID array"},
               {5, "err 4279 - malloc failed to allocate nodeID array"}};
  // Each ends the program with status 1 after its message on standard output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Text still in the buffer would be copied by fork and could then be printed by both
    // processes.
    fflush(stdout);
    testing::internal::CaptureStdout();
    // A failed table ends its process, so the call runs in a child and the test reads the exit
    // status. The child inherits the redirected standard output, which is how its message reaches
    // the capture.
    pid_t pid = fork();
    if (pid == 0) {
      NPmap* map = (NPmap*)calloc(1, sizeof(NPmap));
      // Set after the map's own calloc, so the count starts with the first table. The change stays
      // in the child's memory and the parent's hook is unaffected.
      failCallocAt(c.failing);
      npInitMapNodes(map);
      // Reached only if npInitMapNodes returns. Status 0 then fails the check for 1, and _exit
      // keeps the child from running the test program's own exit steps.
      _exit(0);
    }
    int status = 0;
    // Waiting first ensures that the child has finished printing before the capture is read.
    waitpid(pid, &status, 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
  }
}

}  // namespace

// A node given back its earlier values keeps the tree it has now: a child list that grew (and
// moved) since the copy stays whole and walkable.
TEST_F(NodeTest, RestoredValuesKeepTheTreeAsItIsNow) {
  NPnode* root = npNodeNew(kNodePin, nullptr, data_);
  ASSERT_NE(root, nullptr);
  NPnode* first = npNodeNew(kNodePin, root, data_);
  ASSERT_NE(first, nullptr);
  root->child_index = 0;
  root->scale = {2.0f, 3.0f, 4.0f};
  // A plain struct copy, so it also holds the address of the child list as it was. After the
  // growth below that address is out of date, and copying the whole struct back would bring it in
  // again.
  NPnode earlier = *root;

  for (int i = 0; i < 40; i++) ASSERT_NE(npNodeNew(kNodePin, root, data_), nullptr);
  ASSERT_GT(root->childCapacity, earlier.childCapacity) << "the list must have grown";
  root->scale = {9.0f, 9.0f, 9.0f};
  root->child_index = 30;
  // Records the tree fields just before the restore. The checks compare children, capacity, tag
  // and data with this copy, and scale and child_index with the earlier one.
  NPnode now = *root;

  npNodeRestoreValues(root, &earlier);
  EXPECT_EQ(root->scale.x, 2.0f);
  EXPECT_EQ(root->scale.z, 4.0f);
  EXPECT_EQ(root->children, now.children);
  EXPECT_EQ(root->childCapacity, now.childCapacity);
  EXPECT_EQ(root->childCount, 41);
  EXPECT_EQ(root->textTag, now.textTag);
  EXPECT_EQ(root->data, now.data);
  // Index 0 is taken back because it is below the present count of 41.
  EXPECT_EQ(root->child_index, 0);
  for (int i = 0; i < root->childCount; i++) EXPECT_EQ(root->children[i]->parent, root) << i;

  // a current child the list no longer holds is not taken back
  NPnode far = *root;
  // This copy matches the node except for an index far beyond its 41 children. The restore must
  // leave the 7 set on the next line, or the current child would point outside the list.
  far.child_index = 500;
  root->child_index = 7;
  npNodeRestoreValues(root, &far);
  EXPECT_EQ(root->child_index, 7);
  // more children can still be added
  EXPECT_NE(npNodeNew(kNodePin, root, data_), nullptr);
  EXPECT_EQ(root->childCount, 42);
}
