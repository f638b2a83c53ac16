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
// The same at a detail level (render/batch.h): a coarser list where the geometry has one.
void npDrawNodeGeometryLevel(NPnode* node, int level, NPdata* data);
// The list a geometry draws: in a pick render a wire shape's solid twin.
int npGeoDrawn(int geometry, bool pick);
// The shift along z that centres a geometry on its node (cones, cylinders, pins off a pin topo).
float npGeoCentring(int geometry, int topo);
// A sphere around what a geometry's list draws (list coordinates); false when it draws nothing.
bool npGeoBound(int geometry, float ratio, float centre[3], float* radius);
void npSetNodeTexture(NPnode* node, NPdata* data);
// True when the node's texture_id names a texture: a name that names none is drawn untextured
// (binding it would make an empty texture of that name, and later images would skip it).
bool npNodeTextured(const NPnode* node);
// glLineWidth with a width held to what GL takes: 0, below or not a number draws the thinnest
// line, one wider than GL draws its widest. The node keeps its own value.
void npLineWidth(float width);
// Draws a geometry list, or for the wire torus a ring of the given thickness.
void npDrawTorusRing(int geometry, float ratio);

