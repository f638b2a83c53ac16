// The fixed camera poses.
#include "core/camera_preset.h"
#include "core/constants.h"
#include "core/node.h"

void npSetCameraPreset(int preset, NPnode* camera) {
  // only a camera: another node's record is no camera record to reset
  if (!camera || camera->type != kNodeCamera) return;
  InitNodeCamera(camera);

  NPfloatXYZ translate = {-27.0f, -25.0f, 9.0f};
  NPfloatXYZ rotate = {75.0f, 15.0f, 0.0f};
  switch (preset) {
    case 0: rotate = {75.0f, 30.0f, 0.0f}; break;
    case 1: translate = {-0.5f, 0.0f, 571.75f}; rotate = {0.0f, 0.0f, 0.0f}; break;
    case 2: translate = {0.0f, -90.0f, 7.0f}; rotate = {90.0f, 0.0f, 0.0f}; break;
    case 3: translate = {85.0f, 0.0f, 7.0f}; rotate = {90.0f, -90.0f, 0.0f}; break;
    default: break;
  }
  camera->translate = translate;
  camera->rotate = rotate;
}
