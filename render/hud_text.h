// The tool, pick mode and axis texts: written on the HUD's items and posted with their help
// lines. Commands, input and the load thread's hand-over all post them.
#pragma once

struct NPdata;
struct NPnode;

// Shows the current tool on item (NULL: the HUD's tool item) and posts it with its help lines.
// From another thread (a file load) the text is shown by the next frame instead.
void npPostTool(NPnode* item, NPdata* data);
// Shows the current pick mode on item and posts it with its help lines.
void npPostMode(NPnode* item, NPdata* data);
// Posts the axis locks ("axes: XYZ" ... "axes: None").
void npPostAxes(NPdata* data);

// Runs a tool text asked for by another thread (postToolRequest: a load, or npPostTool off the
// main thread); the frame drain and the overlay pass call it.
void npPostToolDrain(NPdata* data);

// The 9-character names ("Combo    "); "Other    " for values outside the tables.
const char* npToolName(int tool);
const char* npPickModeName(int mode);
