// Demo scenes of pin trees (codes 4269 to 4276).
#pragma once

struct NPdata;

void npCtrlDemo(int code, NPdata* data);
