// The node record and the per-type records hung on a node's data.
#pragma once

struct NPtextTag;

struct NPnode {
  int id;
  int type;
  void* data;
  int selected;
  NPnode* parent;
  int branch_level;
  NPnode** children;
  int childCapacity;
  int child_index;
  int childCount;
  // the remaining fields are added by the scene graph
  NPtextTag* textTag;
};
