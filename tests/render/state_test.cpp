// The GL state a draw pass leaves: blending by alpha mode, normal rescaling, the cursor, reported
// GL errors; the text tag list's bounds; grid and torus details seen in the pixels.
#include <climits>

#include "render_fixture.h"

#include <GL/freeglut.h>
#include "render/links.h"
#include "render/nodes.h"

namespace {

// Draws into a live GL context and then reads back what was left: GL enables and factors, node
// fields, printed text and pixels. A test sets fields on data_, draws with drawFrame or calls one
// pass function itself, and checks the result before the next draw can overwrite it. Tests that
// call a pass directly first prepare what it works on, such as the modelview matrix or the link
// queue.
class DrawState : public RenderTest {
 protected:
  int countPixels(bool (*match)(const QaroPixel&)) {
    std::vector<QaroPixel> px = qaroReadPixels(0, 0, width_, height_);
    int n = 0;
    for (const QaroPixel& p : px)
      if (match(p)) n++;
    return n;
  }
};

TEST_F(DrawState, BlendingFollowsTheAlphaMode) {
  struct Case {
    int mode;
    bool blend;
    GLint src, dst;
  } cases[] = {{0, false, 0, 0},
               {1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
               {2, true, GL_SRC_ALPHA, GL_DST_COLOR},
               {3, true, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA},
               {9, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
               {-1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}};
  // Modes 9 and -1 lie outside 0 to 3 and must blend just as mode 1 does.
  for (const Case& c : cases) {
    data_->io.gl.alpha_mode = c.mode;
    drawFrame();
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << "mode " << c.mode;
    // With blending off the factors have no effect, so the zeros in the row for mode 0 are never
    // compared.
    if (!c.blend) continue;
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, c.src) << "mode " << c.mode;
    EXPECT_EQ(dst, c.dst) << "mode " << c.mode;
  }
  // Mode 1 blends in a normal frame, so finding GL_BLEND off after the next pass can only come
  // from pickPass.
  data_->io.gl.alpha_mode = 1;
  data_->io.gl.pickPass = 1;
  npGLDrawScene(data_);
  data_->io.gl.pickPass = 0;
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "a pick never blends";
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "nor lights";
}

TEST_F(DrawState, NormalRescalingModeOneSwitchesOffOnceThenOn) {
  data_->io.gl.normalizeMode = 1;
  drawFrame();
  EXPECT_EQ(data_->io.gl.normalizeMode, 2);
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  // The first frame moved the mode from 1 to 2, and it is mode 2 that switches GL_NORMALIZE on
  // here.
  drawFrame();
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  data_->io.gl.normalizeMode = 0;
  drawFrame();
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  data_->io.gl.shadeModel = 0;
  drawFrame();
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);
}

TEST_F(DrawState, PointerMotionUpdatesTheCursorForTheSelectTool) {
  NPmouse* mouse = &data_->io.mouse;
  mouse->tool = kNPtoolSelect;
  // cursorUpdate is a one-shot request: the draw acts on it and sets it back to 0.
  mouse->cursorUpdate = 1;
  drawFrame();
  EXPECT_EQ(mouse->cursorUpdate, 0);
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_CROSSHAIR);
  mouse->tool = kNPtoolCombo;
  drawFrame();  // no motion: the cursor stays
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_CROSSHAIR);
  mouse->cursorUpdate = 1;
  drawFrame();
  EXPECT_EQ(glutGet(GLUT_WINDOW_CURSOR), GLUT_CURSOR_INHERIT);
}

TEST_F(DrawState, AGLErrorIsReportedOncePerPass) {
  // 0x7FFF names no GL capability, so these calls raise GL_INVALID_ENUM, which is the 1280 in the
  // message.
  glEnable(0x7FFF);  // two errors waiting
  glDisable(0x7FFF);
  out_->clear();
  drawFrame();
  std::string text = out_->text();
  size_t at = text.find("err: 2388 - OpenGL error: 1280\n");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("err: 2388", at + 1), std::string::npos);
  out_->clear();
  drawFrame();
  EXPECT_EQ(out_->text().find("err: 2388"), std::string::npos) << "a clean pass reports nothing";
}

