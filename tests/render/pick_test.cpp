// Pick renders: every node, link, grid and selection mark drawn in its id colour, the background
// id 0 whatever the background mode, and nothing of it ever reaching the screen.
#include <thread>
#include <vector>

#include "render_fixture.h"
#include "render/nodes.h"

namespace {

// Checks pick renders by reading ids back out of pixels. A test places nodes, aims the camera, and
// calls pickAt, which draws one pick pass and decodes the pixel it is asked for; pickAtScreen
// instead takes its pixel from the screen position that an earlier pass stored in the node, so a
// frame has to be drawn first. countPixelsOf searches the buffer as it stands, so it means
// something only straight after a pick. An expected 0 stands for background, or for something that
// must not be pickable.
class Pick : public RenderTest {
 protected:
  // Scans the whole window of the last pick for a pixel of the id.
  int countPixelsOf(int id) {
    std::vector<QaroPixel> px = qaroReadPixels(0, 0, width_, height_);
    int n = 0;
    for (const QaroPixel& p : px)
      if (pixelID(p) == id) n++;
    return n;
  }
};

TEST_F(Pick, EachOfTheTwentyGeometriesPicksAtTheViewCentre) {
  lookAt(0, -100, 0, 0, 0, 0);
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  node->topo = kNPtopoDefault;  // a pin shape is then lowered by 1, so its cone crosses the centre
  node->scale = NPfloatXYZ{10, 10, 10};
  // The same node is redrawn with each geometry number, so position, size and id stay fixed and a
  // miss can only come from the shape.
  for (int g = 0; g < kNPgeoCount; g++) {
    node->geometry = g;
    EXPECT_EQ(pickAt(width_ / 2, height_ / 2), node->id) << "geometry " << g;
  }
}

TEST_F(Pick, GeometryNumbersOutsideTheListsDrawNothing) {
  lookAt(0, -100, 0, 0, 0, 0);
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  node->topo = kNPtopoDefault;
  node->scale = NPfloatXYZ{10, 10, 10};
  // Both sides of the valid range are tried, up to the largest int, so an index used without a
  // range check would show up as a wrong id or a GL error.
  for (int g : {-1, -1000, 20, 21, 49, 50, 51, 100000, 2147483647}) {
    node->geometry = g;
    EXPECT_EQ(pickAt(width_ / 2, height_ / 2), 0) << "geometry " << g;
    // glGetError also clears the error it returns, so asking after the pick and again after the
    // normal frame tells which of the two raised it.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "geometry " << g;
    drawFrame();  // and a normal frame as well
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "geometry " << g;
  }
}

TEST_F(Pick, ChildrenUnderEveryTopologyPickAtTheirScreenPosition) {
  lookAt(0, -170, 170, 0, 0, 0);
  const int topos[] = {kNPtopoDefault, kNPtopoCube,   kNPtopoSphere,  kNPtopoTorus,
                       kNPtopoCylinder, kNPtopoPin,   kNPtopoRod,     kNPtopoPoint,
                       kNPtopoGrid,     kNPtopoZCube, kNPtopoZSphere, kNPtopoZTorus,
                       kNPtopoZCylinder, kNPtopoCone};
  std::vector<NPnode*> children;
  int i = 0;
  for (int topo : topos) {
    // Lays the parents out in rows of five, 30 apart, so that they do not cover each other. For i
    // = 7, i % 5 is 2 and the integer division i / 5 is 1, giving x = 0, y = 0.
    float x = -60.0f + 30.0f * (i % 5), y = -30.0f + 30.0f * (i / 5);
    i++;
    NPnode* root = newRoot(kNodePin, x, y, 0);
    root->topo = topo;
    root->geometry = kNPgeoCount;  // an empty list: the root shows only its children
    NPnode* child = npNodeNew(kNodePin, root, data_);
    child->topo = kNPtopoDefault;
    child->geometry = kNPgeoSphere;
    child->translate = NPfloatXYZ{2, 3, 0};
    child->scale = NPfloatXYZ{8, 8, 8};
    child->tag_offset = NPfloatXYZ{0, 0, 0};
    children.push_back(child);
  }
  // Fills in each child's screen position, which pickAtScreen reads before its own pick is drawn.
  drawFrame();
  for (NPnode* child : children)
    EXPECT_EQ(pickAtScreen(child), child->id) << "under topo " << child->parent->topo;
}

TEST_F(Pick, RootsAndTheEmptyBackgroundInEveryBackgroundMode) {
  lookAt(0, -120, 80, 0, 0, 0);
  NPnode* a = newRoot(kNodePin, -20, 0, 0);
  a->topo = kNPtopoDefault;
  a->geometry = kNPgeoCube;
  a->scale = NPfloatXYZ{4, 4, 4};
  NPnode* b = newRoot(kNodePin, 20, 0, 0);
  b->topo = kNPtopoDefault;
  b->geometry = kNPgeoSphere;
  b->scale = NPfloatXYZ{4, 4, 4};

  struct Mode {
    int mode;
    float rgba[4];
  } modes[] = {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 0}}, {2, {0, 0, 0, 0}}, {1, {0.2f, 0.9f, 0.4f, 1}}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    data_->io.backgroundMode = m.mode;
    for (int k = 0; k < 4; k++) data_->io.background_rgba[k] = m.rgba[k];
    drawFrame();  // a normal frame first leaves its colours in the buffer
    EXPECT_EQ(pickAtScreen(a), a->id);
    EXPECT_EQ(pickAtScreen(b), b->id);
    EXPECT_EQ(pickAt(width_ / 2, height_ - 3), 0) << "sky";
    // The camera aims at the origin and the nodes stand 20 to either side of it, so the window's
    // centre falls in the gap.
    EXPECT_EQ(pickAt(width_ / 2, height_ / 2), 0) << "between the two";
  }
}

