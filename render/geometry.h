// The geometry display lists, drawing a node's shape and the selection ring.
#pragma once
#include "core/npdata.h"
#include "core/palette.h"

// Geometry g is display list gGeoListBase + g (kNPgeo numbers); 0 until the lists exist.
extern unsigned int gGeoListBase;

// Compiles the geometry lists and stores their base in gGeoListBase. Main thread, GL current.
void npInitGLPrimitive(void);
// Reserves kNPgeoListMax list names and compiles lists 0 to kNPgeoCount - 1; returns the base,
// or 0 after posting err 4488.
unsigned int npNewGeoLists(void);

// Draws a node's geometry at the current transform. A geometry number outside the lists draws
// nothing.
void npDrawNodeGeometry(NPnode* node, NPdata* data);
void npSetNodeTexture(NPnode* node, NPdata* data);
// Draws a geometry list, or for the wire torus a ring of the given thickness.
void npDrawTorusRing(int geometry, float ratio);

