// Keyboard: the held modifiers, key codes, the key map and the key callbacks.
#include "input/key.h"

#include <cstring>

#include "console/console.h"
#include "ctrl/command.h"
#include "core/lock.h"
#include "core/npdata.h"
#include "render/glut.h"

namespace {

// freeglut special key numbers used here.
enum {
  kGlutKeyLeft = 100,
  kGlutKeyUp = 101,
  kGlutKeyRight = 102,
  kGlutKeyDown = 103,
  kGlutKeyShiftL = 112,
  kGlutKeyShiftR = 113,
  kGlutKeyAltL = 116,
  kGlutKeyAltR = 117
};

// The release codes of the first character events: Windows' shift and alt virtual keys.
enum { kCharShift = 16, kCharAlt = 18 };

// ---- key codes ----

// Key code by character, -1 where there is none; built once from the rows below.
int gAsciiCode[128];
bool gAsciiReady = false;

void buildAsciiCodes(void) {
  for (int i = 0; i < 128; i++) gAsciiCode[i] = -1;
  struct Row {
    int code;
    const char* chars;
  };
  static const Row rows[] = {
      {0, "aA"},   {1, "sS"},   {2, "dD"},   {3, "fF"},   {4, "hH"},   {5, "gG"},   {6, "zZ"},
      {7, "xX"},   {8, "cC"},   {9, "vV"},   {11, "bB"},  {12, "qQ"},  {13, "wW"},  {14, "eE"},
      {15, "rR"},  {16, "yY"},  {17, "tT"},  {18, "1!"},  {19, "2@"},  {20, "3#"},  {21, "4$"},
      {22, "6^"},  {23, "5%"},  {24, "=+"},  {25, "9("},  {26, "7&"},  {27, "-_"},  {28, "8*"},
      {29, "0)"},  {30, "]}"},  {31, "oO"},  {32, "uU"},  {33, "[{"},  {34, "iI"},  {35, "pP"},
      {36, "\r"},  {37, "lL"},  {38, "jJ"},  {39, "'\""}, {40, "kK"},  {41, ";:"},  {42, "\\|"},
      {43, ",<"},  {44, "/?"},  {45, "nN"},  {46, "mM"},  {47, ".>"},  {48, "\t"},  {49, " "},
      {50, "`~"},  {51, "\x7f"}, {52, "\b"}, {53, "\x1b"}};
  for (const Row& row : rows)
    for (const char* c = row.chars; *c; c++) gAsciiCode[(unsigned char)*c] = row.code;
  gAsciiReady = true;
}

}  // namespace

int npKeyCode(int key, int kind) {
  if (kind == kNPkeyKindAscii) {
    if (!gAsciiReady) buildAsciiCodes();
    if (key < 0 || key > 127) return kNPkeyNone;
    return gAsciiCode[key];
  }
  if (kind != kNPkeyKindSpecial) return kNPkeyNone;
  switch (key) {
    case 1: return kNPkeyF1;
    case 2: return kNPkeyF2;
    case 3: return kNPkeyF3;
    case 4: return kNPkeyF4;
    case 5: return kNPkeyF5;
    case 6: return kNPkeyF6;
    case 7: return kNPkeyF7;
    case 8: return kNPkeyF8;
    case kGlutKeyLeft: return kNPkeyLeft;
    case kGlutKeyUp: return kNPkeyUp;
    case kGlutKeyRight: return kNPkeyRight;
    case kGlutKeyDown: return kNPkeyDown;
    case 104: return kNPkeyPageUp;
    case 105: return kNPkeyPageDown;
    case 106: return kNPkeyHome;
    case 107: return kNPkeyEnd;
    default: return kNPkeyNone;
  }
}

// ---- the key map ----

