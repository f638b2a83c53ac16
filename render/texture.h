// Textures from image files, screenshots and thumbnails.
#pragma once

struct NPdata;
struct NPtextures;

void npInitTexPaths(NPtextures* textures, NPdata* data);