TEST_F(Pick, AccumulatingBackgroundStillPicksTheNearestNode) {
  lookAt(0, -100, 0, 0, 0, 0);
  NPnode* front = newRoot(kNodePin, 0, -20, 0);
  front->topo = kNPtopoDefault;
  front->geometry = kNPgeoSphere;
  front->scale = NPfloatXYZ{3, 3, 3};
  // From the camera at y = -100 this cube is 120 away and the sphere 80. It is also the larger on
  // screen, so if draw order decided instead of depth, the centre would give the cube's id.
  NPnode* back = newRoot(kNodePin, 0, 20, 0);  // drawn later, behind the first
  back->topo = kNPtopoDefault;
  back->geometry = kNPgeoCube;
  back->scale = NPfloatXYZ{10, 10, 10};
  data_->io.backgroundMode = 2;
  drawFrame();
  EXPECT_EQ(pickAt(width_ / 2, height_ / 2), front->id);
}

TEST_F(Pick, APickNeverReachesTheFrontBuffer) {
  lookAt(0, -100, 0, 0, 0, 0);
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  node->topo = kNPtopoDefault;
  node->geometry = kNPgeoCube;
  node->scale = NPfloatXYZ{10, 10, 10};

  // Paints the visible buffer a known colour. The draw buffer is still the front one when pickAt
  // runs, so the pass has to choose its own target or the cube's id colour would land on the pixel
  // compared below.
  glDrawBuffer(GL_FRONT);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  glReadBuffer(GL_FRONT);
  QaroPixel before{0, 0, 0, 0};
  // The reference is read back rather than computed from the clear colour, so rounding in the
  // buffer's format cannot make the comparison fail.
  glReadPixels(width_ / 2, height_ / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &before);

  ASSERT_EQ(pickAt(width_ / 2, height_ / 2), node->id);
  // Selected again because the pick's own drawing and readback come in between and may have
  // changed the read buffer.
  glReadBuffer(GL_FRONT);
  QaroPixel after{0, 0, 0, 0};
  glReadPixels(width_ / 2, height_ / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &after);
  EXPECT_EQ(after, before);
  glReadBuffer(GL_BACK);
}

