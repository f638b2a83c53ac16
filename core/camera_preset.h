// The fixed camera poses: 0 the main camera's start pose, 1 top, 2 front, 3 side.
#pragma once

struct NPnode;

// Gives the camera its camera record defaults again (keeping its record), then the pose.
void npSetCameraPreset(int preset, NPnode* camera);
