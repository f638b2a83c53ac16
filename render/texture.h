// Textures from image files, screenshots and thumbnails.
#pragma once

struct NPdata;
struct NPtextures;

void npInitTexPaths(NPtextures* textures, NPdata* data);
// The start-up search of the texture folders; main thread, GL current.
void npInitTextures(NPdata* data);
// Performs the pending capture (gData's screenGrab) in place of the frame's draw pass.
void npScreenGrab(void);
