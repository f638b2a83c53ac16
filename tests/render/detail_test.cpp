// The fast scene pass against the full-detail one: the same picture within a small difference,
// the same picks, the same screen and world positions and text tags; each detail level where
// the shape's size on screen puts it; the coarse shapes shaped and lit like the full ones.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "render/batch.h"
#include "render/geometry.h"
#include "render/nodes.h"
#include "render/xform.h"

namespace {

class Detail : public RenderTest {
 protected:
  void TearDown() override {
    npSetFullDetail(0);
    RenderTest::TearDown();
  }

  void quietGrid() {
    data_->map.roots[2]->hide = 1;  // no grid lines or texture in the pictures
    data_->map.roots[2]->texture_id = 0;
  }

  std::vector<unsigned char> picture(bool full) {
    npSetFullDetail(full ? 1 : 0);
    drawFrame();
    npSetFullDetail(0);
    std::vector<unsigned char> rgb;
    for (const QaroPixel& p : qaroReadPixels(0, 0, width_, height_))
      rgb.insert(rgb.end(), {p.r, p.g, p.b});
    return rgb;
  }

  // Mean of |a - b| over every channel of every pixel, as a fraction of full scale.
  static double difference(const std::vector<unsigned char>& a,
                           const std::vector<unsigned char>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (255.0 * (double)a.size());
  }

  // Pixels that are not the black background.
  static int covered(const std::vector<unsigned char>& rgb) {
    int n = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
      if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 0) n++;
    return n;
  }

  // Sum of the colour over the covered pixels, for how bright a shape is lit.
  static double light(const std::vector<unsigned char>& rgb) {
    double sum = 0;
    for (unsigned char c : rgb) sum += c;
    return sum;
  }

  // Ids under the given window points in one pick render.
  std::vector<int> pickIds(const std::vector<std::pair<int, int>>& points, bool full) {
    npSetFullDetail(full ? 1 : 0);
    data_->io.gl.pickPass = 1;
    npGLDrawScene(data_);
    data_->io.gl.pickPass = 0;
    npSetFullDetail(0);
    glFinish();
    std::vector<int> ids;
    for (auto& p : points) ids.push_back(pixelID(qaroReadPixel(p.first, p.second)));
    return ids;
  }
};

// A scene of 10,000 pins: 100 trees of a pin, nine tori on it and ten tori on each of those.
class TenThousand : public Detail {
 protected:
  TenThousand() {
    width_ = 960;
    height_ = 540;
  }
  std::vector<NPnode*> roots_;
  std::vector<NPnode*> all_;

  void build() {
    quietGrid();
    int colour = 0;
    for (int k = 0; k < 100; k++) {
      NPnode* root = newRoot(kNodePin, (k % 10 - 4.5f) * 8.0f, (k / 10 - 4.5f) * 8.0f, 0);
      ASSERT_NE(root, nullptr);
      roots_.push_back(root);
      all_.push_back(root);
      for (int c = 0; c < 9; c++) {
        NPnode* child = npNodeNew(kNodePin, root, data_);
        ASSERT_NE(child, nullptr);
        all_.push_back(child);
        for (int g = 0; g < 10; g++) all_.push_back(npNodeNew(kNodePin, child, data_));
      }
    }
    for (NPnode* n : all_) {
      int index = colour++ % 19 + 1;  // not the dark first entry
      npColorIndexToRGB(&n->color, &index);
    }
    ASSERT_EQ(all_.size(), 10000u);
  }
};

