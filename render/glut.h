// The freeglut window, GL start-up and the frame loop.
#pragma once

struct NPdata;

void npInitGlut(NPdata* data);