TEST_F(DrawState, TextTagListTakesVisiblePointsOnly) {
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  NPtags* tags = &data_->io.gl.overlay.tags;
  struct Case {
    float x, y, z;
    bool listed;
  } cases[] = {{10, 10, 0.5f, true},
               {(float)width_, (float)height_, 1.0f, true},  // the edges count
               {0, 0, 0, true},
               {-0.5f, 10, 0.5f, false},
               {10, (float)height_ + 0.5f, 0.5f, false},
               {10, 10, 1.01f, false},  // behind the camera
               {10, 10, -0.1f, false}};
  // The bounds are inclusive: x from 0 to width_, y from 0 to height_, depth from 0 to 1. The
  // count is cleared for each case, so it tells about that point alone.
  for (const Case& c : cases) {
    tags->textTagCount = 0;
    node->screen = NPfloatXYZ{c.x, c.y, c.z};
    npTagListAdd(node, data_);
    EXPECT_EQ(tags->textTagCount, c.listed ? 1 : 0) << c.x << "," << c.y << "," << c.z;
  }
  node->screen = NPfloatXYZ{5, 5, 0.5f};
  // Setting the count leaves room for one more entry, so the next add is taken and the one after
  // it must leave the count alone.
  tags->textTagCount = kNPtagListMax - 1;
  npTagListAdd(node, data_);
  EXPECT_EQ(tags->textTagCount, kNPtagListMax);
  npTagListAdd(node, data_);
  EXPECT_EQ(tags->textTagCount, kNPtagListMax) << "a full list refuses";
  tags->textTagCount = 0;
}

TEST_F(DrawState, TaggedNodesAreListedByThePass) {
  lookAt(0, -100, 50, 0, 0, 0);
  NPnode* shown = newRoot(kNodePin, 0, 0, 0);
  shown->tag_mode = 1;
  NPnode* behind = newRoot(kNodePin, 0, -150, 0);  // behind the camera
  behind->tag_mode = 1;
  NPnode* untagged = newRoot(kNodePin, 10, 0, 0);
  untagged->tag_mode = 0;
  NPtags* tags = &data_->io.gl.overlay.tags;
  tags->textTagCount = 0;
  drawFrame();  // sets the camera's view
  tags->textTagCount = 0;
  glMatrixMode(GL_MODELVIEW);
  // npDrawNodes runs outside a full frame here, so the camera's matrix has to be loaded by hand,
  // or the nodes would be placed with whatever matrix was left.
  glLoadMatrixf(((NPcamera*)camera()->data)->modelView);
  npDrawNodes(data_);  // the scene pass alone, before the overlay empties the list
  ASSERT_EQ(tags->textTagCount, 1);
  EXPECT_EQ(tags->textTagList[0], shown);
  tags->textTagCount = 0;
}

TEST_F(DrawState, TheCurrentGridShowsAYellowOutlineOnEveryLayer) {
  lookAt(0, -60, 120, 0, 0, 0);
  NPnode* grid = data_->map.roots[2];
  grid->segments = NPintXYZ{4, 3, 2};
  grid->aux_a = NPfloatXYZ{10, 10, 10};
  auto yellow = [](const QaroPixel& p) { return p.r > 100 && p.g > 100 && p.b < 60; };
  auto blue = [](const QaroPixel& p) { return p.b > 60 && p.r < 40 && p.g < 40; };
  data_->map.currentNode = camera();
  drawFrame();
  EXPECT_EQ(countPixels(yellow), 0);
  int plain = countPixels(blue);
  EXPECT_GT(plain, 0);
  data_->map.currentNode = grid;
  drawFrame();
  EXPECT_GT(countPixels(yellow), 0);

  // no layers below zero: segments.z < 0 draws no lines
  data_->map.currentNode = camera();
  // The camera is the current node again, so no blue pixels means no lines at all, not lines that
  // turned yellow.
  grid->segments.z = -1;
  drawFrame();
  EXPECT_EQ(countPixels(blue), 0);
}

