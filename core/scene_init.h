// The fixed roots of a new scene.
#pragma once

struct NPdata;

// Makes the node tables and the fixed roots: the world, the main camera with its three preset
// cameras, the main grid (ids 1 to 6), with the main camera selected.
void npInitScene(NPdata* data);
