// The synthetic capture backend: one device that delivers a moving test pattern in the build's
// frame format, at the mode's frame rate, on a capture thread of its own (QARO_CAPTURE=synthetic).
#pragma once

#include "video/video_types.h"

const NPvideoBackend* npVideoSyntheticBackend(void);

// Columns the bars move left, and rows the light band moves down, from one frame to the next.
enum { kNPvideoPatternStep = 8, kNPvideoPatternBandRows = 48 };

// Frame n of the pattern, kNPvideoFrameBytes of UYVY: eight 75% colour bars that move left
// with n, under a white band that moves down with n.
void npVideoTestPattern(unsigned char* uyvy, unsigned int n);
