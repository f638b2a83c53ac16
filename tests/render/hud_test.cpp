// HUD items: the root and its 26 items, and the texts and colours rewritten from the current
// state every frame (no GL needed for those).
#include <string>

#include "support/fixture.h"

#include "app/init.h"
#include "core/npdata.h"
#include "render/hud.h"
#include "render/overlay.h"

namespace {

// Alpha counts in these comparisons, so a box with the right hue but another opacity fails. Grey
// is expected both as a box colour and as an unlit border.
const NPubyteRGBA kBlack = {0, 0, 0, 85};
const NPubyteRGBA kGreen = {0, 100, 0, 127};
const NPubyteRGBA kGrey = {127, 127, 127, 127};
const NPubyteRGBA kRed = {255, 0, 0, 200};
const NPubyteRGBA kYellow = {255, 255, 0, 220};

bool same(NPubyteRGBA a, NPubyteRGBA b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Failure text for same(), which by itself would only report false. std::to_string takes each byte
// as an int, so the channels print as numbers and not as characters.
std::string str(NPubyteRGBA c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a) + ")";
}

// Each test starts from newly initialised data with a pin root and one child. A test writes input
// state straight into data_, calls update(), then reads the items' titles and colours back, so
// nothing here depends on a drawn frame.
class HUD : public ::testing::Test {
 protected:
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  NPoutputCapture out_;
  NPnode* pin_ = nullptr;    // a pin root
  NPnode* child_ = nullptr;  // a child of it

  void SetUp() override {
    data_ = npTestInitData(args_);
    ASSERT_NE(data_, nullptr);
    pin_ = npNodeNew(kNodePin, nullptr, data_);
    child_ = npNodeNew(kNodePin, pin_, data_);
    ASSERT_NE(child_, nullptr);
  }

  // A HUD type doubles as the child index under roots[3], which the first test checks. There is no
  // range check, so pass only values below kNPhudItemCount.
  NPnode* item(int hudType) { return data_->map.roots[3]->children[hudType]; }
  std::string title(int hudType) { return item(hudType)->textTag->title; }
  // An item has two colours: the box colour sits in its text tag, the border colour is the node's
  // own. Tests on locks and saving read the box, those on mode and tool buttons the border.
  NPubyteRGBA box(int hudType) { return item(hudType)->textTag->boxColor; }
  NPubyteRGBA border(int hudType) { return item(hudType)->color; }