TEST_F(TenThousand, TheFastPassDrawsThePictureOfTheFullOneFromThreePlaces) {
  build();
  struct View {
    float eye[3], at[3];
  };
  const View views[] = {
      {{0, -160, 110}, {0, 0, 0}},    // the whole field, far off: most pins a few pixels
      {{-50, -60, 30}, {0, 0, 5}},    // across the field from a corner
      {{-12, -20, 14}, {-4, -4, 4}},  // close to a few trees
  };
  std::vector<std::pair<int, int>> points;
  std::vector<int> expected;
  for (const View& v : views) {
    SCOPED_TRACE(v.eye[1]);
    lookAt(v.eye[0], v.eye[1], v.eye[2], v.at[0], v.at[1], v.at[2]);
    std::vector<unsigned char> full = picture(true);
    std::vector<unsigned char> fast = picture(false);
    NPbatchCounts counts = npBatchLastCounts();
    EXPECT_GT(counts.shapes[kNPlodCoarse] + counts.shapes[kNPlodCoarsest] + counts.points, 500)
        << "the fast pass took the coarser ways";
    EXPECT_GT(covered(full), width_ * height_ / 20);
    double d = difference(full, fast);
    EXPECT_LT(d, 0.02) << "mean pixel difference";
    RecordProperty("difference", std::to_string(d));

    // the pins that a full-detail pick finds at their own screen position
    if (&v == &views[0]) continue;  // far off, a pin is a pixel or two
    std::vector<std::pair<int, int>> candidates;
    std::vector<NPnode*> nodes;
    for (size_t i = 0; i < all_.size(); i += 23) {
      NPnode* n = all_[i];
      int x = (int)std::lround(n->screen.x), y = (int)std::lround(n->screen.y);
      if (x < 0 || y < 0 || x >= width_ || y >= height_ || n->screen.z < 0 || n->screen.z > 1)
        continue;
      candidates.push_back({x, y});
      nodes.push_back(n);
    }
    std::vector<int> ids = pickIds(candidates, true);
    std::vector<std::pair<int, int>> mine;
    for (size_t i = 0; i < ids.size() && mine.size() < 5; i++)
      if (ids[i] == nodes[i]->id) {
        mine.push_back(candidates[i]);
        expected.push_back(ids[i]);
      }
    ASSERT_EQ(mine.size(), 5u) << "five pins found where they stand";
    std::vector<int> fastIds = pickIds(mine, false);
    std::vector<int> fullIds = pickIds(mine, true);
    EXPECT_EQ(fastIds, fullIds);
    points.insert(points.end(), mine.begin(), mine.end());
  }
  EXPECT_EQ(points.size(), 10u);
}

// Culling and the coarse levels never change where a node is: every screen and world position
// and the text tag list come out of the fast pass as they do at full detail, for nodes in view,
// beside it and behind the camera, for links too.
TEST_F(TenThousand, PositionsAndTextTagsAreTheSameEitherWay) {
  build();
  for (size_t i = 0; i < all_.size(); i += 7) all_[i]->tag_mode = 1;
  NPnode* link = npNodeNewLink(roots_[3], roots_[77], data_);
  ASSERT_NE(link, nullptr);
  link->tag_mode = 1;
  all_.push_back(link);
  lookAt(-20, -25, 12, 0, 0, 0);  // inside the field: trees on every side, some behind

  struct Seen {
    NPfloatXYZ screen, world;
  };
  auto record = [&] {
    std::vector<Seen> seen;
    for (NPnode* n : all_) seen.push_back({n->screen, n->world});
    return seen;
  };
  auto tags = [&] {
    NPtags* t = &data_->io.gl.overlay.tags;
    return std::vector<NPnode*>(t->textTagList, t->textTagList + t->textTagCount);
  };
  // the overlay draws and empties the tag list: run the scene pass alone, in the camera's view
  drawFrame();
  auto scenePass = [&] {
    data_->io.gl.overlay.tags.textTagCount = 0;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(((NPcamera*)camera()->data)->modelView);
    npDrawNodes(data_);
    glFinish();
  };
  npSetFullDetail(1);
  scenePass();
  std::vector<Seen> full = record();
  std::vector<NPnode*> fullTags = tags();
  npSetFullDetail(0);
  for (NPnode* n : all_) n->screen = n->world = NPfloatXYZ{-7, -7, -7};
  scenePass();
  std::vector<Seen> fast = record();
  std::vector<NPnode*> fastTags = tags();

  int behind = 0, outside = 0;
  for (size_t i = 0; i < all_.size(); i++) {
    ASSERT_EQ(fast[i].screen.x, full[i].screen.x) << i;
    ASSERT_EQ(fast[i].screen.y, full[i].screen.y) << i;
    ASSERT_EQ(fast[i].screen.z, full[i].screen.z) << i;
    ASSERT_EQ(fast[i].world.x, full[i].world.x) << i;
    ASSERT_EQ(fast[i].world.y, full[i].world.y) << i;
    ASSERT_EQ(fast[i].world.z, full[i].world.z) << i;
    if (full[i].screen.z > 1) behind++;
    if (full[i].screen.x < 0 || full[i].screen.x > width_) outside++;
  }
  EXPECT_GT(behind, 100) << "some trees stand behind the camera";
  EXPECT_GT(outside, 100) << "some beside the view";
  EXPECT_GT(fullTags.size(), 100u);
  EXPECT_EQ(fastTags, fullTags);
  NPbatchCounts counts = npBatchLastCounts();
  EXPECT_GT(counts.shapes[kNPlodCoarse] + counts.shapes[kNPlodCoarsest], 100);
}

