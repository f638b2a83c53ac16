// Mouse state, motion averaging and the camera drags.
#pragma once

struct NPdata;

void npInitMouse(NPdata* data);
void npUpdateMouse(NPdata* data);
