// The little of X11 that freeglut does not cover: whether a window manager makes windows full
// screen on request, and what happens when the connection to the X server is lost.
#pragma once

// True when the running window manager handles full-screen requests (_NET_WM_STATE_FULLSCREEN
// among its _NET_SUPPORTED hints). Without one, freeglut's own fallback places the window off
// the screen's corner, so the window code covers the screen itself. Asked once, with the
// program's window current; later answers repeat the first.
bool npXFullScreenByWM(void);

// Window requests sent to the X server at once (freeglut keeps its own until the callback that
// made them has returned, so two in one callback, around a dialog that holds the main thread,
// would reach the server as one). They act on the window of the current GL context; false when
// there is none.
// Asks the window manager to make the window full screen, or to end it.
bool npXRequestFullScreen(bool on);
// Moves and sizes the window's drawing area (a window manager places its frame at x, y).
bool npXMoveResizeWindow(int x, int y, int width, int height);
bool npXMoveWindow(int x, int y);

// Called when the X connection is lost, instead of Xlib's exit(): it must end the process.
typedef void (*NPxLostFn)(void);
// Installs lost as the X I/O error handler (Xlib calls it on a broken connection).
void npXSetConnectionLostHandler(NPxLostFn lost);
