// The keyboard: key codes, the default key map, held modifiers, console routing and the release
// and press pairs of a held key.
#include <thread>

#include "input_fixture.h"

namespace {

using KeyTest = InputTest;

// Each helper sends one half of a keystroke. A release that has a command is held back, so a test
// has to call npKeyFlushReleases or npInputDrain before it can see the effect.
void press(unsigned char c) { npKeyEvent(c, kNPkeyEventAsciiDown); }
void release(unsigned char c) { npKeyEvent(c, kNPkeyEventAsciiUp); }
void pressSpecial(int k) { npKeyEvent(k, kNPkeyEventSpecialDown); }
void releaseSpecial(int k) { npKeyEvent(k, kNPkeyEventSpecialUp); }

// --- key codes --------------------------------------------------------------------------------

TEST(KeyCode, EveryCharacterOfTheTable) {
  // A row holds one key code and the characters that share it, unshifted and shifted, so a letter
  // and its capital give the same code.
  struct Row {
    int code;
    const char* chars;
  } rows[] = {
      {0, "aA"},  {1, "sS"},  {2, "dD"},  {3, "fF"},  {4, "hH"},  {5, "gG"},   {6, "zZ"},
      {7, "xX"},  {8, "cC"},  {9, "vV"},  {11, "bB"}, {12, "qQ"}, {13, "wW"},  {14, "eE"},
      {15, "rR"}, {16, "yY"}, {17, "tT"}, {18, "1!"}, {19, "2@"}, {20, "3#"},  {21, "4$"},
      {22, "6^"}, {23, "5%"}, {24, "=+"}, {25, "9("}, {26, "7&"}, {27, "-_"},  {28, "8*"},
      {29, "0)"}, {30, "]}"}, {31, "oO"}, {32, "uU"}, {33, "[{"}, {34, "iI"},  {35, "pP"},
      {37, "lL"}, {38, "jJ"}, {39, "'\""}, {40, "kK"}, {41, ";:"}, {42, "\\|"}, {43, ",<"},
      {44, "/?"}, {45, "nN"}, {46, "mM"}, {47, ".>"}, {49, " "},  {50, "`~"},
  };
  // Counts characters and not rows, so a character dropped from a row shows up in the total.
  int covered = 0;
  for (const Row& r : rows)
    for (const char* c = r.chars; *c; c++, covered++)
      EXPECT_EQ(npKeyCode((unsigned char)*c, kNPkeyKindAscii), r.code) << "'" << *c << "'";
  // 26 letter keys and 21 digit and symbol keys with two characters each, plus the space: 52 + 42
  // + 1 = 95.
  EXPECT_EQ(covered, 95);  // every printable character
  EXPECT_EQ(npKeyCode(13, kNPkeyKindAscii), kNPkeyReturn);
  EXPECT_EQ(npKeyCode(9, kNPkeyKindAscii), kNPkeyTab);
  EXPECT_EQ(npKeyCode(27, kNPkeyKindAscii), kNPkeyEscape);
  // Delete and Backspace are two keys
  EXPECT_EQ(npKeyCode(127, kNPkeyKindAscii), kNPkeyDelete);
  EXPECT_EQ(npKeyCode(8, kNPkeyKindAscii), kNPkeyBackspace);
}

TEST(KeyCode, SpecialKeys) {
  // The codes follow no formula from the key numbers (1 gives 122, 3 gives 99), so the pairs are
  // listed one by one.
  struct Row {
    int key, code;
  } rows[] = {{1, 122},   {2, 120},   {3, 99},    {4, 118},   {5, 96},    {6, 97},
              {7, 98},    {8, 100},   {100, 123}, {101, 126}, {102, 124}, {103, 125},
              {104, 116}, {105, 121}, {106, 115}, {107, 119}};
  for (const Row& r : rows) EXPECT_EQ(npKeyCode(r.key, kNPkeyKindSpecial), r.code) << r.key;
}

TEST(KeyCode, KeysWithoutACode) {
  // control characters but 8, 9, 13 and 27, and everything above 127
  for (int c : {0, 1, 7, 10, 12, 26, 28, 31, 128, 160, 200, 255, -1, 256, 100000})
    EXPECT_EQ(npKeyCode(c, kNPkeyKindAscii), kNPkeyNone) << c;
  // F9 to F12, Insert, the modifiers, numbers freeglut does not use
  for (int k : {0, 9, 10, 11, 12, 13, 99, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 200, -1})
    EXPECT_EQ(npKeyCode(k, kNPkeyKindSpecial), kNPkeyNone) << k;
  // 'a' has a code as a character, so here only the unknown kind can be the reason for getting
  // none.
  for (int kind : {0, 3, 5, -1}) EXPECT_EQ(npKeyCode('a', kind), kNPkeyNone) << kind;
}

// --- the default map --------------------------------------------------------------------------

TEST_F(KeyTest, DefaultMapHoldsExactlyTheTable) {
  // A 0 in the third column means that the release of the key issues no command. The motion keys
  // have a second number there, which stops what the press started.
  struct Row {
    int code, down, up;
  } rows[] = {
      {0, 4280, 4281},  {2, 4278, 4279},  {13, 4282, 4283}, {1, 4284, 4285},  {14, 4286, 4287},
      {12, 4288, 4289}, {6, 4302, 4303},  {123, 4248, 4249}, {124, 4246, 4247}, {125, 4252, 4253},
      {126, 4250, 4251}, {3, 4326, 0},    {4, 4327, 0},     {5, 4255, 0},     {7, 4277, 0},
      {8, 4254, 0},     {9, 4324, 0},     {11, 4305, 0},    {15, 4345, 0},    {16, 4333, 0},
      {17, 4346, 0},    {18, 9, 0},       {19, 10, 0},      {20, 11, 0},      {21, 12, 0},
      {23, 13, 0},      {22, 14, 0},      {26, 4270, 0},    {28, 4312, 0},    {25, 4319, 0},
      {29, 4318, 0},    {27, 4314, 0},    {24, 4313, 0},    {30, 4342, 0},    {33, 4340, 0},
      {31, 4335, 0},    {32, 16, 0},      {34, 4243, 0},    {35, 6, 0},       {36, 20, 0},
      {37, 2, 0},       {38, 4337, 0},    {40, 4, 0},       {41, 22, 0},      {42, 4348, 0},
      {43, 4307, 0},    {44, 21, 0},      {45, 4244, 0},    {46, 4242, 0},    {47, 4308, 0},
      {48, 4257, 0},    {49, 4309, 0},    {50, 4262, 0},    {51, 4245, 0},    {52, 4245, 0},
      {53, 4344, 0},    {118, 8, 0},
  };
  // Starts as zeros, so a code missing from the table is expected to have no command in either
  // bank.
  int expected[kNPkeyMapBanks * kNPkeyMapCodes] = {};
  for (const Row& r : rows) {
    // The map is one flat array, bank after bank: an entry lies at bank * 256 + code.
    expected[kNPkeyMapDown * kNPkeyMapCodes + r.code] = r.down;
    expected[kNPkeyMapUp * kNPkeyMapCodes + r.code] = r.up;
  }
  // Compares the whole map and not just the listed codes, so a stray extra binding fails as well
  // as a missing one.
  for (int i = 0; i < kNPkeyMapBanks * kNPkeyMapCodes; i++)
    EXPECT_EQ(data_->io.key.keyMap[i], expected[i]) << "bank " << i / 256 << " code " << i % 256;
  NPkey* key = &data_->io.key;
  EXPECT_EQ(key->shift + key->alt + key->shiftLeft + key->shiftRight + key->altLeft +
                key->altRight + key->repeatCount,
            0);
}

// --- keys to commands -------------------------------------------------------------------------

TEST_F(KeyTest, LetterAndItsCapitalStartAndStopTheSameMotion) {
  NPnode* cam = current();
  // The rates below are read from the camera, so the test needs it to be the node that commands
  // act on at the start.
  ASSERT_EQ(cam, camera());
  for (unsigned char c : {'a', 'A'}) {
    SCOPED_TRACE(c);
    press(c);
    EXPECT_FLOAT_EQ(cam->translate_rate.x, -data_->ctrl.rate);
    release(c);
    // The stop command is issued here and not in release(), which only holds it back in case a
    // repeat press follows.
    npKeyFlushReleases(data_);
    EXPECT_FLOAT_EQ(cam->translate_rate.x, 0.0f);
  }
  // "!" is the 1 key: the same code and the same command
  EXPECT_EQ(npKeyCode('!', kNPkeyKindAscii), npKeyCode('1', kNPkeyKindAscii));
  // Both characters give code 18, and the default table has command 9 in the down bank at that
  // code.
  EXPECT_EQ(data_->io.key.keyMap[kNPkeyMapDown * 256 + npKeyCode('!', kNPkeyKindAscii)],
            kNPcmdScene1);
}

TEST_F(KeyTest, DeleteAndBackspaceBothDeleteTheCurrentNode) {
  for (unsigned char c : {127, 8}) {
    NPnode* n = pinRoot();
    // The id is copied before the delete. Afterwards the check goes through the node table and
    // leaves n alone, since the node may no longer exist.
    int id = n->id;
    npSelectNode(n, data_);
    press(c);
    release(c);
    npKeyFlushReleases(data_);
    EXPECT_EQ(data_->map.nodeID[id], nullptr) << int(c);
  }
}

TEST_F(KeyTest, KeysWithoutACommandDoNothing) {
  NPnode* n = pinRoot();
  npSelectNode(n, data_);
  // A copy of the node before the keys, for comparing fields after them.
  NPnode before = *n;
  int tool = mouse()->tool;
  clear();
  for (int c : {1, 17, 200}) {  // Ctrl+A, Ctrl+Q, a character above 127
    press((unsigned char)c);
    release((unsigned char)c);
  }
  for (int k : {9, 10, 11, 12, 108}) {  // F9 to F12, Insert
    pressSpecial(k);
    releaseSpecial(k);
  }
  npKeyFlushReleases(data_);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(mouse()->tool, tool);
  EXPECT_EQ(current(), n);
  EXPECT_EQ(n->translate_rate.x, before.translate_rate.x);
  EXPECT_EQ(n->hide, before.hide);
  // A key without a command must not leave a release waiting either, or the next frame would have
  // something to issue.
  EXPECT_EQ(npKeyPendingReleases(), 0);
}

// --- modifiers --------------------------------------------------------------------------------

TEST_F(KeyTest, ShiftAloneIssuesNothingButTurnsTheNextCommand) {
  NPkey* key = &data_->io.key;
  clear();
  pressSpecial(112);
  EXPECT_EQ(key->shift, 1);
  EXPECT_EQ(key->shiftLeft, 1);
  EXPECT_EQ(text(), "") << "no command for the shift key";
  EXPECT_EQ(mouse()->tool, kNPtoolCombo);
  // With shift held the next-tool key steps back, from Combo (4) to Link (3). After shift is let
  // go, the same key steps forward to 4 again.
  press('T');  // next tool, with shift the previous one
  EXPECT_EQ(mouse()->tool, kNPtoolLink);
  release('T');
  releaseSpecial(112);
  EXPECT_EQ(key->shift, 0);
  press('t');
  EXPECT_EQ(mouse()->tool, kNPtoolCombo);
}

TEST_F(KeyTest, HeldBytesMakeShiftAndAlt) {
  NPkey* key = &data_->io.key;
  pressSpecial(112);
  pressSpecial(113);
  // The left key goes first while the right one stays down. The combined shift flag has to follow
  // both side bytes, so it drops only with the second release.
  releaseSpecial(112);
  EXPECT_EQ(key->shift, 1) << "the right shift is still held";
  releaseSpecial(113);
  EXPECT_EQ(key->shift, 0);

  pressSpecial(117);
  EXPECT_EQ(key->alt, 1);
  EXPECT_EQ(key->altRight, 1);
  // The mirror case for alt: the left key goes down before the right one comes up, so alt never
  // drops between them.
  pressSpecial(116);
  releaseSpecial(117);
  EXPECT_EQ(key->alt, 1);
  releaseSpecial(116);
  EXPECT_EQ(key->alt, 0);
}

TEST_F(KeyTest, ReleaseCharacter16ClearsTheWholeShiftState) {
  NPkey* key = &data_->io.key;
  pressSpecial(112);
  pressSpecial(113);
  // This arrives as a character release, not as a special key, and it clears both sides at once
  // even though neither key sent its own release.
  release(16);
  EXPECT_EQ(key->shift, 0);
  EXPECT_EQ(key->shiftLeft, 0);
  EXPECT_EQ(key->shiftRight, 0);
  // The next press has to work from the cleared state, so the flag isn't stuck at 0 after the
  // forced clear.
  pressSpecial(113);
  EXPECT_EQ(key->shift, 1);

  pressSpecial(116);
  // Character 18 does for alt what 16 does for shift.
  release(18);
  EXPECT_EQ(key->alt, 0);
  EXPECT_EQ(key->altLeft, 0);
}

TEST_F(KeyTest, AltTurnsTheMotionKeysIntoTurns) {
  NPnode* cam = current();
  pressSpecial(116);
  press('a');
  EXPECT_FLOAT_EQ(cam->translate_rate.x, 0.0f);
  // The three rates are added up so that the test doesn't depend on which axis the key turns
  // about; it only needs the turn to have started.
  EXPECT_NE(cam->rotate_rate.x + cam->rotate_rate.y + cam->rotate_rate.z, 0.0f);
  release('a');
  npKeyFlushReleases(data_);
  EXPECT_FLOAT_EQ(cam->rotate_rate.x + cam->rotate_rate.y + cam->rotate_rate.z, 0.0f)
      << "the release stops the turn it started";
}

// --- the console --------------------------------------------------------------------------

TEST_F(KeyTest, WithTheConsoleOpenKeysIssueNoCommands) {
  NPnode* cam = current();
  press('a');  // a motion started before the console opens
  ASSERT_FLOAT_EQ(cam->translate_rate.x, -data_->ctrl.rate);
  console()->mode = kNPconsoleModeCmd;
  release('a');
  npKeyFlushReleases(data_);
  // The release is dropped and not kept for later: the pending count further down is 0 while the
  // camera still moves.
  EXPECT_FLOAT_EQ(cam->translate_rate.x, -data_->ctrl.rate) << "no stop while the console is open";
  press('d');
  release('d');
  pressSpecial(4);  // F4
  releaseSpecial(4);
  npKeyFlushReleases(data_);
  // The d key would have set the rate to plus ctrl.rate, so the unchanged minus value shows that
  // its press was ignored too.
  EXPECT_FLOAT_EQ(cam->translate_rate.x, -data_->ctrl.rate);
  EXPECT_EQ(data_->io.gl.screenGrab, 0) << "no screenshot from the console";
  EXPECT_EQ(npKeyPendingReleases(), 0);

  // closed again: the key has to be pressed and released to stop
  console()->mode = kNPconsoleModeOff;
  press('a');
  release('a');
  npKeyFlushReleases(data_);
  EXPECT_FLOAT_EQ(cam->translate_rate.x, 0.0f);
}

TEST_F(KeyTest, EscClosesTheConsoleAndTogglesFullScreenOtherwise) {
  console()->mode = kNPconsoleModeCmd;
  console()->active = 1;
  // Taken before the first Esc, so the same value can show both that this Esc left full screen
  // alone and that the second one flipped it, 0 to 1 or 1 to 0.
  int fullscreen = data_->io.gl.fullscreen;
  press(27);
  release(27);
  npKeyFlushReleases(data_);
  EXPECT_EQ(console()->mode, kNPconsoleModeOff);
  EXPECT_EQ(console()->active, 0);
  EXPECT_EQ(data_->io.gl.fullscreen, fullscreen) << "the Esc that closes the console stays there";
  press(27);  // no window: the toggle flips the setting
  EXPECT_EQ(data_->io.gl.fullscreen, 1 - fullscreen);
}

TEST_F(KeyTest, RightArrowMovesTheConsoleCursorAndEndsTheSelection) {
  NPconsole* c = console();
  c->mode = kNPconsoleModeCmd;
  snprintf(c->inputText, sizeof c->inputText, "%s", "abc");
  c->cursor = 1;
  // Set so that the arrow has something to end; the cursor starts at 1 of "abc" so that one step
  // right stays inside the text.
  c->selectAll = 1;
  pressSpecial(102);
  EXPECT_EQ(c->cursor, 2);
  EXPECT_EQ(c->selectAll, 0);
  releaseSpecial(102);
  EXPECT_EQ(c->cursor, 2) << "releases do nothing in the console";
}

TEST_F(KeyTest, UpAndDownInTheTagEditorMoveTheCursor) {
  NPconsole* c = console();
  NPnode* n = pinRoot();
  npSelectNode(n, data_);
  // The editor state is set by hand: the tag tool, a current node, and the same five-letter text
  // in the input line and in the node's title.
  mouse()->tool = kNPtoolTag;
  c->mode = kNPconsoleModeTagEdit;
  snprintf(c->inputText, sizeof c->inputText, "%s", "title");
  snprintf(n->textTag->title, sizeof n->textTag->title, "%s", "title");
  c->cursor = 3;
  pressSpecial(101);  // Up: as Left
  EXPECT_EQ(c->cursor, 2);
  pressSpecial(103);  // Down: as Right
  pressSpecial(103);
  // 3 went to 2 with Up, then two Downs give 4, still short of the end of the five letters, so no
  // limit plays a part.
  EXPECT_EQ(c->cursor, 4);
  EXPECT_EQ(c->selectAll, 0);
}

// --- the repeat of a held key -----------------------------------------------------------------

TEST_F(KeyTest, ARepeatPairKeepsTheMotionAndARealReleaseStopsIt) {
  NPnode* cam = current();
  press('d');
  // X11's repeat of a held key: a release and a press together, before the next frame
  for (int i = 0; i < 5; i++) {
    release('d');
    press('d');
  }
  // Each press of d took back the release waiting just before it, so after five pairs none is left
  // and the camera never stopped.
  EXPECT_EQ(npKeyPendingReleases(), 0);
  npKeyFlushReleases(data_);
  EXPECT_FLOAT_EQ(cam->translate_rate.x, data_->ctrl.rate);
  release('d');
  EXPECT_FLOAT_EQ(cam->translate_rate.x, data_->ctrl.rate) << "the stop waits for the frame";
  EXPECT_EQ(npKeyPendingReleases(), 1);
  // The 0 shows that an issued release isn't part of the returned count; in the mouse tests the
  // count is the number of queued pointer moves.
  EXPECT_EQ(npInputDrain(data_), 0);  // the frame's drain issues it
  EXPECT_FLOAT_EQ(cam->translate_rate.x, 0.0f);
  EXPECT_EQ(npKeyPendingReleases(), 0);
}

TEST_F(KeyTest, ARepeatedStepKeyStepsAgain) {
  std::vector<NPnode*> roots;
  // Five roots leave room for three steps without reaching the end of the list.
  for (int i = 0; i < 5; i++) roots.push_back(pinRoot());
  npSelectNode(roots[0], data_);
  pressSpecial(102);  // Right: next root
  for (int i = 0; i < 2; i++) {
    releaseSpecial(102);
    pressSpecial(102);
  }
  releaseSpecial(102);
  npKeyFlushReleases(data_);
  // The first press and two repeats make three steps, 0 to 1 to 2 to 3. Each repeat counts as a
  // step of its own, unlike for a motion key, where it changes nothing.
  EXPECT_EQ(current(), roots[3]);
}

TEST_F(KeyTest, AnotherKeyLetsAHeldBackReleaseRunFirst) {
  NPnode* cam = current();
  press('w');
  release('w');
  press('d');  // a different key: w's stop runs before d starts
  EXPECT_EQ(npKeyPendingReleases(), 0);
  // Had the new press discarded w's release instead of running it, the camera would go on along y
  // with no key held.
  EXPECT_FLOAT_EQ(cam->translate_rate.y, 0.0f);
  EXPECT_FLOAT_EQ(cam->translate_rate.x, data_->ctrl.rate);
}

TEST_F(KeyTest, AHeldBackReleaseKeepsTheModifiersOfItsTime) {
  NPnode* cam = current();
  pressSpecial(116);  // alt: the a key turns
  press('a');
  float turning = cam->rotate_rate.x + cam->rotate_rate.y + cam->rotate_rate.z;
  ASSERT_NE(turning, 0.0f);
  release('a');       // held back, with alt held
  releaseSpecial(116);  // alt goes before the frame issues a's stop
  EXPECT_EQ(data_->io.key.alt, 0);
  // Alt is already up here. Read with the present modifiers, the release would stop a move that
  // never began and leave the turn running.
  npKeyFlushReleases(data_);
  EXPECT_FLOAT_EQ(cam->rotate_rate.x + cam->rotate_rate.y + cam->rotate_rate.z, 0.0f)
      << "the stop of the turn, not of a move";
  // The modifiers kept with the release apply only while it is issued and must not stay set
  // afterwards.
  EXPECT_EQ(data_->io.key.alt, 0);
}

TEST_F(KeyTest, CallbacksPassTheKeyOn) {
  NPnode* cam = current();
  npGlutKeyDown('e', 5, 5);
  // The two extra arguments of the callbacks are the pointer position; the test only needs the key
  // to arrive and start the upward motion.
  EXPECT_GT(cam->translate_rate.z, 0.0f);
  npGlutKeyUp('e', 5, 5);
  // Uses the frame's drain in place of the direct flush, so the path from callback to stop is the
  // one a running program takes.
  npInputDrain(data_);
  EXPECT_FLOAT_EQ(cam->translate_rate.z, 0.0f);
  npGlutKeyDownSpecial(112, 0, 0);
  EXPECT_EQ(data_->io.key.shift, 1);
  npGlutKeyUpSpecial(112, 0, 0);
  EXPECT_EQ(data_->io.key.shift, 0);
}

}  // namespace