// One torus moved away from the camera goes from its own list to the coarser ones, then to a
// point; behind the camera it is not drawn at all. The pick render follows the same levels and
// still finds it.
TEST_F(Detail, ATorusTakesTheLevelItsSizeOnScreenAsks) {
  quietGrid();
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  root->hide = 1;
  root->topo = kNPtopoGrid;
  NPnode* torus = npNodeNew(kNodePin, root, data_);
  torus->topo = kNPtopoTorus;
  torus->geometry = kNPgeoTorus;
  torus->tag_offset = NPfloatXYZ{0, 0, 0};
  torus->rotate = NPfloatXYZ{90, 0, 0};  // facing the camera: a ring
  torus->color = NPubyteRGBA{255, 200, 0, 255};
  data_->map.currentPin = nullptr;

  struct Case {
    float distance;
    int level;  // -1 nothing drawn
  };
  // 380 pixels across a unit at distance 1 in this window; the torus's radius is 1.65
  const Case cases[] = {{8, kNPlodFull},     {30, kNPlodCoarse}, {150, kNPlodCoarsest},
                        {1500, kNPlodPoint}, {-30, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    lookAt(0, -std::fabs(c.distance), 0, 0, c.distance > 0 ? 0 : -2 * std::fabs(c.distance), 0);
    drawFrame();
    NPbatchCounts counts = npBatchLastCounts();
    for (int level = kNPlodFull; level <= kNPlodCoarsest; level++)
      EXPECT_EQ(counts.shapes[level], c.level == level ? 1 : 0) << level;
    EXPECT_EQ(counts.points, c.level == kNPlodPoint ? 1 : 0);
    std::vector<QaroPixel> px = qaroReadPixels(0, 0, width_, height_);
    int lit = 0;
    for (const QaroPixel& p : px)
      if (p.r > 0) lit++;
    if (c.level < 0) {
      EXPECT_EQ(lit, 0);
      EXPECT_GT(torus->screen.z, 1.0f) << "its screen position is still made";
      continue;
    }
    EXPECT_GT(lit, 0);
    // the ring's centre pixel is empty unless it is a point
    if (c.level != kNPlodPoint) {
      QaroPixel centre = qaroReadPixel(width_ / 2, height_ / 2);
      EXPECT_EQ(centre.r, 0) << "a ring, not a disc";
    }
    int x = (int)std::lround(torus->screen.x), y = (int)std::lround(torus->screen.y);
    if (c.level == kNPlodPoint) {
      EXPECT_EQ(pickAt(x, y), torus->id);
    } else {
      EXPECT_EQ(pickAt(x + (int)(1.5f * 380 / c.distance), y), torus->id) << "on the ring";
    }
  }
}

// Each batched shape covers about what the shape of its own list does and is lit from the same
// side, at every level and in a mirrored frame (where its facing and normals turn over).
TEST_F(Detail, BatchedShapesAreShapedAndLitLikeTheLists) {
  quietGrid();
  const int geometries[] = {kNPgeoCube,       kNPgeoSphere, kNPgeoCone,    kNPgeoTorus,
                            kNPgeoOctahedron, kNPgeoPin,    kNPgeoCylinder};
  struct Size {
    float pixels;  // the radius on screen that asks for the level
    int level;
  };
  const Size sizes[] = {{80, kNPlodFull}, {25, kNPlodCoarse}, {8, kNPlodCoarsest}};
  for (int g : geometries) {
    float centre[3], radius = 0;
    ASSERT_TRUE(npGeoBound(g, 0.1f, centre, &radius));
    for (float mirror : {1.0f, -1.0f}) {
      for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(g) + " mirror " + std::to_string(mirror) + " level " +
                     std::to_string(size.level));
        NPnode* node = newRoot(kNodePin, 0, 0, 0);
        node->topo = kNPtopoDefault;
        node->geometry = g;
        node->scale = NPfloatXYZ{mirror, 1, 1};
        node->rotate = NPfloatXYZ{30, 20, 10};
        node->color = NPubyteRGBA{200, 180, 160, 255};
        // 380 pixels across a unit at distance 1 in this window
        float d = radius * 380.0f / size.pixels + radius;
        lookAt(0, -d * 0.96f, d * 0.29f, 0, 0, 0);
        std::vector<unsigned char> full = picture(true);
        std::vector<unsigned char> fast = picture(false);
        NPbatchCounts counts = npBatchLastCounts();
        EXPECT_EQ(counts.shapes[size.level], 1) << "batched at its level";
        int a = covered(full), b = covered(fast);
        ASSERT_GT(a, 20);
        EXPECT_NEAR(b, a, a * 0.15) << "area";
        EXPECT_NEAR(light(fast), light(full), light(full) * 0.15) << "light";
        npNodeDelete(node, data_);
      }
    }
  }
}

