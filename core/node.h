// The node record, the per-type records hung on a node's data, and node creation and removal.
#pragma once
#include <cstddef>

#include "core/fields.h"

struct NPtextTag;
struct NPdata;

// Field id of texture_id in the node field table (the one element npSetNodeElement takes).
enum { kNPnodeFieldTextureID = 86 };

// Fixed size values written in each record's size field.
enum {
  kNPnodeRecordSize = 420,
  kNPcameraRecordSize = 196,
  kNPvideoRecordSize = 96,
  kNPtype3RecordSize = 36,
  kNPtype4RecordSize = 28,
  kNPpinRecordSize = 76,
  kNPgridRecordSize = 28
};

struct NPnode {
  int id;
  int type;
  void* data;               // the per-type record
  int selected;
  NPnode* parent;
  int branch_level;
  NPnode** children;        // a link keeps its target in slot 0
  int childCapacity;
  int child_index;
  int childCount;

  int ch_input_id;
  int ch_output_id;
  int ch_last_updated;
  int average;
  int samples;

  NPfloatXYZ aux_a;
  NPfloatXYZ aux_b;
  float color_shift;
  NPfloatXYZS rotate_vec;
  NPfloatXYZ scale;
  NPfloatXYZ translate;
  NPfloatXYZ tag_offset;
  NPfloatXYZ rotate_rate;
  NPfloatXYZ rotate;
  NPfloatXYZ scale_rate;
  NPfloatXYZ translate_rate;
  NPfloatXYZ translate_vec;

  int shader;
  int geometry;
  float line_width;
  float point_size;
  float ratio;
  int color_index;
  NPubyteRGBA color;
  int color_fade;
  int texture_id;
  unsigned char hide;
  unsigned char freeze;
  int topo;
  int facet;

  NPintXYZ auto_zoom;
  NPintXYZ trigger_hi;
  NPintXYZ trigger_lo;
  NPfloatXYZ set_hi;
  NPfloatXYZ set_lo;
  NPfloatXYZ proximity;
  NPintXYZ proximity_mode;
  NPintXYZ segments;
  int tag_mode;
  int format_id;
  int table_id;
  int record_id;
  int size;                 // always 420

  // memory only
  NPtextTag* textTag;
  NPfloatXYZ screen;
  NPfloatXYZ world;
  int hudType;
  unsigned char linkQueued;
  int sortIndex;            // file id under which the current load's sort table holds the node
  unsigned char sortShared; // the sort table may hold the node under more than one file id
};

struct NPcamera {
  int id;
  int type;
  int format;
  int interlaced;
  int stereo_3d;
  float aspect_ratio;
  float fps;
  int color_space;
  int width;
  int height;
  float fov;
  float clip_near;
  float clip_far;
  float aperture;
  float exposure;
  int sensor_type;
  float modelView[16];
  float inverseModelView[16];
  int size;
};

struct NPvideo {
  int id;
  int type;
  int format;
  int interlaced;
  int stereo_3d;
  float aspect_ratio;
  float fps;
  int color_space;
  int width;
  int height;
  float reservedA[4];
  int reservedB[5];
  float reservedC[4];
  int size;
};

struct NPtype3 {
  int id;
  int type;
  int reserved[6];
  int size;
};

struct NPtype4 {
  int id;
  int type;
  int reserved[4];
  int size;
};

struct NPpin {
  int id;
  int type;
  float inner_radius;
  float outer_radius;
  int radius_ratio;
  int screen_size;
  int slices;
  int stacks;
  NPfloatXYZ translate_tex;
  NPfloatXYZ scale_tex;
  NPfloatXYZS rotate_tex;
  int size;
};

struct NPgrid {
  int id;
  int type;
  NPintXYZ segments;
  unsigned char overlay;
  int size;
};

// Defaults of a fresh node and of its per-type record.
void InitNode(NPnode* node);
void InitNodeCamera(NPnode* node);
void InitNodeVideo(NPnode* node);
void InitNodeType3(NPnode* node);
void InitNodeType4(NPnode* node);
int InitNodePin(NPnode* node);
void InitNodeGrid(NPnode* node);

// Creation and removal.
NPnode* npNodeNew(int type, NPnode* parent, NPdata* data);
NPnode* npNodeNewLink(NPnode* nodeA, NPnode* nodeB, NPdata* data);
void npNodeDelete(NPnode* node, NPdata* data);
void npNodeRemove(NPnode* node, bool release, NPdata* data);
// Puts back the values of an earlier copy of node, keeping what links it into the tree now (its
// parent, children and their count and capacity, its records and text tag, the load's sort marks);
// the current child comes back when it is still one of the children.
void npNodeRestoreValues(NPnode* node, const NPnode* earlier);
// The end of the run: releases every node listed by id, without detaching or reporting any, and
// clears the roots and the selection. The tables themselves stay (npFreeMapNodes frees them).
void npNodeFreeAll(NPdata* data);

// Told of every node about to be released, once the scene's own pointers to it are cleared, so
// a layer above can forget it (the channel lists do). Registered at start-up; NULL: nobody.
typedef void (*NPnodeReleaseFn)(NPnode* node, NPdata* data);
void npSetNodeReleaseHook(NPnodeReleaseFn hook);
// The fixed roots (world, main camera, main grid, HUD root) and the HUD items: never removed,
// never moved.
bool npNodeIsLocked(NPnode* node, NPdata* data);
bool npNodeGrowChildren(NPnode* node);
void npSpiralXY(int n, float xScale, float yScale, float* x, float* y);
void npSetTagOffset(NPnode* node);
bool npSetNodeElement(void* value, NPdata* data, NPnode* node, int elementID);

// The highest id npNodeNew hands out (at most kNPnodeMax - 1). Ids are never reused, so once it
// has been handed out further nodes are refused. Tests lower it.
extern int gNodeIdMax;

// Where every block of the node tree comes from (nodes, per-type records, child arrays, text tags):
// npNodeBlockCalloc, or a failing stand-in in tests. The blocks of a node are released with
// npNodeBlockFree, whichever of the two made them.
typedef void* (*NPcallocFn)(size_t count, size_t size);
extern NPcallocFn gNodeCalloc;

// calloc, but a single block of the size of a node, a text tag or a pin record comes from the
// node heap (calloc when the heap has no room). Such a block must go back through
// npNodeBlockFree; calloc's own blocks may go back through either.
void* npNodeBlockCalloc(size_t count, size_t size);
// Releases a block of npNodeBlockCalloc or of calloc.
void npNodeBlockFree(void* block);
