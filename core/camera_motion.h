// Camera motion (fly, look, orbit around the target) and the mouse drag of pins.
#pragma once

struct NPdata;
struct NPnode;

// The orbit zoom multiplies the distance by at least this much per frame, so a large negative
// rate or a long pull shrinks the orbit but never flips it or makes it zero.
constexpr float kNPorbitZoomFactorMin = 0.1f;
// The zoom never brings a non-zero orbit distance below this (zero means free flight).
constexpr float kNPorbitDistanceMin = 0.01f;
// The frame time the glide assumes when the clock gives none.
constexpr double kNPglideFrameTime = 1.0 / 60.0;

void npUpdateCamera(NPnode* cam, NPdata* data);
void npUpdateCamDrag(NPnode* cam, NPdata* data);
void npUpdateCamTarget(NPnode* cam, NPdata* data);
void npUpdateNodeDrag(NPnode* node, NPdata* data);
// Aims the camera at the current pin (the current grid in Grid pick mode).
void npSetCamTarget(NPdata* data);
