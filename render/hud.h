// Heads-up display items: the column of boxes at the top left of the window, each a kNodeHUD
// child of the HUD root roots[3], its text the node's text tag.
#pragma once

struct NPdata;
struct NPnode;

// Creates the HUD root and its 26 items (hudType = child index); returns the last item.
NPnode* npInitHUD(NPdata* data);
// The HUD root's child of that hudType, or NULL when there is none.
NPnode* npHUDItem(NPdata* data, int hudType);
// Sets an item's text (cut to the title) and lays its tag out again.
void npHUDSetText(NPnode* item, const char* text);
// Rewrites the item texts and colours from the current state and draws items 5 to 25 in the
// overlay's screen space (origin at the window centre, one unit one pixel).
void npDrawHUDItems(NPdata* data);
// The texts and colours alone (what npDrawHUDItems writes before it draws). No GL.
void npUpdateHUDItems(NPdata* data);
// The compass text of a heading in degrees, e.g. "    45.00 NE   ".
void npHUDCompassText(float heading, char* out, int size);

// How items 6 to 9 show the current node.
enum { kNPhudShowPlain = 0, kNPhudShowScale = 1, kNPhudShowRotate = 2, kNPhudShowMove = 3 };
int npHUDDisplayKind(NPdata* data);
