// Links: queued at their first meeting, drawn once after the second, never oriented when the two
// ends coincide; and the guards of the scene pass (deep and looping trees, hand-over between
// threads).
#include <cmath>
#include <thread>

#include "render_fixture.h"
#include "render/links.h"
#include "render/nodes.h"

namespace {

class Links : public RenderTest {
 protected:
  NPnode* a_ = nullptr;
  NPnode* b_ = nullptr;
  NPnode* link_ = nullptr;

  void makeLink(float ax, float bx) {
    lookAt(0, -100, 60, 0, 0, 0);
    data_->map.roots[2]->hide = 1;  // no grid lines in the counts
    data_->map.roots[2]->texture_id = 0;
    a_ = newRoot(kNodePin, ax, 0, 0);
    a_->topo = kNPtopoDefault;
    a_->geometry = kNPgeoCount;  // empty: the ends draw nothing
    b_ = newRoot(kNodePin, bx, 0, 0);
    b_->topo = kNPtopoDefault;
    b_->geometry = kNPgeoCount;
    link_ = npNodeNewLink(a_, b_, data_);
    ASSERT_NE(link_, nullptr);
    link_->geometry = kNPgeoCube;
    link_->ratio = 3.0f;
    data_->map.currentNode = camera();  // no current-node mark on the link
  }

  // Fragments that reach the buffer in one normal frame.
  GLuint samplesOfFrame() {
    GLuint query = 0, samples = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    drawFrame();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
  }
};

TEST_F(Links, ALinkBetweenTwoRootsIsDrawnOnce) {
  makeLink(-20, 20);
  // With depth testing a second draw over the first adds no fragments; without it (accumulating
  // background) every draw adds all of its own. The link is convex and culled, so one draw gives
  // the same count either way.
  data_->io.backgroundMode = 0;
  GLuint tested = samplesOfFrame();
  data_->io.backgroundMode = 2;
  GLuint untested = samplesOfFrame();
  ASSERT_GT(tested, 50u);
  EXPECT_EQ(untested, tested);

  link_->hide = 1;
  EXPECT_EQ(samplesOfFrame(), 0u) << "nothing else is drawn";
}

TEST_F(Links, TheQueuesAreEmptyAfterThePass) {
  makeLink(-20, 20);
  drawFrame();
  EXPECT_EQ(data_->io.gl.linkQueCount, 0);
  EXPECT_EQ(data_->io.gl.linkPreQueCount, 0);
  EXPECT_EQ(link_->linkQueued, 0);
}

TEST_F(Links, ALinkToASkippedRootIsNotDrawn) {
  makeLink(-20, 20);
  link_->world = NPfloatXYZ{-7, -7, -7};
  data_->io.gl.subsample = 2;  // root 5 (b) is skipped
  drawFrame();
  EXPECT_EQ(link_->world.x, -7.0f);
  EXPECT_EQ(data_->io.gl.linkPreQueCount, 0);
  EXPECT_EQ(link_->linkQueued, 0) << "the mark is cleared at the end of the pass";
}

TEST_F(Links, AHiddenEndHidesTheLink) {
  makeLink(-20, 20);
  b_->hide = 1;
  EXPECT_EQ(samplesOfFrame(), 0u);
}

TEST_F(Links, ZeroLengthLinkDrawsNoOrientedGeometryAndNoNaN) {
  makeLink(10, 10);
  link_->tag_mode = 1;
  data_->io.gl.overlay.displayFlags[0] = 0;  // the link's own shape, not its text tag box
  drawFrame();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  for (float v : {link_->world.x, link_->world.y, link_->world.z, link_->screen.x, link_->screen.y,
                  link_->screen.z})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(link_->world.x, 10, 1e-4);
  EXPECT_EQ(samplesOfFrame(), 0u);
  EXPECT_EQ(pickAtScreen(link_), 0);
}

TEST_F(Links, NearlyOppositeEndsKeepAFiniteFrame) {
  // an almost vertical link: the asin argument lands at or past 1 in float
  lookAt(0, -100, 60, 0, 0, 0);
  a_ = newRoot(kNodePin, 0, 0, 0);
  a_->topo = kNPtopoDefault;
  b_ = newRoot(kNodePin, 1e-7f, 0, 30);
  b_->topo = kNPtopoDefault;
  link_ = npNodeNewLink(a_, b_, data_);
  ASSERT_NE(link_, nullptr);
  drawFrame();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  EXPECT_TRUE(std::isfinite(link_->screen.x));
  EXPECT_TRUE(std::isfinite(link_->screen.y));
  EXPECT_NEAR(link_->world.z, 15, 1e-3);
}

class SceneGuards : public RenderTest {};

TEST_F(SceneGuards, TreesFarDeeperThanTheMatrixStackDrawInFull) {
  lookAt(0, -60, 195, 0, 0, 195);  // the top of the column
  data_->map.roots[2]->hide = 1;
  data_->map.roots[2]->texture_id = 0;
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  root->topo = kNPtopoGrid;  // children placed by their translation alone, one unit up each
  std::vector<NPnode*> chain;
  NPnode* parent = root;
  for (int i = 0; i < 200; i++) {
    NPnode* n = npNodeNew(kNodePin, parent, data_);
    ASSERT_NE(n, nullptr);
    n->topo = kNPtopoGrid;
    n->geometry = kNPgeoCube;
    n->tag_offset = NPfloatXYZ{0, 0, 0};  // screen is the cube's centre
    n->translate = NPfloatXYZ{0, 0, 1};
    n->world = NPfloatXYZ{-7, -7, -7};
    chain.push_back(n);
    parent = n;
  }
  GLint depthBefore = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  out_->clear();
  drawFrame();
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  GLint depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  for (int i = 0; i < 200; i++) {
    ASSERT_NEAR(chain[i]->world.z, i + 1.0f, 1e-3f) << "level " << i + 1;
    ASSERT_NEAR(chain[i]->world.x, 0.0f, 1e-3f) << "level " << i + 1;
  }
  EXPECT_EQ(out_->text().find("err 2391"), std::string::npos) << out_->text();
  // the top of the column is drawn and picks its own node
  EXPECT_EQ(pickAtScreen(chain[199]), chain[199]->id);
  EXPECT_EQ(pickAtScreen(chain[185]), chain[185]->id);
}

TEST_F(SceneGuards, ATreeThatLoopsBackEndsWithOneMessage) {
  lookAt(0, -100, 60, 0, 0, 0);
  NPnode* root = newRoot(kNodePin, 0, 0, 0);
  NPnode* a = npNodeNew(kNodePin, root, data_);
  NPnode* b = npNodeNew(kNodePin, a, data_);
  ASSERT_NE(b, nullptr);
  // a child list that leads back up, as a damaged scene could hold
  NPnode* kept = b->children[0];
  b->children[0] = a;
  b->childCount = 1;
  out_->clear();
  drawFrame();
  drawFrame();
  std::string text = out_->text();
  size_t first = text.find("deeper nodes not drawn");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("deeper nodes not drawn", first + 1), std::string::npos) << "one message";
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  b->childCount = 0;
  b->children[0] = kept;
  drawFrame();
  b->children[0] = a;
  b->childCount = 1;
  out_->clear();
  drawFrame();
  EXPECT_NE(out_->text().find("deeper nodes not drawn"), std::string::npos)
      << "again after a pass that fits";
  b->childCount = 0;
  b->children[0] = kept;
}

