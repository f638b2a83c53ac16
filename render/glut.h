// The freeglut window, GL start-up and the frame loop.
#pragma once

struct NPdata;

extern int gFirstFrame;   // 1 until the first frame has run the command-line flags
extern int gResizeCount;  // reshape calls so far

// Opens the window (hidden until the display lists and textures exist) and starts GL.
void npInitGlut(NPdata* data);
void npGlutEventFuncs(void);

// One frame: updates, first-frame flags, draw (or a pending capture), the hold to the target
// frame period, swap. Works on gData.
void npGlutDisplay(void);
void npGlutIdle(void);
// The reshape callback. From another thread the new size is handed to the next frame.
void npGLResizeScene(int w, int h);
void npResizeConsole(NPdata* data);
// Toggles full screen. From another thread the toggle is handed to the next frame.
void npGlutFullScreen(NPdata* data);

// Seconds to sleep after a frame whose work ended `elapsed` seconds after the previous one.
double npFrameSleepTime(double elapsed, double targetPeriod);

// GL and freeglut belong to one thread: the one that opened the window (or, before that, the
// first to draw). Calls from any other thread are refused or handed over.
void npClaimGLThread(void);
bool npOnGLThread(void);
// True on a thread other than the GL thread once that is known; never claims.
bool npOffGLThread(void);
void npGLThreadRefused(const char* what);
// Runs the requests other threads handed over (full-screen toggles, resizes). Main thread, at
// the start of a frame.
void npDrainGLRequests(NPdata* data);