void npInitKey(NPdata* data) {
  npClaimGLThread();  // start-up runs on the thread that later runs the frames
  NPkey* key = &data->io.key;
  memset(key, 0, sizeof *key);

  struct Entry {
    int code, down, up;
  };
  static const Entry entries[] = {
      {kNPkeyA, kNPcmdMoveXNeg, kNPcmdMoveXNegStop},
      {kNPkeyD, kNPcmdMoveXPos, kNPcmdMoveXPosStop},
      {kNPkeyW, kNPcmdMoveYPos, kNPcmdMoveYPosStop},
      {kNPkeyS, kNPcmdMoveYNeg, kNPcmdMoveYNegStop},
      {kNPkeyE, kNPcmdMoveZPos, kNPcmdMoveZPosStop},
      {kNPkeyQ, kNPcmdMoveZNeg, kNPcmdMoveZNegStop},
      {kNPkeyZ, kNPcmdScaleRate, kNPcmdScaleStop},
      {kNPkeyLeft, kNPcmdPrev, kNPcmdPrevStop},
      {kNPkeyRight, kNPcmdNext, kNPcmdNextStop},
      {kNPkeyDown, kNPcmdParent, kNPcmdParentStop},
      {kNPkeyUp, kNPcmdChild, kNPcmdChildStop},
      {kNPkeyF, kNPcmdFreeze, 0},
      {kNPkeyH, kNPcmdHide, 0},
      {kNPkeyG, kNPcmdGrid, 0},
      {kNPkeyX, kNPcmdAxes, 0},
      {kNPkeyC, kNPcmdCamera, 0},
      {kNPkeyV, kNPcmdTextureNext, 0},
      {kNPkeyB, kNPcmdBackground, 0},
      {kNPkeyR, kNPcmdRatio, 0},
      {kNPkeyY, kNPcmdSegments, 0},
      {kNPkeyT, kNPcmdToolNext, 0},
      {kNPkey1, kNPcmdScene1, 0},
      {kNPkey2, kNPcmdScene2, 0},
      {kNPkey3, kNPcmdScene3, 0},
      {kNPkey4, kNPcmdVideoCapture, 0},
      {kNPkey5, kNPcmdFileViz, 0},
      {kNPkey6, kNPcmdGitViz, 0},
      {kNPkey7, kNPcmdDemoGrid, 0},
      {kNPkey8, kNPcmdAlphaMode, 0},
      {kNPkey9, kNPcmdAlphaDown, 0},
      {kNPkey0, kNPcmdAlphaUp, 0},
      {kNPkeyMinus, kNPcmdColorPrev, 0},
      {kNPkeyEqual, kNPcmdColorNext, 0},
      {kNPkeyRightBracket, kNPcmdSetHigh, 0},
      {kNPkeyLeftBracket, kNPcmdSetLow, 0},
      {kNPkeyO, kNPcmdGeometryNext, 0},
      {kNPkeyU, kNPcmdBrowser, 0},
      {kNPkeyI, kNPcmdTagMode, 0},
      {kNPkeyP, kNPcmdChannelFiles, 0},
      {kNPkeyReturn, kNPcmdConsole, 0},
      {kNPkeyL, kNPcmdFileOpen, 0},
      {kNPkeyJ, kNPcmdTopoNext, 0},
      {kNPkeyK, kNPcmdSaveScene, 0},
      {kNPkeySemicolon, kNPcmdDatabaseUpdate, 0},
      {kNPkeyBackslash, kNPcmdSubsample, 0},
      {kNPkeyComma, kNPcmdChannelPrev, 0},
      {kNPkeySlash, kNPcmdDatabase, 0},
      {kNPkeyN, kNPcmdNew, 0},
      {kNPkeyM, kNPcmdHudLevel, 0},
      {kNPkeyPeriod, kNPcmdChannelNext, 0},
      {kNPkeyTab, kNPcmdPin, 0},
      {kNPkeySpace, kNPcmdPause, 0},
      {kNPkeyGrave, kNPcmdSelectAll, 0},
      {kNPkeyDelete, kNPcmdDelete, 0},
      {kNPkeyBackspace, kNPcmdDelete, 0},
      {kNPkeyEscape, kNPcmdFullscreen, 0},
      {kNPkeyF4, kNPcmdScreenshot, 0},
  };
  for (const Entry& e : entries) {
    key->keyMap[kNPkeyMapDown * kNPkeyMapCodes + e.code] = e.down;
    key->keyMap[kNPkeyMapUp * kNPkeyMapCodes + e.code] = e.up;
  }
}

namespace {

int keyMapEntry(int code, int bank, NPdata* data) {
  if (code < 0 || code >= kNPkeyMapCodes || bank < 0 || bank >= kNPkeyMapBanks) return 0;
  return data->io.key.keyMap[bank * kNPkeyMapCodes + code];
}

}  // namespace

void npKeyDispatch(int code, int bank, NPdata* data) {
  if (code == kNPkeyNone) return;
  int command = keyMapEntry(code, bank, data);
  if (command) npCtrlCommand(command, data);
}

// ---- held-back releases ----

namespace {

// On X11 a held key repeats as release and press pairs that arrive together. A release's command
// waits for the start of the next frame; a press of the same key before then is the repeat, and
// the release is dropped, so a motion key held down moves on without a stop between repeats.
struct PendingRelease {
  int code;
  unsigned char shift, alt;  // as they were at the release; the stop commands read them
};
PendingRelease gPending[kNPkeyPendingMax];
int gPendingCount = 0;

// Takes the i-th held-back release out of the list, keeping the order of the rest.
PendingRelease takeRelease(int i) {
  PendingRelease release = gPending[i];
  memmove(&gPending[i], &gPending[i + 1], (size_t)(gPendingCount - i - 1) * sizeof gPending[0]);
  gPendingCount--;
  return release;
}

void runRelease(const PendingRelease& release, NPdata* data) {
  NPkey* key = &data->io.key;
  unsigned char shift = key->shift, alt = key->alt;
  key->shift = release.shift;
  key->alt = release.alt;
  npKeyDispatch(release.code, kNPkeyMapUp, data);
  key->shift = shift;
  key->alt = alt;
}

// Forgets the held-back release of the code, if there is one; true when there was.
bool dropRelease(int code) {
  for (int i = 0; i < gPendingCount; i++) {
    if (gPending[i].code != code) continue;
    takeRelease(i);
    return true;
  }
  return false;
}

void holdRelease(int code, NPdata* data) {
  if (keyMapEntry(code, kNPkeyMapUp, data) == 0) return;  // nothing to issue
  dropRelease(code);  // one release of a key is enough
  if (gPendingCount >= kNPkeyPendingMax) runRelease(takeRelease(0), data);
  gPending[gPendingCount++] = {code, data->io.key.shift, data->io.key.alt};
}

}  // namespace

