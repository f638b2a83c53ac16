// Mouse: buttons, clicks, drag modes, the wheel, motion averaging and the camera target.
#pragma once

#include "input/input_types.h"

struct NPdata;

// Defaults of NPmouse and of the click, drag and averaging state.
void npInitMouse(NPdata* data);
// Once a frame, before the node and camera motion: averages the pointer motion.
void npUpdateMouse(NPdata* data);

// The freeglut mouse callbacks. On X11 freeglut may hand the wheel over as buttons 3 (up) and 4
// (down); npGlutMouse passes them to the wheel. Other threads (the OSC pad) may call
// npGlutMotion: the move is then queued for the main thread.
void npGlutMouse(int button, int state, int x, int y);
void npGlutMotion(int x, int y);
void npGlutPassiveMotion(int x, int y);
void npGlutMouseWheel(int wheel, int direction, int x, int y);

// The pointer move hand-over: any thread posts a move in window coordinates (y down); the frame
// drain (npInputDrain) runs them as npGlutMotion on the main thread. Returns how many ran.
void npMousePostMotion(int x, int y);
int npMouseDrainMotion(NPdata* data);
int npMousePendingMotion(void);
// Moves waiting beyond this are folded into the newest one; the deltas add up the same.
enum { kNPmouseMoveQueueMax = 256 };

// The HUD column, in window coordinates (y down): a Select press inside it shows no rectangle.
enum { kNPhudColumnLeft = 6, kNPhudColumnRight = 149, kNPhudColumnTop = 21, kNPhudColumnBottom = 379 };

// freeglut's buttons and states, and the wheel buttons of X11.
enum {
  kNPmouseButtonLeft = 0,
  kNPmouseButtonMiddle = 1,
  kNPmouseButtonRight = 2,
  kNPmouseButtonWheelUp = 3,
  kNPmouseButtonWheelDown = 4,
  kNPmouseDown = 0,
  kNPmouseUp = 1
};
