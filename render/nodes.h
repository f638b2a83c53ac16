// The scene pass: every pin tree placed by its parents' topologies, with screen and world
// positions, text tag listing and the selection marks.
#pragma once
#include "core/npdata.h"

void npDrawNodes(NPdata* data);
void npDrawRootNode(NPnode* node, int isPinRoot, NPdata* data);
void npDrawChildNode(NPnode* node, NPdata* data);
void npTagListAdd(NPnode* node, NPdata* data);
// Projects a point of the current model frame to window x, y and depth.
void npGetScreenCoords(const float point[3], float out[3]);

// The world position of a point of the current model frame, through the current camera's
// inverse view.
void npFrameToWorld(const float point[3], float out[3], NPdata* data);

// The id colour of a pick render: the id in 24 bits, alpha 255.
void npSetPickColor(int id);

// Child levels the scene pass descends before it stops (the GL matrix stack holds the rest of
// a node's transforms); set from the stack depth at the start of every pass.
int npDrawDepthLimit(void);
// One level down (false, and the pass remembers it, when no level is left) and back up; used by
// the child nodes and the nested grids.
bool npDrawDepthEnter(void);
void npDrawDepthLeave(void);