// Where blending depends on what is drawn before (alpha mode 2), nothing is batched: the coarse
// levels are drawn from their display lists in the order the nodes are met.
TEST_F(TenThousand, BlendingThatNeedsTheOrderKeepsItWithCoarseLists) {
  build();
  data_->io.gl.alpha_mode = 2;
  lookAt(-50, -60, 30, 0, 0, 5);
  std::vector<unsigned char> full = picture(true);
  std::vector<unsigned char> fast = picture(false);
  NPbatchCounts counts = npBatchLastCounts();
  EXPECT_EQ(counts.shapes[kNPlodCoarse] + counts.shapes[kNPlodCoarsest] + counts.points, 0);
  EXPECT_LT(difference(full, fast), 0.03);
  EXPECT_GT(covered(fast), width_ * height_ / 20);
}

// The matrices made on the CPU are the ones GL makes from the same steps.
TEST_F(Detail, CpuFramesMatchGLs) {
  srand(7);
  auto r = [](float lo, float hi) { return lo + (hi - lo) * (float)rand() / (float)RAND_MAX; };
  for (int round = 0; round < 50; round++) {
    NPmat m;
    npMatIdentity(m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (int step = 0; step < 8; step++) {
      int kind = rand() % 6;
      float a = r(-400, 400), x = r(-3, 3), y = r(-3, 3), z = r(-3, 3);
      switch (kind) {
        case 0: npMatTranslate(m, x, y, z); glTranslatef(x, y, z); break;
        case 1: npMatScale(m, x, y, z); glScalef(x, y, z); break;
        case 2: {
          float axis = z < 0 ? -1.0f : 1.0f;  // the placement rules' axes take a shortcut
          npMatRotate(m, a, 0, 0, axis);
          glRotatef(a, 0, 0, axis);
          break;
        }
        case 3: {
          float axis = x < 0 ? -1.0f : 1.0f;
          npMatRotate(m, a, axis, 0, 0);
          glRotatef(a, axis, 0, 0);
          break;
        }
        case 4: {
          float axis = y < 0 ? -1.0f : 1.0f;
          npMatRotate(m, a, 0, axis, 0);
          glRotatef(a, 0, axis, 0);
          break;
        }
        default: npMatRotate(m, a, x, y, z); glRotatef(a, x, y, z); break;
      }
    }
    float gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    for (int i = 0; i < 16; i++)
      ASSERT_NEAR(m.m[i], gl[i], 1e-4f * (1.0f + std::fabs(gl[i]))) << round << " [" << i << "]";
  }
}

}  // namespace
