// Textures from image files, screenshots and thumbnails.
#pragma once

struct NPdata;
struct NPtextures;

void npInitTexPaths(NPtextures* textures, NPdata* data);
// The start-up search of the texture folders; main thread, GL current.
void npInitTextures(NPdata* data);
// Performs the pending capture (gData's screenGrab) in place of the frame's draw pass.
void npScreenGrab(void);
// Loads one image file as a texture: its texture name, or 0.
int npLoadTexture(const char* path, NPdata* data);
