// Picking by colour id, and the tools applied to a picked node.
#pragma once

struct NPdata;
struct NPnode;

// Picks at window position x, y (y up from the bottom edge): draws a pick frame, reads the id
// under the point into pickID, makes the node current and applies the tool to it.
void npPick(int x, int y, NPdata* data);
// Applies the current tool to a picked node (left action, or right while buttonR is held).
void npPickTool(NPnode* node, NPdata* data);
// Sets the hide byte over a node's branch: hiding hides everything below the node, and the node
// itself once its children were hidden already; showing shows the whole branch.
void npSetBranchHide(int hide, NPnode* node, NPdata* data);
// Pin pick mode with the current pin selected, when the pick mode is another.
void npSetPinMode(NPdata* data);
// Opens the text tag editor on the current node.
void npTagEditStart(NPdata* data);

// The id a pick pixel names: red, green and blue bytes; ids past the node table name nothing.
int npPickPixelID(unsigned char r, unsigned char g, unsigned char b);