TEST_F(Pick, GridsPickOnlyInGridMode) {
  lookAt(0, -100, 100, 0, 0, 0);
  NPnode* grid = data_->map.roots[2];
  grid->segments = NPintXYZ{4, 3, 0};
  grid->aux_a = NPfloatXYZ{10, 10, 0};
  grid->texture_id = 0;  // the pick fills the area anyway
  drawFrame();

  data_->io.mouse.pick_mode = kNPmodePin;
  EXPECT_EQ(pickAt(width_ / 2, height_ / 2), 0) << "clicks pass through grids";
  data_->io.mouse.pick_mode = kNPmodeCamera;
  EXPECT_EQ(pickAt(width_ / 2, height_ / 2), 0);

  data_->io.mouse.pick_mode = kNPmodeGrid;
  EXPECT_EQ(pickAt(width_ / 2, height_ / 2), grid->id);
  // 40 x 30 centred on the grid's position: the area's edges project inside, a point past them
  // picks nothing
  float inside[3], outside[3];
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const NPfloatXYZ& e = camera()->translate;
  const NPfloatXYZS& d = camera()->rotate_vec;
  // Sets the camera's view again before the two points are projected. The 1e-10 keeps the
  // direction from being exactly parallel to the up axis, where gluLookAt has no sideways vector;
  // it makes no visible difference in this sloping view.
  gluLookAt(e.x, e.y, e.z, e.x + d.x, e.y + d.y + 1e-10, e.z + d.z, 0, 0, 1);
  // 4 segments of 10 reach 20 either way in x and 3 reach 15 in y, so (19, 14) lies just within
  // the corner and (22, 17) just past it.
  const float in[3] = {19, 14, 0}, out[3] = {22, 17, 0};
  npGetScreenCoords(in, inside);
  npGetScreenCoords(out, outside);
  EXPECT_EQ(pickAt((int)inside[0], (int)inside[1]), grid->id);
  EXPECT_EQ(pickAt((int)outside[0], (int)outside[1]), 0);
}

TEST_F(Pick, SelectionMarksPickTheirNode) {
  lookAt(0, -80, 40, 0, 0, 0);
  data_->io.mouse.pick_mode = kNPmodePin;
  NPnode* root = newRoot(kNodePin, -15, 0, 0);
  root->hide = 1;  // only the marks are drawn
  root->selected = 1;
  NPnode* pinRoot = newRoot(kNodePin, 15, 0, 0);
  pinRoot->hide = 1;
  // Must come before holder is created: the newest root is the last one only until another is
  // added.
  data_->map.pinRootIndex = data_->map.nodeRootCount - 1;
  NPnode* holder = newRoot(kNodePin, 0, 25, 0);
  holder->hide = 1;
  NPnode* child = npNodeNew(kNodePin, holder, data_);
  child->hide = 1;
  child->selected = 1;
  child->scale = NPfloatXYZ{4, 4, 4};

  // Only the render matters here; the id at the corner is ignored and the whole buffer is counted
  // instead.
  pickAt(0, 0);
  EXPECT_GT(countPixelsOf(root->id), 0) << "selected root's mark";
  EXPECT_GT(countPixelsOf(pinRoot->id), 0) << "current pin root's marks";
  EXPECT_GT(countPixelsOf(child->id), 0) << "selected child's ring";
  EXPECT_EQ(countPixelsOf(holder->id), 0) << "a hidden unselected node leaves nothing";

  data_->io.mouse.pick_mode = kNPmodeCamera;  // marks belong to the Pin pick mode
  pickAt(0, 0);
  EXPECT_EQ(countPixelsOf(root->id), 0);
  EXPECT_EQ(countPixelsOf(child->id), 0);
}

