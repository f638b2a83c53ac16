// The freeglut window, GL start-up and the frame loop.
#pragma once

struct NPdata;

void npInitGlut(NPdata* data);
// Places the console box for the current window size and console level.
void npResizeConsole(NPdata* data);
// Toggles full screen.
void npGlutFullScreen(NPdata* data);