// Segment counts from a file are held to what a frame can draw: a grid of INT_MAX cells ends
// its frame, and one of 3000 draws its 1000 (the documented cap) and no more.
TEST_F(DrawState, GridSegmentCountsAreHeldWithinTheirCaps) {
  lookAt(0, -60, 120, 0, 0, 0);
  NPnode* grid = data_->map.roots[2];
  grid->texture_id = 0;
  data_->map.currentNode = camera();
  // Counts the primitives GL generates during one frame, where each grid line is one. Asking for
  // GL_QUERY_RESULT waits until the count is ready. The result is signed so that a difference from
  // base cannot wrap.
  auto lines = [&](NPintXYZ segments) {
    grid->segments = segments;
    GLuint query = 0, count = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    drawFrame();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return (long long)count;
  };
  long long base = lines(NPintXYZ{0, 0, -1});  // everything but the grid's lines
  // Four cells need 5 lines and three cells need 4, and z = 0 still draws one layer, giving 9.
  EXPECT_EQ(lines(NPintXYZ{4, 3, 0}) - base, 5 + 4);
  EXPECT_EQ(lines(NPintXYZ{3000, 2, 0}) - base, (kNPgridCellsMax + 1) + 3);
  // Two cells each way make 3 + 3 = 6 lines a layer, and layers are numbered from 0 to the cap,
  // hence the + 1.
  EXPECT_EQ(lines(NPintXYZ{2, 2, 5000}) - base, (kNPgridLayersMax + 1) * 6);
  // INT_MAX plus one would overflow an int, so the cap has to be applied before the one is added.
  EXPECT_EQ(lines(NPintXYZ{INT_MAX, INT_MAX, INT_MAX}) - base,
            (long long)(kNPgridLayersMax + 1) * 2 * (kNPgridCellsMax + 1));
  EXPECT_EQ(lines(NPintXYZ{INT_MIN, INT_MIN, INT_MIN}) - base, 0);
  EXPECT_EQ(grid->segments.x, INT_MIN) << "the node keeps its own value";
}

TEST_F(DrawState, TorusRatioSetsTheTubeThickness) {
  lookAt(0, -40, 60, 0, 0, 0);
  data_->map.roots[2]->hide = 1;
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  node->topo = kNPtopoDefault;
  node->geometry = kNPgeoTorus;
  node->scale = NPfloatXYZ{4, 4, 4};
  // pickAt leaves an image in which a pixel's colour gives a node id, so counting this node's id
  // measures the area it covers, whatever the lighting.
  auto countOf = [&](float ratio) {
    node->ratio = ratio;
    pickAt(0, 0);
    std::vector<QaroPixel> px = qaroReadPixels(0, 0, width_, height_);
    int n = 0;
    for (const QaroPixel& p : px)
      if (pixelID(p) == node->id) n++;
    return n;
  };
  int listTorus = countOf(0.1f);
  EXPECT_GT(listTorus, 0);
  EXPECT_EQ(countOf(0.0f), listTorus) << "0 draws the list's torus too";
  // If 0.1 covers 1000 pixels, 0.2 must cover more than 1500; asking for less than double leaves
  // room for perspective and pixel rounding.
  EXPECT_GT(countOf(0.2f), listTorus * 3 / 2) << "twice as thick";
}

TEST_F(DrawState, ALinkWithoutATargetIsReportedAndSkipped) {
  NPnode* a = newRoot(kNodePin, 0, 0, 0);
  NPnode* b = newRoot(kNodePin, 10, 0, 0);
  NPnode* link = npNodeNewLink(a, b, data_);
  ASSERT_NE(link, nullptr);
  NPnode* target = link->children[0];
  link->children[0] = nullptr;
  NPgl* gl = &data_->io.gl;
  gl->linkQue[0] = link;
  gl->linkQueCount = 1;
  out_->clear();
  npDrawLinks(data_);
  EXPECT_NE(out_->text().find("err 7422 - link parent missing"), std::string::npos);
  EXPECT_EQ(gl->linkQueCount, 0);
  link->children[0] = target;
}

TEST_F(DrawState, AHiddenScaledRootLeavesItsChildrenInTheUnscaledFrame) {
  lookAt(0, -100, 50, 0, 0, 0);
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  root->topo = kNPtopoDefault;
  root->scale = NPfloatXYZ{3, 3, 3};
  NPnode* child = npNodeNew(kNodePin, root, data_);
  child->topo = kNPtopoDefault;
  child->translate = NPfloatXYZ{1, 0, 0};
  drawFrame();
  // The child's offset of 1 goes through the root's scale of 3, so its world x is 3. Once the root
  // is hidden the scale is not applied and x is 1.
  EXPECT_NEAR(child->world.x, 3, 1e-3);
  root->hide = 1;
  drawFrame();
  EXPECT_NEAR(child->world.x, 1, 1e-3);
  EXPECT_NEAR(child->world.z, 1, 1e-3);
}

}  // namespace
