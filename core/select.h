// Making a node the current node.
#pragma once

struct NPnode;
struct NPdata;

// Makes a camera, pin, link or grid current (and the current camera, pin or grid, with its root
// index); a HUD item only becomes the current HUD item. NULL selects the current camera.
void npSelectNode(NPnode* node, NPdata* data);

// Index in roots of the root of the node's tree (0 when it is in none).
int npRootIndex(NPnode* node, NPdata* data);

// Posts the one-line description of a node (role, kind, level, id, record and tag title).
void npPostNodeInfo(NPnode* node, NPdata* data);
