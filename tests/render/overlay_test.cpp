// The overlay pass drawn for real: HUD items and text tags picked by their boxes, the console box
// by level, which never blocks a pick, tag borders and link titles, the Select region.
#include <cstring>

#include "render_fixture.h"
#include "render/hud.h"
#include "render/overlay.h"
#include "render/tag_draw.h"

namespace {

// Renders scenes into a 640 by 480 window and checks the overlay by what reaches the pixels:
// colours read back after a normal frame, node ids from a pick pass. The fixture leaves one pin at
// the centre of the view with nothing but its text tag to draw, so a lit pixel or a picked id can
// be traced to the tag, the HUD, the console or the Select region. Tests change the shared scene
// data, then draw. Positions come from the pin's screen field, which a frame has to fill before it
// is used.
class Overlay : public RenderTest {
 protected:
  NPnode* pin_ = nullptr;

  // The size is set in the constructor because GoogleTest runs it before SetUp, so
  // RenderTest::SetUp already finds these values.
  Overlay() {
    width_ = 640;
    height_ = 480;
  }
  void SetUp() override {
    RenderTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the lines below would go on to use a scene that may not have been set up.
    if (HasFatalFailure()) return;
    data_->map.roots[2]->hide = 1;  // no grid under the tags
    lookAt(0, -100, 0, 0, 0, 0);
    pin_ = newRoot(kNodePin, 0, 0, 0);
    pin_->geometry = kNPgeoCount;  // an empty list: only its tag is drawn
    pin_->tag_mode = 1;
    // Makes the camera the current node, so that no current-node mark falls on the pin whose
    // colours the tests read.
    data_->map.currentNode = camera();
    // the console's own colours and size
    NPconsole* console = &data_->io.gl.overlay.console;
    console->boxColor = NPubyteRGBA{0, 0, 0, 64};
    console->textColor = NPubyteRGBA{255, 255, 255, 180};
    console->boxWidth = 734;
    console->insetX = 5;
    console->insetY = 5;
    npResizeConsole(data_);
  }

  NPnode* item(int hudType) { return data_->map.roots[3]->children[hudType]; }
  // The middle of a HUD item's box (window pixels, y up).
  int itemY(int hudType) const { return height_ - 5 - kNPhudRowHeight * (hudType - 4) + 10; }

  // Sets the clear colour for the following frames. Tests of the console box use white, since its
  // translucent black would not show on black.
  void background(float r, float g, float b) {
    float bg[4] = {r, g, b, 1.0f};
    memcpy(data_->io.background_rgba, bg, sizeof bg);
  }

