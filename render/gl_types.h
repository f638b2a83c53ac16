// Window and GL settings, the overlay record, the texture record, and the numbers that drawing
// works by: topologies, geometries and HUD items.
#pragma once

#include "core/constants.h"
#include "core/fields.h"
#include "core/tag.h"
#include "console/console_types.h"

struct NPnode;

// Topologies: how a node's children are placed around it (13 has no name).
enum {
  kNPtopoDefault = 0,
  kNPtopoCube = 1,
  kNPtopoSphere = 2,
  kNPtopoTorus = 3,
  kNPtopoCylinder = 4,
  kNPtopoPin = 5,
  kNPtopoRod = 6,
  kNPtopoPoint = 7,
  kNPtopoGrid = 8,
  kNPtopoZCube = 9,
  kNPtopoZSphere = 10,
  kNPtopoZTorus = 11,
  kNPtopoZCylinder = 12,
  kNPtopoCone = 14,
  kNPtopoPlot = 15,
  kNPtopoSurface = 16,
  kNPtopoMesh = 17,
  kNPtopoCount = 18
};

// Geometries, one display list each: wire (even) then solid (odd), except the pins.
enum {
  kNPgeoCubeWire = 0,
  kNPgeoCube = 1,
  kNPgeoSphereWire = 2,
  kNPgeoSphere = 3,
  kNPgeoConeWire = 4,
  kNPgeoCone = 5,
  kNPgeoTorusWire = 6,
  kNPgeoTorus = 7,
  kNPgeoDodecahedronWire = 8,
  kNPgeoDodecahedron = 9,
  kNPgeoOctahedronWire = 10,
  kNPgeoOctahedron = 11,
  kNPgeoTetrahedronWire = 12,
  kNPgeoTetrahedron = 13,
  kNPgeoIcosahedronWire = 14,
  kNPgeoIcosahedron = 15,
  kNPgeoPin = 16,
  kNPgeoPinWire = 17,
  kNPgeoCylinderWire = 18,
  kNPgeoCylinder = 19,
  kNPgeoCount = 20,   // lists compiled
  kNPgeoListMax = 50  // list names reserved; 20 to 49 stay empty
};

enum { kNPpaletteMax = 20 };  // colours of the palette behind color_index

// HUD items: a HUD root child's hudType is its child index. 0 to 4 are made but never shown.
enum {
  kNPhudHeading = 5,
  kNPhudTilt = 6,
  kNPhudCoordX = 7,
  kNPhudCoordY = 8,
  kNPhudCoordZ = 9,
  kNPhudMode = 10,
  kNPhudTool = 11,
  kNPhudSave = 12,
  kNPhudSelect = 13,
  kNPhudCreate = 14,
  kNPhudLink = 15,
  kNPhudCombo = 16,
  kNPhudMove = 17,
  kNPhudRotate = 18,
  kNPhudSize = 19,
  kNPhudTopo = 20,
  kNPhudGeometry = 21,
  kNPhudColor = 22,
  kNPhudTexture = 23,
  kNPhudHide = 24,
  kNPhudTag = 25,
  kNPhudItemCount = 26,  // children of the HUD root
  kNPhudRowHeight = 21   // pixels between two item boxes
};

// Divided by the window height: the scale that makes one overlay unit one pixel.
constexpr float kNPhudScale = 63.067f;

// Pending capture of the next frame (NPgl screenGrab).
enum { kNPscreenGrabNone = 0, kNPscreenGrabScreenshot = 1, kNPscreenGrabThumbnail = 2 };
enum { kNPthumbnailWidth = 480, kNPthumbnailHeight = 270 };

enum {
  kNPglNameMax = 256,
  kNPoverlayFlagCount = 8,
  kNPtexExtraPathMax = 256  // folders searched for textures without a name filter
};

// Screen-space drawing state: the text tags, the console and the frame-rate box.
struct NPoverlay {
  unsigned char displayFlags[kNPoverlayFlagCount];  // all set at start-up; 1st tags, 2nd HUD items,
                                                    // 4th frame rate, 5th the fps/console/HUD group
  NPtags tags;
  NPconsole console;
  NPtextTag fpsTag;
};

// Textures made from image files and the folders they are searched in.
struct NPtextures {
  int textureCount;                       // the texture command cycles texture_id 0..textureCount
  char* extraPaths[kNPtexExtraPathMax];   // heap copies
  int extraPathCount;
  int maxTextureSize;                     // reported, not enforced
};

// The window and GL settings.
struct NPgl {
  int windowID;
  char name[kNPglNameMax];
  int width, height;       // drawing area in pixels, written by the reshape
  NPintXY window_size_xy;  // window size when not full screen
  NPintXY position_xy;     // window position when not full screen
  int fullscreen;
  int stereo;              // quad-buffered stereo can be used
  int normalizeMode;       // normal rescaling: 1 off once then 2, 2 on, other values off
  int shadeModel;          // 1 smooth, other values flat
  int alpha_mode;          // blending mode 0 to 3
  int subsample;           // stride of the scene pass over the pin roots
  int pickPass;            // the frame being drawn is a colour-id pick render
  int pickID;              // node id under the last pick, 0 none
  int screenGrab;          // kNPscreenGrab...
  char screenGrabName[kNPpathMax];  // thumbnail path without extension
  NPoverlay overlay;
  NPnode** linkQue;        // kNPlinkQueMax: links met twice, waiting to be drawn
  int linkQueCount;
  NPnode** linkPreQue;     // kNPlinkQueMax: links met once this pass
  int linkPreQueCount;
  NPtextures textures;
};