TEST_F(Pick, StrideTwoSkipsTheOddRoots) {
  lookAt(0, -150, 100, 0, 0, 0);
  std::vector<NPnode*> roots;
  for (int i = 0; i < 6; i++) {
    NPnode* r = newRoot(kNodePin, -50.0f + 20.0f * i, 0, 0);
    r->topo = kNPtopoDefault;
    r->geometry = kNPgeoSphere;
    r->scale = NPfloatXYZ{4, 4, 4};
    roots.push_back(r);
  }
  // Ties the loop index to the root index: the first new root is number 4, an even one, so an even
  // i below means a root that stride 2 visits.
  ASSERT_EQ(data_->map.roots[4], roots[0]);
  drawFrame();
  std::vector<NPfloatXYZ> where;
  // Positions are copied out because the next step overwrites them, and skipped roots will not get
  // theirs back.
  for (NPnode* r : roots) where.push_back(r->screen);

  // -7 marks a position as not written, so a root still holding it after a pick was not visited.
  for (NPnode* r : roots) r->screen = r->world = NPfloatXYZ{-7, -7, -7};
  data_->io.gl.subsample = 2;
  for (size_t i = 0; i < roots.size(); i++) {
    int id = pickAt((int)std::lround(where[i].x), (int)std::lround(where[i].y));
    bool drawn = (i % 2) == 0;  // roots 4, 6, 8
    EXPECT_EQ(id, drawn ? roots[i]->id : 0) << "root " << 4 + i;
    EXPECT_EQ(roots[i]->screen.x == -7.0f, !drawn) << "a skipped root keeps its old screen";
  }
}

TEST_F(Pick, StrideBelowOneIsOne) {
  lookAt(0, -150, 100, 0, 0, 0);
  NPnode* a = newRoot(kNodePin, -20, 0, 0);
  a->geometry = kNPgeoSphere;
  a->scale = NPfloatXYZ{4, 4, 4};
  NPnode* b = newRoot(kNodePin, 20, 0, 0);
  b->geometry = kNPgeoSphere;
  b->scale = NPfloatXYZ{4, 4, 4};
  // A step of 0 or less would never move the pass forward through the roots. The smallest int is
  // written as a subtraction because 2147483648 does not fit an int, and the list would then mix
  // types.
  for (int stride : {0, -1, -2147483647 - 1}) {
    data_->io.gl.subsample = stride;
    a->screen = b->screen = NPfloatXYZ{-7, -7, -7};
    drawFrame();  // returns: the pass advances
    EXPECT_NE(a->screen.x, -7.0f) << stride;
    EXPECT_NE(b->screen.x, -7.0f) << stride;
    EXPECT_EQ(pickAtScreen(b), b->id) << stride;
  }
}

TEST_F(Pick, LinksPickAtTheirMidpoint) {
  lookAt(0, -100, 60, 0, 0, 0);
  NPnode* a = newRoot(kNodePin, -25, 0, 0);
  a->topo = kNPtopoDefault;
  a->geometry = kNPgeoCount;  // nothing of the ends in the way
  NPnode* b = newRoot(kNodePin, 25, 0, 10);
  b->topo = kNPtopoDefault;
  b->geometry = kNPgeoCount;
  NPnode* link = npNodeNewLink(a, b, data_);
  ASSERT_NE(link, nullptr);
  link->ratio = 2.0f;
  link->tag_offset = NPfloatXYZ{0, 0, 0};
  drawFrame();
  // Halfway between (-25, 0, 0) and (25, 0, 10) is (0, 0, 5); the ends differ in height so that z
  // is tested too.
  EXPECT_NEAR(link->world.x, 0, 1e-3);
  EXPECT_NEAR(link->world.z, 5, 1e-3);
  EXPECT_EQ(pickAtScreen(link), link->id);
}

}  // namespace