  void current(NPnode* node) { data_->map.currentNode = node; }
  void locks(int x, int y, int z) {
    data_->io.axisLock[0] = (unsigned char)x;
    data_->io.axisLock[1] = (unsigned char)y;
    data_->io.axisLock[2] = (unsigned char)z;
  }
  void update() { npUpdateHUDItems(data_); }
};

// Runs without update(), so it sees the items as initialisation leaves them. The root has hudType
// 0 just like its first child; only the null parent tells the two apart.
TEST_F(HUD, TheRootHoldsTwentySixItemsNumberedByChildIndex) {
  NPnode* root = data_->map.roots[3];
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, kNodeHUD);
  EXPECT_EQ(root->hudType, 0);
  EXPECT_EQ(root->parent, nullptr);
  ASSERT_EQ(root->childCount, kNPhudItemCount);
  for (int i = 0; i < kNPhudItemCount; i++) {
    NPnode* n = root->children[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(n->type, kNodeHUD);
    EXPECT_EQ(n->hudType, i);
    EXPECT_EQ(n->parent, root);
    EXPECT_EQ(n->tag_mode, 1);
    EXPECT_EQ(n->color_index, 15);
    EXPECT_TRUE(same(n->color, kGrey));
    EXPECT_EQ(n->child_index, 0) << "heading and tilt start as compass and tilt";
    // The tool item already has its real text at this point, while the others still show the id
    // title.
    if (i != kNPhudTool) {
      EXPECT_EQ(std::string(n->textTag->title), "id: " + std::to_string(n->id));
    }
  }
  EXPECT_EQ(title(kNPhudTool), "Tool : Combo   ");
  // Nine per character plus 10 of padding: 15 characters give 145.
  EXPECT_FLOAT_EQ(item(kNPhudTool)->textTag->boxWidth, 15 * 9 + 10);
  EXPECT_EQ(data_->io.mouse.tool, kNPtoolCombo);
  EXPECT_EQ(data_->io.mouse.pick_mode, kNPmodePin);
}

TEST_F(HUD, CompassSectorsByHeading) {
  // Sectors are 45 degrees wide and centred on their direction, and a boundary belongs to the
  // sector below it: 22.5 is still N, 22.6 is NE. Headings are not wrapped: 400 reads N, though 40
  // would be NE, and -10 keeps its sign.
  struct Case {
    float heading;
    const char* text;
  } cases[] = {{0.0f, "     0.00 N    "},    {22.5f, "    22.50 N    "},
               {22.6f, "    22.60 NE   "},   {67.5f, "    67.50 NE   "},
               {67.6f, "    67.60 E    "},   {112.5f, "   112.50 E    "},
               {112.6f, "   112.60 SE   "},  {157.5f, "   157.50 SE   "},
               {180.0f, "   180.00 S    "},  {202.6f, "   202.60 SW   "},
               {247.6f, "   247.60 W    "},  {292.5f, "   292.50 W    "},
               {292.6f, "   292.60 NW   "},  {337.5f, "   337.50 NW   "},
               {337.6f, "   337.60 N    "},  {-10.0f, "   -10.00 N    "},
               {400.0f, "   400.00 N    "}};
  current(pin_);
  for (const Case& c : cases) {
    pin_->rotate.y = c.heading;
    update();
    EXPECT_EQ(title(kNPhudHeading), c.text) << c.heading;
  }
  // The item's child_index works as a display switch: at 1 the heading is shown as a labelled
  // number, so 45 no longer reads NE.
  item(kNPhudHeading)->child_index = 1;
  pin_->rotate.y = 45.0f;
  update();
  EXPECT_EQ(title(kNPhudHeading), "Heading:  45.00");
}

TEST_F(HUD, ScaleRotateAndMoveTextsFollowTheToolAndTheNode) {
  // Each component gets a different value, so a title that reads the wrong axis or the wrong
  // vector fails.
  pin_->translate = NPfloatXYZ{1.5f, -2.25f, 300.0f};
  pin_->rotate = NPfloatXYZ{10.0f, 20.0f, 30.0f};
  pin_->scale = NPfloatXYZ{2.0f, 3.0f, 4.0f};
  pin_->ratio = 0.25f;
  child_->translate = NPfloatXYZ{7, 8, 9};
  child_->rotate = NPfloatXYZ{0, 0, 0};
  child_->scale = NPfloatXYZ{1, 1, 1};
  // The test never moves the camera, so its rows expect the start position (-27, -25, 9) and tilt
  // 75. They show coordinates even with the Size and Rotate tools.
  NPnode* cam = data_->map.currentCam;
  // t6 to t9 are the expected titles of the tilt item and the three coordinate items. Those four
  // switch together between ratio and scale, tilt and rotation, and tilt and position, depending
  // on tool, pick mode, right button, node and scale rate.
  struct Case {
    NPnode* node;
    int tool, pick, buttonR;
    float scaleRate;
    const char *t6, *t7, *t8, *t9;
  } cases[] = {
      {pin_, kNPtoolSize, kNPmodePin, 0, 0, "Ratio:     0.25", "Scale X:   2.00", "Scale Y:   3.00",
       "Scale Z:   4.00"},
      {pin_, kNPtoolLink, kNPmodePin, 0, 0.5f, "Ratio:     0.25", "Scale X:   2.00",
       "Scale Y:   3.00", "Scale Z:   4.00"},
      {pin_, kNPtoolRotate, kNPmodePin, 0, 0, "Tilt:     10.00", "RotateX:  10.00",
       "RotateY:  20.00", "RotateZ:  30.00"},
      {pin_, kNPtoolCombo, kNPmodePin, 0, 0, "Tilt:     10.00", "Coord X:   1.50",
       "Coord Y:  -2.25", "Coord Z: 300.00"},
      {pin_, kNPtoolCombo, kNPmodePin, 1, 0, "Tilt:     10.00", "Coord X:   1.50",
       "Coord Y:  -2.25", "Coord Z: 300.00"},  // a root is not scaled by R
      {child_, kNPtoolCreate, kNPmodePin, 1, 0, "Ratio:     0.10", "Scale X:   1.00",
       "Scale Y:   1.00", "Scale Z:   1.00"},
      {child_, kNPtoolCombo, kNPmodeGrid, 1, 0, "Tilt:      0.00", "Coord X:   7.00",
       "Coord Y:   8.00", "Coord Z:   9.00"},
      {pin_, kNPtoolLink, kNPmodePin, 0, 0, "Tilt:     10.00", "Coord X:   1.50",
       "Coord Y:  -2.25", "Coord Z: 300.00"},
      {cam, kNPtoolSize, kNPmodePin, 0, 0, "Tilt:     75.00", "Coord X: -27.00",
       "Coord Y: -25.00", "Coord Z:   9.00"},
      {cam, kNPtoolRotate, kNPmodePin, 0, 0, "Tilt:     75.00", "Coord X: -27.00",
       "Coord Y: -25.00", "Coord Z:   9.00"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(row++);
    current(c.node);
    data_->io.mouse.tool = c.tool;
    data_->io.mouse.pick_mode = c.pick;
    data_->io.mouse.buttonR = (unsigned char)c.buttonR;
    // Has to be written for every row. The second row sets 0.5, which makes the Link tool show the
    // scale; the later Link row differs from it only in the rate of 0, and must show coordinates.
    pin_->scale_rate.x = c.scaleRate;
    child_->ratio = 0.1f;
    update();
    EXPECT_EQ(title(kNPhudTilt), c.t6);
    EXPECT_EQ(title(kNPhudCoordX), c.t7);
    EXPECT_EQ(title(kNPhudCoordY), c.t8);
    EXPECT_EQ(title(kNPhudCoordZ), c.t9);
    EXPECT_FLOAT_EQ(item(kNPhudCoordX)->textTag->boxWidth, 15 * 9 + 10) << "laid out again";
  }
  // the tilt flag shows the roll
  current(pin_);
  data_->io.mouse.tool = kNPtoolMove;
  // With this switch at 1 the item shows rotate.z, here 30, in place of rotate.x, here 10. The pin
  // has to be current again because the last row left the camera selected.
  item(kNPhudTilt)->child_index = 1;
  update();
  EXPECT_EQ(title(kNPhudTilt), "Roll:     30.00");
}

TEST_F(HUD, AxisLockColours) {
  NPnode* rodRoot = npNodeNew(kNodePin, nullptr, data_);
  rodRoot->topo = kNPtopoRod;
  // For the Move tool the parent's topology decides which axes count. On a rod a locked y or z
  // shows grey, while the child of the cube gets green for the same y lock.
  NPnode* onRod = npNodeNew(kNodePin, rodRoot, data_);
  pin_->topo = kNPtopoCube;
  // c6 to c9 are the box colours of the tilt item and the x, y and z items. The z box depends on
  // the other locks too: with Rotate, z is grey when x, y and z are all locked but green when only
  // y and z are. For a root under Move, z is green when locked alone and grey once y is locked as
  // well.
  struct Case {
    const char* what;
    NPnode* node;
    int tool, buttonR, x, y, z;
    NPubyteRGBA c6, c7, c8, c9;
  } cases[] = {
      // Scale: the ratio box is green while R is held; a locked axis green, grey with R
      {"scale", pin_, kNPtoolSize, 0, 1, 0, 1, kGrey, kGreen, kBlack, kGreen},
      {"scale R", pin_, kNPtoolSize, 1, 1, 0, 1, kGreen, kGrey, kBlack, kGrey},
      // Rotate: z by the x and y locks and R
      {"rotate xyz", pin_, kNPtoolRotate, 0, 1, 1, 1, kBlack, kGreen, kGreen, kGrey},
      {"rotate xyz R", pin_, kNPtoolRotate, 1, 1, 1, 1, kBlack, kGrey, kGrey, kGreen},
      {"rotate z", pin_, kNPtoolRotate, 0, 0, 1, 1, kBlack, kBlack, kGreen, kGreen},
      {"rotate none R", pin_, kNPtoolRotate, 1, 0, 0, 0, kBlack, kBlack, kBlack, kGreen},
      {"rotate none", pin_, kNPtoolRotate, 0, 0, 0, 0, kBlack, kBlack, kBlack, kBlack},
      // Move: grey where the placement does not move along the axis
      {"move child xyz", child_, kNPtoolMove, 0, 1, 1, 1, kBlack, kGreen, kGreen, kGrey},
      {"move child yz", child_, kNPtoolMove, 0, 0, 1, 1, kBlack, kBlack, kGreen, kGreen},
      {"move on rod xy", onRod, kNPtoolMove, 0, 1, 1, 0, kBlack, kGreen, kGrey, kBlack},
      {"move on rod z", onRod, kNPtoolMove, 0, 0, 0, 1, kBlack, kBlack, kBlack, kGrey},
      {"move root yz", pin_, kNPtoolMove, 0, 0, 1, 1, kBlack, kBlack, kGreen, kGrey},
      {"move root z", pin_, kNPtoolMove, 0, 0, 0, 1, kBlack, kBlack, kBlack, kGreen},
      {"move child R", child_, kNPtoolMove, 1, 0, 0, 0, kBlack, kBlack, kBlack, kGreen},
      {"move root R", pin_, kNPtoolMove, 1, 0, 0, 0, kBlack, kBlack, kBlack, kBlack},
      {"move on rod R", onRod, kNPtoolMove, 1, 0, 0, 0, kBlack, kBlack, kBlack, kBlack},
      // Plain: green where locked
      {"plain", pin_, kNPtoolLink, 1, 1, 0, 1, kBlack, kGreen, kBlack, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    current(c.node);
    data_->io.mouse.tool = c.tool;
    data_->io.mouse.buttonR = (unsigned char)c.buttonR;
    locks(c.x, c.y, c.z);
    update();
    EXPECT_TRUE(same(box(kNPhudTilt), c.c6)) << str(box(kNPhudTilt));
    EXPECT_TRUE(same(box(kNPhudCoordX), c.c7)) << str(box(kNPhudCoordX));
    EXPECT_TRUE(same(box(kNPhudCoordY), c.c8)) << str(box(kNPhudCoordY));
    EXPECT_TRUE(same(box(kNPhudCoordZ), c.c9)) << str(box(kNPhudCoordZ));
  }
}

TEST_F(HUD, ModeItemAndTheTargetToolInCameraMode) {
  NPnode* tool = item(kNPhudTool);
  // Gives the tool item a known text first, because update() leaves it alone in pin mode and the
  // first row expects it back unchanged.
  snprintf(tool->textTag->title, sizeof tool->textTag->title, "%s", "tool: Combo    ");
  // The order of the rows matters. The camera row writes the Target text, and the rows after it
  // still expect that text because update() does not restore the old one. A pick mode of 0 reads
  // as Pin with a grey border.
  struct Case {
    int pick;
    const char* mode;
    NPubyteRGBA border;
    const char* tool;
  } cases[] = {{kNPmodePin, "mode: Pin      ", kGrey, "tool: Combo    "},
               {kNPmodeCamera, "mode: Camera   ", kRed, "tool: Target   "},
               {kNPmodeGrid, "mode: Grid     ", kYellow, "tool: Target   "},  // until npPostTool
               {0, "mode: Pin      ", kGrey, "tool: Target   "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    data_->io.mouse.pick_mode = c.pick;
    update();
    EXPECT_EQ(title(kNPhudMode), c.mode);
    EXPECT_TRUE(same(border(kNPhudMode), c.border)) << str(border(kNPhudMode));
    EXPECT_EQ(title(kNPhudTool), c.tool);
  }
}

TEST_F(HUD, ToolButtonsLightTheCurrentToolInPinModeOnly) {
  // Runs parallel to the items from kNPhudCreate to kNPhudTag, so a button added or moved in that
  // range needs its title at the same place here.
  const char* titles[] = {"Create         ", "Link           ", "Combo          ",
                          "Move           ", "Rotate         ", "Size           ",
                          "Topo           ", "Geometry       ", "Color          ",
                          "Texture        ", "Hide           ", "Text Tag       "};
  for (int tool = kNPtoolNone; tool < kNPtoolCount; tool++) {
    for (int pick : {kNPmodePin, kNPmodeGrid, kNPmodeCamera}) {
      SCOPED_TRACE(testing::Message() << "tool " << tool << " pick " << pick);
      data_->io.mouse.tool = tool;
      data_->io.mouse.pick_mode = pick;
      update();
      for (int i = kNPhudCreate; i <= kNPhudTag; i++) {
        EXPECT_EQ(title(i), titles[i - kNPhudCreate]);
        // Button i belongs to tool i - 12, so this offset ties the order of the tools to the order
        // of the HUD items. Outside pin mode no button is lit, whatever the tool.
        bool lit = pick == kNPmodePin && tool == i - 12;
        EXPECT_TRUE(same(border(i), lit ? kYellow : kGrey)) << "button " << i;
      }
      EXPECT_EQ(title(kNPhudSelect), "Select Region  ");
      // The region button is outside the run of tool buttons, so it is compared with its tool by
      // name and not by the offset.
      bool select = pick == kNPmodePin && tool == kNPtoolSelect;
      EXPECT_TRUE(same(border(kNPhudSelect), select ? kYellow : kGrey));
    }
  }
}

TEST_F(HUD, SaveItemShowsASaveUnderWay) {
  update();
  EXPECT_EQ(title(kNPhudSave), "Save Selected  ");
  EXPECT_EQ(box(kNPhudSave).r, 127);
  EXPECT_EQ(box(kNPhudSave).a, 85);
  // Both text and colour follow this flag on each update: red goes from 127 to 255 while it is set
  // and must be back at 127 after it is cleared.
  data_->io.file.saveSelect = 1;
  update();
  EXPECT_EQ(title(kNPhudSave), "Saving.....    ");
  EXPECT_EQ(box(kNPhudSave).r, 255);
  data_->io.file.saveSelect = 0;
  update();
  EXPECT_EQ(box(kNPhudSave).r, 127);
}

TEST_F(HUD, WithNoCurrentNodeTheCameraIsShown) {
  // With no node selected the texts fall back to the camera, whose start x is -27.
  data_->map.currentNode = nullptr;
  data_->io.mouse.tool = kNPtoolCombo;
  update();
  EXPECT_EQ(title(kNPhudCoordX), "Coord X: -27.00");
}

TEST_F(HUD, TheToolTextRequestIsTakenByTheOverlayPass) {
  data_->io.mouse.tool = kNPtoolMove;
  // Setting the flag alone must not touch the title. The text changes only when npDrawHUD takes
  // the request and clears it, so a load thread never writes into a tag that is being drawn.
  data_->io.file.postToolRequest = 1;  // as a load thread leaves it
  EXPECT_EQ(title(kNPhudTool), "Tool : Combo   ") << "nothing written off the main thread";
  data_->io.gl.height = 0;  // the pass draws nothing, but takes the request
  // A count above zero, so that the reset to 0 by the pass can be seen.
  data_->io.gl.overlay.tags.textTagCount = 3;
  npDrawHUD(data_);
  EXPECT_EQ(data_->io.file.postToolRequest, 0);
  EXPECT_EQ(title(kNPhudTool), "tool: Move     ");
  EXPECT_EQ(data_->io.gl.overlay.tags.textTagCount, 0) << "and the frame's tag list ends";
}

TEST_F(HUD, FrameRateText) {
  NPtextTag* tag = &data_->io.gl.overlay.fpsTag;
  // The rate is the inverse of deltaTime, padded to six characters. A delta of 0 gives 0.00
  // instead of a division by zero, and 1e-4 gives 10000.00, which outgrows the padding: 12
  // characters make the box 118 wide, against 100 for the usual 10.
  struct Case {
    double dt;
    const char* text;
  } cases[] = {{0.0, "FPS:  0.00"}, {1.0 / 60.0, "FPS: 60.00"}, {0.5, "FPS:  2.00"},
               {1e-4, "FPS:10000.00"}};
  for (const Case& c : cases) {
    data_->io.deltaTime = c.dt;
    npUpdateFPSTag(data_);
    EXPECT_STREQ(tag->title, c.text);
    EXPECT_FLOAT_EQ(tag->boxWidth, (float)strlen(c.text) * 9 + 10);
  }
}

TEST_F(HUD, ConsoleRowsByLevelAndMode) {
  NPconsole* console = &data_->io.gl.overlay.console;
  // Levels 1, 2 and 3 give 1, 3 and 40 rows, and levels outside that range, such as 7 or -1, give
  // none. DB mode overrides the level: it has 40 rows at level 0 as well as at level 2.
  struct Case {
    int level, mode, rows;
  } cases[] = {{0, kNPconsoleModeOff, 0}, {0, kNPconsoleModeCmd, 0}, {1, kNPconsoleModeOff, 1},
               {2, kNPconsoleModeCmd, 3}, {3, kNPconsoleModeTagEdit, 40}, {7, kNPconsoleModeOff, 0},
               {-1, kNPconsoleModeOff, 0}, {0, kNPconsoleModeDB, 40}, {2, kNPconsoleModeDB, 40}};
  for (const Case& c : cases) {
    console->level = c.level;
    console->mode = c.mode;
    EXPECT_EQ(npConsoleRows(data_), c.rows) << c.level << " " << c.mode;
  }
}

}  // namespace
