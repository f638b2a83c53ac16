// The window's start-up and the frame loop.
#pragma once

struct NPdata;

extern int gFirstFrame;  // 1 until the first frame has run the command-line flags

// Opens the window (hidden until the display lists and textures exist), starts GL and wires the
// callbacks of input, console and the frame.
void npInitGlut(NPdata* data);
void npGlutEventFuncs(void);

// One frame: hand-overs, updates, first-frame flags, draw (or a pending capture), the hold to
// the target frame period, swap. Works on gData.
void npGlutDisplay(void);
