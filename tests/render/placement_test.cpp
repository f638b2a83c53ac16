// Where the scene pass puts a child under each parent topology: the world position it records
// against a point worked out by hand from the placement rules.
#include "render_fixture.h"

namespace {

struct PlacementCase {
  const char* name;
  int parentTopo;
  NPfloatXYZ parentScale;
  int childTopo;
  int childFacet;
  NPfloatXYZ childTranslate;
  NPfloatXYZ childScale;
  NPfloatXYZ expectedOffset;  // child's world minus the root's position
};

const float kH = 0.7071068f;

const PlacementCase kCases[] = {
    // free placement at level 1: (t.x * s.x, t.y * s.y, t.z), then lifted by 1 in the scaled frame
    {"default", kNPtopoDefault, {1, 1, 1}, kNPtopoDefault, 0, {2, 3, 4}, {2, 2, 2}, {4, 6, 6}},
    {"cone is placed as default", kNPtopoCone, {1, 1, 1}, kNPtopoDefault, 0, {2, 3, 4}, {2, 2, 2},
     {4, 6, 6}},
    {"unnamed 13 as default", 13, {1, 1, 1}, kNPtopoDefault, 0, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}},
    {"out of range topo as default", 99, {1, 1, 1}, kNPtopoDefault, 0, {1, 0, 0}, {1, 1, 1},
     {1, 0, 1}},
    // the parent's scale carries into the child's frame
    {"default, scaled parent", kNPtopoDefault, {3, 3, 3}, kNPtopoDefault, 0, {1, 0, 0}, {1, 1, 1},
     {3, 0, 3}},
    // grid: plain translation, lift 1 for a default child, none for a pin
    {"grid", kNPtopoGrid, {1, 1, 1}, kNPtopoDefault, 0, {3, 4, 5}, {1, 1, 1}, {3, 4, 6}},
    {"grid, pin child at its head", kNPtopoGrid, {1, 1, 1}, kNPtopoPin, 0, {3, 4, 5}, {1, 1, 1},
     {3, 4, 10}},
    {"grid, rod child at its top", kNPtopoGrid, {1, 1, 1}, kNPtopoRod, 0, {3, 4, 5}, {7, 7, 7},
     {3, 4, 15}},
    // pin: up the pin by t.x / 37.22 + 5, out by t.z / 120; a pin child at half size
    {"pin", kNPtopoPin, {1, 1, 1}, kNPtopoPin, 0, {37.22f, 0, 120}, {1, 1, 1}, {0.5f, 0, 8.5f}},
    {"pin, default child", kNPtopoPin, {1, 1, 1}, kNPtopoDefault, 0, {0, 0, 0}, {1, 1, 1},
     {0, 0, 5}},
    // sphere: longitude t.x, latitude t.y, on the unit sphere plus t.z / 229.18312, quarter size
    {"sphere north pole", kNPtopoSphere, {1, 1, 1}, kNPtopoDefault, 0, {0, 90, 0}, {1, 1, 1},
     {0, 0, 1.25f}},
    {"sphere equator", kNPtopoSphere, {1, 1, 1}, kNPtopoDefault, 0, {0, 0, 0}, {1, 1, 1},
     {0, 1.25f, 0}},
    {"sphere equator, longitude 90", kNPtopoSphere, {1, 1, 1}, kNPtopoDefault, 0, {90, 0, 0},
     {1, 1, 1}, {-1.25f, 0, 0}},
    {"zsphere", kNPtopoZSphere, {1, 1, 1}, kNPtopoDefault, 0, {0, 90, 229.18312f}, {1, 1, 1},
     {0, 0, 1}},
    {"point", kNPtopoPoint, {1, 1, 1}, kNPtopoDefault, 0, {0, 90, 3}, {1, 1, 1}, {0, 0, 3}},
    // cylinder: angle t.x, height t.y / 90, radius 1 + t.z / 229.18312
    {"cylinder", kNPtopoCylinder, {1, 1, 1}, kNPtopoDefault, 0, {0, 90, 0}, {1, 1, 1},
     {0, 1.25f, 1}},
    {"zcylinder", kNPtopoZCylinder, {1, 1, 1}, kNPtopoDefault, 0, {0, 90, 0}, {1, 1, 1},
     {0, 0, 1}},
    // cube: a face, then t.x, t.y from -180 to 180 across the face's half edge, half size
    {"cube top face", kNPtopoCube, {1, 1, 1}, kNPtopoDefault, 5, {180, 0, 0}, {1, 1, 1},
     {kH, 0, kH + 0.5f}},
    {"cube bottom face", kNPtopoCube, {1, 1, 1}, kNPtopoDefault, 6, {180, 0, 0}, {1, 1, 1},
     {-kH, 0, -kH - 0.5f}},
    {"cube face 1", kNPtopoCube, {1, 1, 1}, kNPtopoDefault, 1, {0, 0, 0}, {1, 1, 1},
     {kH + 0.5f, 0, 0}},
    {"zcube: on the plane, not lifted", kNPtopoZCube, {1, 1, 1}, kNPtopoDefault, 5, {180, 0, 0},
     {1, 1, 1}, {kH, 0, 0}},
    // torus: around the ring of radius 1.5
    {"torus", kNPtopoTorus, {1, 1, 1}, kNPtopoDefault, 0, {0, 0, 0}, {1, 1, 1}, {0, 1.9f, 0}},
    {"torus, torus child", kNPtopoTorus, {1, 1, 1}, kNPtopoTorus, 0, {90, 0, 0}, {1, 1, 1},
     {-1.5f, 0, 0}},
    {"ztorus", kNPtopoZTorus, {1, 1, 1}, kNPtopoDefault, 0, {0, 0, 0}, {1, 1, 1}, {0, 1.5f, 0}},
};

