// Text tag drawing: a filled box, an optional border and one line of 9x15 bitmap text, in the
// overlay's screen space (one unit one pixel). In a pick frame a node's box is its id colour.
#pragma once

struct NPdata;
struct NPnode;
struct NPtextTag;

enum { kNPtagTextX = 5, kNPtagTextY = 6 };  // text origin inside a tag box

// Draws the tag of every node in the frame's text tag list at its screen position, then empties
// the list. Works on gData.
void npDrawTextTags(void);
// Draws one node's tag with its lower-left corner at the current origin.
void npDrawNodeTag(NPnode* node, NPdata* data);
// Draws a free-standing tag (the frame-rate box) at the current origin.
void npDrawTag(NPtextTag* tag);
// Draws a zero-terminated text at the current raster position in GLUT_BITMAP_9_BY_15.
void npDrawBitmapText(const char* text);
// The same for at most length characters of text (it stops at a terminator too).
void npDrawBitmapTextN(const char* text, int length);

// A filled rectangle from corner (x0, y0) to (x1, y1).
void npDrawRect(float x0, float y0, float x1, float y1);
// The one-pixel border line of a box of w by h with its lower-left corner at the origin.
void npDrawBoxBorder(float w, float h);

// The part of a tag's title that is shown: a link title shows only its link text. first is the
// title index of the first character shown; returns how many are shown (0 or more), always within
// the title.
int npTagVisibleSpan(const NPtextTag* tag, int* first);
