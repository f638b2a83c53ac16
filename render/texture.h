// Textures from image files, screenshots and thumbnails.
#pragma once

#include "render/screenshot.h"

struct NPdata;
struct NPtextures;

// The texture record's defaults: no textures, the two unfiltered folders "usr/images" and
// "usr/global/images" (heap copies), a 1024 maximum size until GL tells the real one.
void npInitTexPaths(NPtextures* textures, NPdata* data);
// The start-up search of the texture folders; main thread, GL current.
void npInitTextures(NPdata* data);
// Loads every image of a folder tree (filter: a name pattern, or NULL for every name except
// those beginning "map0"). Folder links are not entered.
void npLoadTexDir(const char* dirPath, const char* filter, NPdata* data);
// One image file: its texture name, counted in textureCount, or 0 (an image file that cannot be
// read posts err 4332). Main thread only.
int npLoadTexture(const char* path, NPdata* data);
// FreeImage to GL: the texture name, or 0 when the file is not an image that reads whole.
int npImageFileToTexture(const char* path, NPdata* data);
// True when name is a texture this program made (an image's or a capture device's); answers
// the draw pass without asking GL for every node. Main thread only.
bool npIsTextureName(int name);
// Forgets the image names: for a context whose textures were all deleted.
void npForgetTextureNames(void);
