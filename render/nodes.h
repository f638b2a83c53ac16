// The scene pass: every pin tree placed by its parents' topologies, with screen and world
// positions, text tag listing and the selection marks.
//
// Every frame is made on the CPU from the camera's matrices (read from GL once per pass), so a
// tree draws in full however deep it is. A shape outside the view volume is not drawn (its node's
// screen and world positions are still kept), a shape a few pixels across is drawn from a coarser
// version of its geometry, and small opaque shapes of one kind are drawn together in batches
// where the GL allows it. npSetFullDetail turns the last three off.
#pragma once
#include "core/npdata.h"

void npDrawNodes(NPdata* data);
// A root and its tree, from GL's current model-view (the camera's view).
void npDrawRootNode(NPnode* node, int isPinRoot, NPdata* data);
// A child and its subtree, with GL's current model-view as its parent's frame.
void npDrawChildNode(NPnode* node, NPdata* data);
void npTagListAdd(NPnode* node, NPdata* data);
// Projects a point of GL's current model frame to window x, y and depth.
void npGetScreenCoords(const float point[3], float out[3]);

// The id colour of a pick render: the id in 24 bits, alpha 255.
void npSetPickColor(int id);

// Full detail: every shape drawn from its own list, in the order met, none skipped for being out
// of view (the picture the faster pass is held to). Off by default.
void npSetFullDetail(int on);
int npFullDetail(void);