TEST_F(SceneGuards, DrawingFromAnotherThreadIsRefused) {
  lookAt(0, -100, 60, 0, 0, 0);
  NPnode* node = newRoot(kNodePin, 0, 0, 0);
  node->screen = NPfloatXYZ{-7, -7, -7};
  out_->clear();
  std::thread other([this] { npGLDrawScene(data_); });
  other.join();
  EXPECT_EQ(node->screen.x, -7.0f) << "the other thread drew nothing";
  EXPECT_NE(out_->text().find("off the main thread"), std::string::npos) << out_->text();
}

TEST_F(SceneGuards, ResizeAndFullScreenFromAnotherThreadWaitForTheFrame) {
  NPgl* gl = &data_->io.gl;
  gl->fullscreen = 0;
  int w = gl->width;
  std::thread other([] { npGLResizeScene(200, 100); });
  other.join();
  EXPECT_EQ(gl->width, w) << "nothing happens on the other thread";
  std::thread toggler([this] { npGlutFullScreen(data_); });
  toggler.join();
  EXPECT_EQ(gl->fullscreen, 0);

  npDrainGLRequests(data_);
  EXPECT_EQ(gl->width, 200);
  EXPECT_EQ(gl->height, 100);
  EXPECT_EQ(gl->fullscreen, 1);
  npDrainGLRequests(data_);  // each request runs once
  EXPECT_EQ(gl->fullscreen, 1);
}

}  // namespace
