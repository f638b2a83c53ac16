// The overlay pass: text tags, the Select tool's region, the frame rate, the console and the
// HUD items, drawn flat in screen space after the scene (origin at the window centre, one unit
// one pixel, y up). In a pick frame only the text tags and HUD items are drawn, in id colours.
#pragma once

struct NPdata;

void npDrawHUD(NPdata* data);
// The Select tool's drag rectangle (the region node), when it is shown. Works on gData.
void npDrawSelectRegion(void);
// Writes and draws the frame-rate box at the top right.
void npDrawFPS(NPdata* data);
// The console box, its text rows and its cursor.
void npDrawConsole(NPdata* data);

// Text rows the console box shows for its level and mode.
int npConsoleRows(const NPdata* data);
// Writes the frame-rate text ("FPS:%6.2f") into the frame-rate tag and lays it out.
void npUpdateFPSTag(NPdata* data);
