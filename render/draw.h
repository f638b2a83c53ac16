// The draw pass: the camera view, lights, blending, the scene pass and the overlay.
#pragma once
#include "core/npdata.h"

// Draws the scene and the overlay into the back buffer (a pick render too). Main thread only;
// from any other thread it draws nothing.
void npGLDrawScene(NPdata* data);
void npGLLighting(NPdata* data);
