// Mouse state, motion averaging and the camera drags.
#pragma once

struct NPdata;

void npInitMouse(NPdata* data);
void npUpdateMouse(NPdata* data);
// Aims the camera at the current pin (or grid in Grid pick mode).
void npSetCamTarget(NPdata* data);
