// Shapes that are small on screen: coarser versions of the solid geometries (display lists and
// meshes made from the same vertices), and batches that draw many of one shape in a few calls
// from vertex arrays already in eye coordinates, lit by the same fixed-function lights.
#pragma once
#include <cstdint>

#include "render/xform.h"

// Detail levels by the projected size of a shape: the geometry's own list, two coarser ones, and a
// single lit point for a shape smaller than a pixel.
enum { kNPlodFull = 0, kNPlodCoarse = 1, kNPlodCoarsest = 2, kNPlodPoint = 3 };

// The coarse meshes: a solid geometry and (for the torus) the list's thickness only.
enum {
  kNPmeshCube,
  kNPmeshSphere,
  kNPmeshCone,
  kNPmeshTorus,
  kNPmeshOctahedron,
  kNPmeshPin,
  kNPmeshCylinder,
  kNPmeshCount
};

// The mesh of a solid geometry, -1 when it has no coarser versions (wire shapes, the thick torus,
// the platonic solids other than the cube and octahedron, numbers without a list).
int npLodMesh(int geometry, float ratio);

// Makes the meshes and compiles their display lists; main thread with GL current, after the
// geometry lists. Safe to call again (a new context).
void npLodInit(void);
// The display list of a mesh at a coarse level, 0 when there is none.
unsigned int npLodList(int mesh, int level);

// Batches can be drawn on this GL (vertex arrays with a ranged draw); false before npLodInit.
bool npBatchAvailable(void);

// Empties the batches at the start of a pass.
void npBatchClear(void);
// A mesh at a detail level (kNPlodFull to kNPlodCoarsest) drawn at frame m (eye coordinates) in
// one colour. False when the frame cannot carry lit normals (a flat scale): draw the shape
// another way.
bool npBatchAdd(int mesh, int level, const NPmat& m, uint32_t rgba);
// A point at eye position p.
void npBatchPoint(const float p[3], uint32_t rgba);
// Draws every batch with the model-view set to identity and leaves it so; the instances stay
// until the next npBatchClear. proj is the projection (16 doubles): with a plain perspective or
// orthographic one the triangles GL would cull are left out before they are sent.
void npBatchDraw(const double* proj);
// The counts of the last draw, for benchmarks and tests.
struct NPbatchCounts {
  int shapes[4];  // instances drawn by level (points are counted apart)
  int points;
  int calls;      // draw calls made
  long long triangles;  // triangles sent
};
NPbatchCounts npBatchLastCounts(void);

// The cube of geometry 1: six faces, their outward normals and corners (counter-clockwise seen
// from outside) at plus or minus kNPcubeHalf.
constexpr float kNPcubeHalf = 0.707107f;
extern const float kNPcubeNormals[6][3];
extern const float kNPcubeCorners[6][4][3];

// RGBA bytes packed as GL reads them from memory.
inline uint32_t npPackRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  unsigned char c[4] = {r, g, b, a};
  uint32_t v;
  __builtin_memcpy(&v, c, 4);
  return v;
}
