// The freeglut window: its GL thread, size, full screen and window settings.
// The rendering layer (window, draw pass, scene placement, links, grids, geometry, HUD, overlay,
// text tags, textures, screenshots) calls core, platform, files (file types) and video (the
// capture textures); the frame loop that drives it is wired by the program's top (app/frame).
#pragma once

struct NPdata;
struct NPwindowSettings;

extern int gResizeCount;  // reshape calls so far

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

// Shows the window at the end of start-up: full screen when set, else at position_xy.
void npShowWindow(NPdata* data);
// Once a frame, after the swap: while windowed, keeps position_xy as the window's position (and
// brings a window that was moved or left full screen to its place first).
void npUpdateWindowPlace(NPdata* data);

// Applies fullscreen, position_xy and window_size_xy to the window. Off the main thread it only
// asks the main thread to do it (windowGeometryRequest).
void npApplyWindowGeometry(NPdata* data);
// A globals file's window settings (the files layer's window hook): on the main thread written
// into the settings and applied at once; from another thread kept for the next frame, so that
// only the main thread writes the window settings.
void npTakeWindowSettings(const NPwindowSettings* settings, NPdata* data);
// Main thread, at the start of a frame: applies window settings that a load thread read.
void npDrainWindowGeometry(NPdata* data);