  // The brightest value of channel c (0 r, 1 g, 2 b) in the rectangle.
  int brightest(int x, int y, int w, int h, int c) {
    // A maximum is used because thin borders and glyph strokes cover just part of a rectangle. A
    // high result shows that something was drawn there, and one near zero that the whole rectangle
    // stayed dark in that channel.
    int best = 0;
    for (const QaroPixel& p : qaroReadPixels(x, y, w, h)) {
      int v = c == 0 ? p.r : (c == 1 ? p.g : p.b);
      if (v > best) best = v;
    }
    return best;
  }
};

TEST_F(Overlay, APickOnAHUDItemsBoxReturnsThatItem) {
  data_->io.gl.overlay.console.level = 2;
  for (int i = kNPhudHeading; i < kNPhudItemCount; i++)
    EXPECT_EQ(pickAt(15, itemY(i)), item(i)->id) << "item " << i;

  // items 0 to 4 are never drawn
  data_->io.gl.pickPass = 1;
  // Draws the pick pass directly, without pickAt, so that the ids of the whole window can be read
  // and an undrawn item would be found wherever it appeared.
  npGLDrawScene(data_);
  data_->io.gl.pickPass = 0;
  glFinish();
  std::vector<QaroPixel> px = qaroReadPixels(0, 0, width_, height_);
  for (const QaroPixel& p : px)
    for (int i = 0; i < kNPhudHeading; i++) ASSERT_NE(pixelID(p), item(i)->id) << "item " << i;
}

// Level and mode are varied together: level 3 shows the items in command mode but not in database
// mode, so the level alone does not decide. Where they are not shown, the same pixel must give 0,
// the id of nothing.
TEST_F(Overlay, HUDItemsNeedLevelTwoAndNoDatabaseConsole) {
  NPconsole* console = &data_->io.gl.overlay.console;
  struct Case {
    int level, mode;
    bool shown;
  } cases[] = {{0, kNPconsoleModeOff, false}, {1, kNPconsoleModeCmd, false},
               {2, kNPconsoleModeOff, true},  {3, kNPconsoleModeCmd, true},
               {3, kNPconsoleModeDB, false}};
  for (const Case& c : cases) {
    console->level = c.level;
    console->mode = c.mode;
    int id = pickAt(15, itemY(kNPhudTool));
    EXPECT_EQ(id, c.shown ? item(kNPhudTool)->id : 0) << c.level << " " << c.mode;
  }
}

TEST_F(Overlay, APickOnATextTagsBoxReturnsItsNode) {
  // The frame comes first because it computes the pin's screen position. The camera looks straight
  // at the pin, so x should be 320, half the width.
  drawFrame();
  ASSERT_NEAR(pin_->screen.x, width_ / 2.0, 1.0);
  const int x = (int)pin_->screen.x + 10, y = (int)pin_->screen.y + 10;
  EXPECT_EQ(pickAt(x, y), pin_->id);
  // The box starts at screen.x and x is already 10 pixels inside it, so adding the full width
  // lands 10 pixels past its right edge.
  EXPECT_EQ(pickAt(x + (int)pin_->textTag->boxWidth, y), 0) << "right of the box";

  pin_->hide = 1;  // hidden with the Hide tool: no tag, no pick
  EXPECT_EQ(pickAt(x, y), 0);
  // Shown again before the tag mode changes, so that the last check depends on the tag mode alone.
  pin_->hide = 0;
  pin_->tag_mode = 0;
  EXPECT_EQ(pickAt(x, y), 0) << "no tag shown";
}

TEST_F(Overlay, TheConsoleNeverBlocksAPick) {
  NPconsole* console = &data_->io.gl.overlay.console;
  console->level = 3;  // the box covers the window's lower left 734 x 608 pixels
  console->mode = kNPconsoleModeCmd;
  console->active = 1;
  background(1, 1, 1);
  drawFrame();
  const int x = (int)pin_->screen.x + 10, y = (int)pin_->screen.y + 10;
  QaroPixel shaded = qaroReadPixel(x + 100, y);
  // Black at alpha 64 over white leaves 255 - 64 = 191, well below 230, while bare background
  // would stay at 255. This proves that the console really covers the spot before the picks go
  // through it.
  EXPECT_LT(shaded.r, 230) << "the console box lies over the tag's surroundings";
  EXPECT_EQ(pickAt(x, y), pin_->id);
  EXPECT_EQ(pickAt(x + 100, y), 0) << "and over nothing: the background";
}

TEST_F(Overlay, ConsoleBoxHeightByLevel) {
  // The box starts 5 pixels up, at its inset, so a height of 23 fills rows 5 to 27. Each case
  // draws a frame and scans one column from the bottom for its first and last dark row.
  NPconsole* console = &data_->io.gl.overlay.console;
  pin_->tag_mode = 0;
  background(1, 1, 1);
  struct Case {
    int level, mode, height;
  } cases[] = {{0, kNPconsoleModeOff, 0},  {0, kNPconsoleModeCmd, 8}, {1, kNPconsoleModeOff, 23},
               {2, kNPconsoleModeOff, 53}, {3, kNPconsoleModeOff, 608}, {0, kNPconsoleModeDB, 608}};
  for (const Case& c : cases) {
    console->level = c.level;
    console->mode = c.mode;
    drawFrame();
    // the column x = 400 is clear of the HUD and the frame rate
    std::vector<QaroPixel> column = qaroReadPixels(400, 0, 1, height_);
    int first = -1, last = -1;
    for (int y = 0; y < height_; y++)
      if (column[y].r < 240) {
        if (first < 0) first = y;
        last = y;
      }
    // Height 608 would end at row 612, outside the window, so the expected top is cut to the last
    // row, 479.
    int expectedTop = std::min(5 + c.height - 1, height_ - 1);
    if (c.height == 0) {
      EXPECT_EQ(first, -1) << c.level;
    } else {
      EXPECT_EQ(first, 5) << c.level << " " << c.mode;
      EXPECT_NEAR(last, expectedTop, 1) << c.level << " " << c.mode;
    }
  }
}

TEST_F(Overlay, ConsoleLinesRiseFromTheNewest) {
  NPconsole* console = &data_->io.gl.overlay.console;
  pin_->tag_mode = 0;
  // With the newest line at index 0, the one before it is at index 39, the end of the ring, so the
  // second row tests the wrap as well as the order.
  console->lineIndex = 0;
  snprintf(console->lines[0], sizeof console->lines[0], "%s", "NEWEST LINE");
  snprintf(console->lines[39], sizeof console->lines[39], "%s", "OLDER LINE");  // wraps below 0
  // row i sits at 5 + 7 + 15 i; a band of each row
  auto rowLit = [&](int row) { return brightest(9, 5 + 7 + 15 * row - 2, 110, 13, 0) > 150; };
  console->level = 1;
  drawFrame();
  EXPECT_TRUE(rowLit(0));
  EXPECT_FALSE(rowLit(1)) << "one row at level 1";
  console->level = 2;
  drawFrame();
  EXPECT_TRUE(rowLit(0));
  EXPECT_TRUE(rowLit(1));
  // The draw itself is the test here: the index must be brought back into the ring before a line
  // is read.
  console->lineIndex = 1000;  // out of the ring: wrapped, not read past it
  drawFrame();
}

TEST_F(Overlay, TheOverlayIsSkippedWithoutADrawingArea) {
  // Height 0 and a negative height must both stop the pass. Just the stored height changes, so the
  // window keeps its pixels and can still be read in full.
  for (int h : {0, -5}) {
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The cleared grey is read back, not assumed, because 0.5 may be stored as 127 or 128.
    const int grey = qaroReadPixel(0, 0).r;
    data_->io.gl.height = h;
    data_->io.gl.overlay.console.level = 3;
    NPtags* tags = &data_->io.gl.overlay.tags;
    // A tag is queued by hand to show that the list is emptied even when nothing is drawn.
    // Otherwise it would carry over into a later frame.
    tags->textTagList[0] = pin_;
    tags->textTagCount = 1;
    npDrawHUD(data_);
    glFinish();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(tags->textTagCount, 0);
    EXPECT_EQ(brightest(0, 0, width_, height_, 0), grey) << "nothing drawn at height " << h;
  }
}

TEST_F(Overlay, TagBordersAndTextColoursByTagMode) {
  pin_->color = NPubyteRGBA{255, 0, 0, 255};
  drawFrame();
  const int x0 = (int)pin_->screen.x, y0 = (int)pin_->screen.y;
  const int w = (int)pin_->textTag->boxWidth;
  // tag mode 1: a border in the pin's colour at alpha 128, white text
  EXPECT_NEAR(brightest(x0 - 1, y0 + 8, 4, 4, 0), 128, 3) << "left border";
  EXPECT_EQ(brightest(x0 - 1, y0 + 8, 4, 4, 1), 0);
  int textRed = brightest(x0 + 5, y0 + 3, w - 10, 15, 0);
  int textGreen = brightest(x0 + 5, y0 + 3, w - 10, 15, 1);
  EXPECT_GT(textGreen, 150) << "white text";
  EXPECT_EQ(textRed, textGreen);

  pin_->tag_mode = 2;
  drawFrame();
  EXPECT_LT(brightest(x0 - 1, y0 + 8, 4, 4, 0), 5) << "no border";
  EXPECT_NEAR(brightest(x0 + 5, y0 + 3, w - 10, 15, 0), 205, 3) << "text in the pin's colour";
  EXPECT_EQ(brightest(x0 + 5, y0 + 3, w - 10, 15, 1), 0);
}

TEST_F(Overlay, TheCurrentToolsButtonHasAYellowBorder) {
  data_->io.gl.overlay.console.level = 2;
  data_->io.mouse.tool = kNPtoolMove;
  drawFrame();
  // Three pixels below the item's middle, in a strip from x = 4 to 8 that crosses the left border
  // at the inset of 5. Yellow shows as equal red and green with no blue.
  const int y = itemY(kNPhudMove) - 3;
  EXPECT_NEAR(brightest(4, y, 5, 6, 0), 220, 3);
  EXPECT_NEAR(brightest(4, y, 5, 6, 1), 220, 3);
  EXPECT_LT(brightest(4, y, 5, 6, 2), 5);
  const int other = itemY(kNPhudCombo) - 3;
  EXPECT_NEAR(brightest(4, other, 5, 6, 0), 64, 3) << "grey at alpha 127";
  EXPECT_NEAR(brightest(4, other, 5, 6, 2), 64, 3);
}

TEST_F(Overlay, ALinkTitleShowsItsTextAndStaysAsItWas) {
  NPtextTag* tag = pin_->textTag;
  // Of the whole anchor, the visible part is "Issue 12", which is 8 characters. The 72 pixels
  // searched below allow nine for each.
  snprintf(tag->title, sizeof tag->title, "%s", "<a href=\"u\">Issue 12</a>");
  npLayoutTag(tag);
  ASSERT_EQ(tag->visibleLength, 8);
  char before[sizeof tag->title];
  memcpy(before, tag->title, sizeof before);
  drawFrame();
  // The whole array is compared, so a terminator written into the title for drawing and not put
  // back would show.
  EXPECT_EQ(memcmp(before, tag->title, sizeof before), 0);
  const int x0 = (int)pin_->screen.x, y0 = (int)pin_->screen.y;
  EXPECT_GT(brightest(x0 + 5, y0 + 3, 72, 15, 1), 150) << "the link text";
  EXPECT_LT(brightest(x0 + 84, y0, 200, 21, 1), 5) << "nothing of the anchor beyond the box";

  // a span that no layout would give stays inside the title
  tag->linkStart = 300;
  tag->linkEnd = 100000;
  drawFrame();
  tag->linkStart = -40;
  tag->linkEnd = 3;
  tag->titleSize = 100000;
  drawFrame();
  EXPECT_EQ(memcmp(before, tag->title, sizeof before), 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Overlay, ANullListEntryIsReportedAndPassedOver) {
  NPtags* tags = &data_->io.gl.overlay.tags;
  tags->textTagList[0] = nullptr;
  tags->textTagCount = 1;  // the scene pass adds the pin after it
  out_->clear();
  // The list holds the null entry and then the pin. The pass has to report the first, go on to the
  // second and still leave the count at 0.
  drawFrame();
  EXPECT_NE(out_->text().find("err 4901 - null node in text tags list"), std::string::npos);
  EXPECT_EQ(tags->textTagCount, 0);
  EXPECT_GT(brightest((int)pin_->screen.x + 5, (int)pin_->screen.y + 3, 40, 15, 1), 150)
      << "the pin's tag is still drawn";
}

// The four cases are one rectangle, x 200 to 300 and y 200 to 280, dragged from each corner. A
// single negative side reverses the winding of the corners, so the fill must not be lost to face
// culling.
TEST_F(Overlay, SelectRegionIsFilledWhicheverWayItWasDragged) {
  NPnode* region = data_->ctrl.toolRecord[0]->regionNode;
  ASSERT_NE(region, nullptr);
  data_->io.mouse.tool = kNPtoolSelect;
  pin_->tag_mode = 0;
  region->hide = 0;
  struct Case {
    float x, y, w, h;
  } cases[] = {{200, 200, 100, 80}, {300, 200, -100, 80}, {300, 280, -100, -80}, {200, 280, 100, -80}};
  for (const Case& c : cases) {
    region->translate = NPfloatXYZ{c.x, c.y, 0};
    region->translate_vec = NPfloatXYZ{c.w, c.h, 0};
    drawFrame();
    QaroPixel inside = qaroReadPixel(250, 240);
    EXPECT_NEAR(inside.r, 25, 3) << c.w << " x " << c.h;
    EXPECT_NEAR(inside.g, 12, 3) << c.w << " x " << c.h;
    EXPECT_EQ(qaroReadPixel(150, 240).r, 0) << "outside";
  }
  region->hide = 1;
  drawFrame();
  EXPECT_EQ(qaroReadPixel(250, 240).r, 0) << "hidden";

  // a pick sees through the rectangle to the tag beneath
  region->hide = 0;
  pin_->tag_mode = 1;
  region->translate = NPfloatXYZ{0, 0, 0};
  // The region now covers the whole window, so the pick point is certain to lie under it.
  region->translate_vec = NPfloatXYZ{(float)width_, (float)height_, 0};
  drawFrame();
  EXPECT_EQ(pickAt((int)pin_->screen.x + 10, (int)pin_->screen.y + 10), pin_->id);
}

}  // namespace
