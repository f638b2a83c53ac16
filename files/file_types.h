// The file record, map items, the records of a file load, file categories and format codes.
#pragma once

#include <atomic>
#include <cstdio>

#include "core/constants.h"

struct NPdata;

// Map types beside the shared ones of core/constants.h.
enum {
  kNPmapNull = 0,
  kNPmapGeneric = 1,  // a map file whose header begins "np__id"
  kNPmapCount = 50    // ends the map type table; not counted
};

// File categories, from a file name's extension.
enum {
  kNPfileCatNone = 0,
  kNPfileCatProgram = 2,
  kNPfileCatCode = 3,
  kNPfileCatImage = 4,
  kNPfileCatTable = 5,
  kNPfileCatText = 6,
  kNPfileCatMarkup = 7,
  kNPfileCatModel = 8,
  kNPfileCatAudio = 9,
  kNPfileCatVideo = 11
};

// Format codes named elsewhere; 0 is an unknown extension, images are 64 to 101, 3D models 16 to 59.
enum { kNPfileH = 7, kNPfileC = 8, kNPfileCPP = 9, kNPfileCSV = 12 };

enum {
  kNPmaxPath = kNPpathMax,      // longest path measured when typing a file
  kNPfileExtMax = 266,          // extension buffer
  kNPfileNameMax = 260,         // a path to open has 1 to kNPfileNameMax - 1 characters
  kNPfileVizLevelMax = 28       // FileViz enters folders above this branch level no more
};

// One row of the map type table.
struct NPmapType {
  int id;            // map type, kNPmap...
  const char* name;  // "globals", "node", ...
};

// One map item: binds a value inside NPdata (mapRef) to an element name (side A) and, in the OSC
// map, an OSC address (side B). Every text is a heap copy.
struct NPmapItem {
  void* mapRef;     // the live value; NULL on the null rows
  int valueType;    // value type code of the live value
  int elementID;    // 139-170 settings, 4349 command rows
  int permissions;  // 1 on the item count row
  char* mapPathA;
  int itemA;        // 1 for settings, 0 on null rows, the command code on command rows
  char* elementA;   // the name npMapElementToPtr matches
  char* typeTagA;   // one letter per component: 'i', 'f', 's'
  char* mapPathB;
  int itemB;
  char* elementB;   // the OSC address in the OSC map
  char* typeTagB;   // the OSC argument types
  char* name;
  char* desc;
  char* value;
  int mapRefSize;   // bytes of the value at mapRef: no write through the item goes past it
};

// The window settings a globals file held. The reader keeps them out of the live settings and
// hands them to the window code, which applies them on the main thread. has tells which of them
// the file set (kNPwindowHas...).
struct NPwindowSettings {
  int fullscreen;
  int position_xy[2];
  int window_size_xy[2];
  int has;
};
enum { kNPwindowHasFull = 1, kNPwindowHasPosition = 2, kNPwindowHasSize = 4 };

// The file record. loading is written by the load threads and read every frame by the motion
// update. The two requests hand work that a load thread finishes to the main thread, which runs
// it at the start of the next frame and clears the flag.
// Holds atomics, so it cannot be assigned: clear it with memset through a void pointer.
struct NPfile {
  std::atomic<int> loading;  // a node table load is under way: the pin roots are left alone
  unsigned char saveSelect;  // the node table writer writes only selected nodes
  char appPath[kNPpathMax];    // the program folder
  char csvPath[kNPpathMax];    // program folder + "usr/csv/"
  char imagePath[kNPpathMax];  // program folder + "usr/images/"
  std::atomic<int> postToolRequest;       // refresh the HUD tool text (after a load)
  std::atomic<int> windowGeometryRequest; // apply window settings read from a globals file
};

// What a load thread is handed; the thread owns and frees it.
struct NPfileLoadArg {
  FILE* file;  // NULL: the thread opens path itself
  char* path;  // heap copy
  NPdata* data;
};

// The state of one load, a heap block of the load thread.
struct NPfileLoad {
  int rows;     // rows read by the last block
  int mapType;  // kNPmap... recognised from the header
  unsigned char pending;  // may still bring nodes or tags: the tag sync waits for it
  unsigned char doubledTitles;  // tag rows made by this program: every title's quotes doubled
};
