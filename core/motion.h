// Per-frame node motion: rates, limits, angle ranges, the wrap by the parent's topology, and the
// Select tool's rectangle.
#pragma once

#include <cfloat>
#include <cmath>

struct NPdata;
struct NPnode;

// Degrees per radian; node angles are held in degrees.
constexpr float kNPradToDeg = 57.29578f;

// The motion walk keeps its own stack rather than the call stack; no valid tree is deeper than
// the node table is long, so a deeper walk means a cycle in the child lists.
enum { kNPmotionDepthMax = 4002200 };

void npUpdateMap(NPdata* data);
void npUpdateChildren(NPnode* node, NPdata* data);
void npUpdateNode(NPnode* node, NPdata* data);
void npUpdateNodeMotion(NPnode* node, NPdata* data);
void npUpdateRegionSelect(NPnode* node, NPdata* data);

// A value that a rate drives without bound stops at the float range instead of turning into
// inf (which would reach the saved files); a NaN result keeps the previous value.
inline float npMotionFinite(float value, float previous) {
  if (std::isnan(value)) return std::isnan(previous) ? 0.0f : previous;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return value;
}