int npKeyPendingReleases(void) { return gPendingCount; }

int npKeyFlushReleases(NPdata* data) {
  if (!data) data = gData;
  int ran = 0;
  // a command may post further key events only through the callbacks, never from here
  while (gPendingCount > 0) {
    PendingRelease first = takeRelease(0);
    if (data) {
      runRelease(first, data);
      ran++;
    }
  }
  return ran;
}

// ---- the key event ----

namespace {

void updateHeldKeys(int key, int type, NPkey* k) {
  if (type == kNPkeyEventAsciiUp) {
    if (key == kCharShift) k->shift = k->shiftLeft = k->shiftRight = 0;
    if (key == kCharAlt) k->alt = k->altLeft = k->altRight = 0;
  } else if (type == kNPkeyEventSpecialDown || type == kNPkeyEventSpecialUp) {
    unsigned char held = type == kNPkeyEventSpecialDown ? 1 : 0;
    switch (key) {
      case kGlutKeyShiftL: k->shiftLeft = held; break;
      case kGlutKeyShiftR: k->shiftRight = held; break;
      case kGlutKeyAltL: k->altLeft = held; break;
      case kGlutKeyAltR: k->altRight = held; break;
      default: break;
    }
  }
  k->shift = (k->shiftLeft || k->shiftRight) ? 1 : 0;
  k->alt = (k->altLeft || k->altRight) ? 1 : 0;
}

// A key while the console is open: characters edit the input, the arrows move in it.
void keyToConsole(int key, int type, NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  if (type == kNPkeyEventAsciiDown) {
    npConsoleKey(key, kNPconsoleKeyKindAscii, data);
    return;
  }
  if (type != kNPkeyEventSpecialDown) return;  // releases issue nothing
  switch (key) {
    case kGlutKeyLeft:
      npConsoleKey(kNPkeyLeft, kNPconsoleKeyKindSpecial, data);
      break;
    case kGlutKeyRight:
      console->cursor++;
      npConsoleLayout(console, data);  // keeps the cursor within the input
      console->selectAll = 0;
      break;
    case kGlutKeyUp:
    case kGlutKeyDown: {
      bool up = key == kGlutKeyUp;
      if (console->mode == kNPconsoleModeCmd)
        npConsoleExecute(console, data);
      else if (console->mode == kNPconsoleModeTagEdit)
        npConsoleKey(up ? kNPkeyLeft : kNPkeyRight, kNPconsoleKeyKindSpecial, data);
      else if (console->mode == kNPconsoleModeDB)
        npConsoleKey(up ? kNPkeyUp : kNPkeyDown, kNPconsoleKeyKindSpecial, data);  // menu pages
      console->selectAll = 0;
      break;
    }
    default:
      break;
  }
}

}  // namespace

void npKeyEvent(int key, int type) {
  NPdata* data = gData;
  if (!data) return;
  NPkey* k = &data->io.key;

  updateHeldKeys(key, type, k);

  bool press = type == kNPkeyEventAsciiDown || type == kNPkeyEventSpecialDown;
  bool ascii = type == kNPkeyEventAsciiDown || type == kNPkeyEventAsciiUp;
  int code = npKeyCode(key, ascii ? kNPkeyKindAscii : kNPkeyKindSpecial);
  bool consoleOpen = data->io.gl.overlay.console.mode > kNPconsoleModeOff;

  // the repeat of a held key: its release is dropped; any other event first lets earlier
  // releases run, so commands keep the order of the keys
  if (press && !consoleOpen && code != kNPkeyNone) dropRelease(code);
  npKeyFlushReleases(data);

  if (consoleOpen) {
    keyToConsole(key, type, data);
    return;
  }
  if (press)
    npKeyDispatch(code, kNPkeyMapDown, data);
  else if (code != kNPkeyNone)
    holdRelease(code, data);
}

// ---- callbacks ----

void npGlutKeyDown(unsigned char key, int x, int y) {
  (void)x, (void)y;
  NPsceneGuard hold;
  npKeyEvent(key, kNPkeyEventAsciiDown);
}

void npGlutKeyUp(unsigned char key, int x, int y) {
  (void)x, (void)y;
  NPsceneGuard hold;
  npKeyEvent(key, kNPkeyEventAsciiUp);
}

void npGlutKeyDownSpecial(int key, int x, int y) {
  (void)x, (void)y;
  NPsceneGuard hold;
  npKeyEvent(key, kNPkeyEventSpecialDown);
}

void npGlutKeyUpSpecial(int key, int x, int y) {
  (void)x, (void)y;
  NPsceneGuard hold;
  npKeyEvent(key, kNPkeyEventSpecialUp);
}
