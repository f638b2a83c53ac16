// Mouse state, motion averaging and the camera drags.
#pragma once

struct NPdata;

void npInitMouse(NPdata* data);
void npUpdateMouse(NPdata* data);
// Aims the camera at the current pin (or grid in Grid pick mode).
void npSetCamTarget(NPdata* data);

// The freeglut mouse callbacks.
void npGlutMouse(int button, int state, int x, int y);
void npGlutMotion(int x, int y);
void npGlutPassiveMotion(int x, int y);
void npGlutMouseWheel(int wheel, int direction, int x, int y);