class Placement : public RenderTest {};

TEST_F(Placement, ChildWorldPositionUnderEachParentTopology) {
  lookAt(0, -120, 60, 0, 0, 0);
  const NPfloatXYZ rootAt = {10, 20, 0};
  for (const PlacementCase& c : kCases) {
    SCOPED_TRACE(c.name);
    NPnode* root = newRoot(kNodePin, rootAt.x, rootAt.y, rootAt.z);
    ASSERT_NE(root, nullptr);
    root->topo = c.parentTopo;
    root->scale = c.parentScale;
    root->geometry = kNPgeoSphere;
    NPnode* child = npNodeNew(kNodePin, root, data_);
    ASSERT_NE(child, nullptr);
    child->topo = c.childTopo;
    child->facet = c.childFacet;
    child->translate = c.childTranslate;
    child->scale = c.childScale;
    child->rotate = NPfloatXYZ{0, 0, 0};

    drawFrame();
    EXPECT_NEAR(child->world.x - rootAt.x, c.expectedOffset.x, 1e-3);
    EXPECT_NEAR(child->world.y - rootAt.y, c.expectedOffset.y, 1e-3);
    EXPECT_NEAR(child->world.z - rootAt.z, c.expectedOffset.z, 1e-3);
    root->hide = 1;  // out of the next case's way
    child->hide = 1;
  }
}

TEST_F(Placement, RodParentLiftsByItsLength) {
  lookAt(0, -120, 60, 0, 0, 0);
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  root->topo = kNPtopoRod;
  root->scale = NPfloatXYZ{1, 1, 2};
  NPnode* child = npNodeNew(kNodePin, root, data_);
  child->topo = kNPtopoDefault;
  child->translate = NPfloatXYZ{37.22f, 0, 0};
  child->scale = NPfloatXYZ{1, 1, 1};
  drawFrame();
  // (2 * 37.22 / 37.22 + 10) * 2: the rod's own scale is not in the child's frame
  EXPECT_NEAR(child->world.x, 0, 1e-3);
  EXPECT_NEAR(child->world.y, 0, 1e-3);
  EXPECT_NEAR(child->world.z, 24, 1e-3);
  // a rod root's world point is the top of the unscaled rod
  EXPECT_NEAR(root->world.z, 10, 1e-3);
}

TEST_F(Placement, CubeChildWithoutFacetTakesOneFromItsId) {
  lookAt(0, -120, 60, 0, 0, 0);
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  root->topo = kNPtopoCube;
  NPnode* child = npNodeNew(kNodePin, root, data_);
  child->topo = kNPtopoDefault;
  child->facet = 0;
  child->translate = NPfloatXYZ{0, 0, 0};
  drawFrame();
  EXPECT_EQ(child->facet, child->id % 6 + 1);
  drawFrame();
  EXPECT_EQ(child->facet, child->id % 6 + 1) << "kept once given";
}

TEST_F(Placement, GrandchildOfADefaultChildGoesOnTheRing) {
  lookAt(0, -120, 60, 0, 0, 0);
  NPnode* root = newRoot(kNodePin, 5, 5, 0);
  root->topo = kNPtopoDefault;
  NPnode* child = npNodeNew(kNodePin, root, data_);
  child->topo = kNPtopoDefault;
  child->translate = NPfloatXYZ{0, 0, 0};
  NPnode* grandchild = npNodeNew(kNodePin, child, data_);
  grandchild->topo = kNPtopoDefault;
  grandchild->translate = NPfloatXYZ{0, 0, 0};
  ASSERT_EQ(grandchild->branch_level, 2);
  drawFrame();
  EXPECT_NEAR(child->world.x, 5, 1e-3);
  EXPECT_NEAR(child->world.z, 1, 1e-3);  // lifted by 1
  // the ring as under a torus: 1.5 out, then the parent's ratio (0.1) and the lift
  EXPECT_NEAR(grandchild->world.x, 5, 1e-3);
  EXPECT_NEAR(grandchild->world.y, 5 + 1.9f, 1e-3);
  EXPECT_NEAR(grandchild->world.z, 1, 1e-3);
}

TEST_F(Placement, RootPositionsHeadingAndGridScale) {
  lookAt(0, -120, 60, 0, 0, 0);
  data_->map.roots[2]->scale = NPfloatXYZ{2, 2, 1};

  NPnode* plain = newRoot(kNodePin, 10, 20, 3);
  plain->topo = kNPtopoDefault;
  NPnode* pin = newRoot(kNodePin, -10, 5, 0);
  pin->topo = kNPtopoPin;
  pin->scale = NPfloatXYZ{2, 2, 2};
  NPnode* turned = newRoot(kNodePin, 0, 0, 0);
  turned->topo = kNPtopoDefault;
  turned->rotate = NPfloatXYZ{0, 90, 0};  // heading 90: x turns to -y
  NPnode* child = npNodeNew(kNodePin, turned, data_);
  child->topo = kNPtopoDefault;
  child->translate = NPfloatXYZ{2, 0, 0};
  drawFrame();

  EXPECT_NEAR(plain->world.x, 20, 1e-3);
  EXPECT_NEAR(plain->world.y, 40, 1e-3);
  EXPECT_NEAR(plain->world.z, 3, 1e-3);
  // a pin root's world point is its head: (0, 0, 5) of its scaled frame
  EXPECT_NEAR(pin->world.x, -20, 1e-3);
  EXPECT_NEAR(pin->world.y, 10, 1e-3);
  EXPECT_NEAR(pin->world.z, 10, 1e-3);
  EXPECT_NEAR(child->world.x, 0, 1e-3);
  EXPECT_NEAR(child->world.y, -2, 1e-3);
  EXPECT_NEAR(child->world.z, 1, 1e-3);
}

}  // namespace
