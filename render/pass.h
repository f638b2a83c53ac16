// The scene pass's own state, shared by the drawing of nodes, links and grids: the camera's
// matrices read once per pass, every frame after them made on the CPU, and the drawing of each
// shape or mark either done at once or kept in order until the batches of small shapes are down.
#pragma once
#include "core/npdata.h"
#include "render/xform.h"

struct NPpassState {
  bool active;
  bool pick;
  bool full;    // full detail: no culling, every shape from its own list, in order
  bool batch;   // small opaque shapes go to the batches; everything else is kept in order
  NPmat view;   // the camera's model-view
  float inverseView[16];
  double proj[16];
  int viewport[4];
  float planes[6][4];  // the view volume in eye coordinates, normals of length 1 pointing in
  float pixels;        // window pixels across a unit radius at clip w 1
  int depthLimit;      // levels a walk descends before it takes the tree for a loop
  bool depthHit;
};
extern NPpassState gPass;

// Starts a pass from GL's current model-view (the camera's view) and projection; with batch
// false (or when the pass cannot batch) everything is drawn at once. False when a pass was
// already under way (the caller then leaves the ending to its owner).
bool npPassBegin(bool batch, NPdata* data);
// Draws the batches and what was kept, then leaves GL's model-view at the camera's view.
void npPassFlush(NPdata* data);
void npPassEnd(NPdata* data);

// The window x, y and depth of point p of frame m (depth -1 when p lies on the eye plane).
void npPassProject(const NPmat& m, const float p[3], float out[3]);
// The world position of point p of frame m, through the camera's inverse view.
void npPassWorld(const NPmat& m, const float p[3], float out[3], NPdata* data);

// A node's shape at frame m: skipped outside the view volume, drawn at the detail its size on
// screen asks for, from a batch when it can be (and mayBatch allows it: a link's shape keeps its
// place after the link's line).
void npPassShape(NPnode* node, const NPmat& m, NPdata* data, bool mayBatch = true);

enum {
  kNPitemShape,       // flag: the detail level
  kNPitemRootMarks,   // flag: the root of the current pin
  kNPitemChildMarks,
  kNPitemLinkLine,    // extra: the far end in the frame
  kNPitemLinkMarks,
};
void npPassItem(int kind, NPnode* node, const NPmat& m, int flag, const float* extra,
                NPdata* data);
// Draws one link item (render/links.cpp).
void npDrawLinkItem(int kind, NPnode* link, const float* extra, NPdata* data);
