// Keyboard and mouse state, key codes, drag modes, pick modes and tools.
#pragma once

#include "core/fields.h"

struct NPnode;

// Key codes: the Macintosh virtual key numbers of a US keyboard. A character and its shifted
// symbol share a code; -1 is a key without a code.
enum {
  kNPkeyNone = -1,
  kNPkeyA = 0,
  kNPkeyS = 1,
  kNPkeyD = 2,
  kNPkeyF = 3,
  kNPkeyH = 4,
  kNPkeyG = 5,
  kNPkeyZ = 6,
  kNPkeyX = 7,
  kNPkeyC = 8,
  kNPkeyV = 9,
  kNPkeyB = 11,
  kNPkeyQ = 12,
  kNPkeyW = 13,
  kNPkeyE = 14,
  kNPkeyR = 15,
  kNPkeyY = 16,
  kNPkeyT = 17,
  kNPkey1 = 18,
  kNPkey2 = 19,
  kNPkey3 = 20,
  kNPkey4 = 21,
  kNPkey6 = 22,
  kNPkey5 = 23,
  kNPkeyEqual = 24,
  kNPkey9 = 25,
  kNPkey7 = 26,
  kNPkeyMinus = 27,
  kNPkey8 = 28,
  kNPkey0 = 29,
  kNPkeyRightBracket = 30,
  kNPkeyO = 31,
  kNPkeyU = 32,
  kNPkeyLeftBracket = 33,
  kNPkeyI = 34,
  kNPkeyP = 35,
  kNPkeyReturn = 36,
  kNPkeyL = 37,
  kNPkeyJ = 38,
  kNPkeyQuote = 39,
  kNPkeyK = 40,
  kNPkeySemicolon = 41,
  kNPkeyBackslash = 42,
  kNPkeyComma = 43,
  kNPkeySlash = 44,
  kNPkeyN = 45,
  kNPkeyM = 46,
  kNPkeyPeriod = 47,
  kNPkeyTab = 48,
  kNPkeySpace = 49,
  kNPkeyGrave = 50,
  kNPkeyDelete = 51,
  kNPkeyBackspace = 52,
  kNPkeyEscape = 53,
  kNPkeyF5 = 96,
  kNPkeyF6 = 97,
  kNPkeyF7 = 98,
  kNPkeyF3 = 99,
  kNPkeyF8 = 100,
  kNPkeyHome = 115,
  kNPkeyPageUp = 116,
  kNPkeyF4 = 118,
  kNPkeyEnd = 119,
  kNPkeyF2 = 120,
  kNPkeyPageDown = 121,
  kNPkeyF1 = 122,
  kNPkeyLeft = 123,
  kNPkeyRight = 124,
  kNPkeyDown = 125,
  kNPkeyUp = 126
};

// What npKeyCode is given: a character, or a freeglut special key number.
enum { kNPkeyKindAscii = 1, kNPkeyKindSpecial = 2 };

// Event types of npKeyEvent.
enum {
  kNPkeyEventAsciiDown = 1,
  kNPkeyEventAsciiUp = 2,
  kNPkeyEventSpecialDown = 3,
  kNPkeyEventSpecialUp = 4
};

// The key map: banks of command codes indexed by key code; only banks 1 and 3 are read.
enum {
  kNPkeyMapBanks = 8,
  kNPkeyMapCodes = 256,
  kNPkeyMapDown = 1,  // command on press
  kNPkeyMapUp = 3     // command on release
};

// Drag modes (NPmouse cam_mode); 3 is not used.
enum {
  kNPmouseModeNull = 0,
  kNPmouseModeCamLook = 1,   // set only through the globals map
  kNPmouseModeCamFly = 2,
  kNPmouseModeCamExamXZ = 4,
  kNPmouseModeCamExamXY = 5,
  kNPmouseModeDragXZ = 6,
  kNPmouseModeDragXY = 7
};

enum {
  kNPmouseAvgFrames = 10,      // frames the pointer motion is averaged over
  kNPmouseDragThreshold = 20   // squared pixels of motion that turn a click into a drag
};
constexpr double kNPmouseClickTime = 0.45;  // seconds between press and release for a click

// Pick modes.
enum { kNPmodeCamera = 1, kNPmodeGrid = 2, kNPmodePin = 3 };

// Tools.
enum {
  kNPtoolNone = 0,
  kNPtoolSelect = 1,
  kNPtoolCreate = 2,
  kNPtoolLink = 3,
  kNPtoolCombo = 4,
  kNPtoolMove = 5,
  kNPtoolRotate = 6,
  kNPtoolSize = 7,
  kNPtoolTopo = 8,
  kNPtoolGeometry = 9,
  kNPtoolColor = 10,
  kNPtoolTexture = 11,
  kNPtoolHide = 12,
  kNPtoolTag = 13,
  kNPtoolAlpha = 14,
  kNPtoolChannel = 15,
  kNPtoolFreeze = 16,
  kNPtoolSetHigh = 17,
  kNPtoolSetLow = 18,
  kNPtoolCount = 19
};

// Keyboard state and the key map.
struct NPkey {
  unsigned char shift;  // left or right shift held
  unsigned char alt;    // left or right alt held
  unsigned char shiftLeft, shiftRight;
  unsigned char altLeft, altRight;
  int repeatCount;  // steps in a row of the next/previous commands with shift
  int keyMap[kNPkeyMapBanks * kNPkeyMapCodes];  // keyMap[bank * 256 + code]; 0 no command
};

// Mouse state: buttons, drag mode, averaged motion, camera target and the pending link end.
struct NPmouse {
  int cursorUpdate;  // set by passive motion; the draw pass sets the cursor and clears it
  int cam_mode;      // kNPmouseMode...
  int pick_mode;     // kNPmode...
  int tool;          // kNPtool...
  unsigned char buttonL;
  unsigned char buttonR;
  unsigned char singleClick;  // the last release came within kNPmouseClickTime of its press
  NPintXY previous;           // pointer of the last event, window coordinates with y down
  float flySpeed;
  NPfloatXY deltaAvg;    // this frame's motion averaged over kNPmouseAvgFrames
  NPfloatXY deltaAccum;  // motion since the last frame
  NPfloatXYZ targetEye;  // camera position that looks at target from the camera distance
  NPfloatXYZ target;
  int targetSet;  // the camera moves toward targetEye and clears it on arrival
  unsigned char createNodeRequest;  // a Create click waits for a quick release
  NPnode* linkNodeA;  // first end chosen with the Link tool
};
