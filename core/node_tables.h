// The node tables (roots, ids, the load sort), the tree walks and the load sort itself.
#pragma once
#include <cstddef>

struct NPdata;
struct NPmap;
struct NPnode;

typedef void (*NPnodeCallback)(NPnode* node, NPdata* data);

void npInitMapNodes(NPmap* map);
// The end of the run: releases every node still listed by id, then the node tables. Nothing
// may use the map afterwards.
void npFreeMapNodes(NPdata* data);

// A large start-up table from gNodeCalloc, zero-filled. The program cannot run without it: when
// there is none, failMessage is printed and the program ends with status 1.
void* npTableAlloc(size_t count, size_t size, const char* failMessage);

// Walks: children before their parent, child lists in order. A link is met once in each list
// that holds it; the walk never descends from a link to its target.
void npTraverseSubtree(NPnodeCallback callback, NPnode* node, NPdata* data);
void npTraverseTree(NPnodeCallback callback, NPdata* data);
void npHidePinByLevelCB(NPnode* node, NPdata* data);
void npPinTagsOffCB(NPnode* node, NPdata* data);

// Load protocol: npMapSortClear, one npMapNodeAdd per row, npMapSort after the last row.
void npMapSortClear(NPdata* data);
NPnode* npMapNodeAdd(int id, int type, int branchLevel, int parentId, int format, NPdata* data);
void npMapSortAdd(int id, int parentId, NPnode* node, NPdata* data);
void npMapSort(NPdata* data);
void npNodeAttach(NPnode* node, NPnode* newParent, NPdata* data);
void npUpdateBranchLevel(NPnode* node);

// True when `node` is `ancestor` or lies in its subtree (by parent links).
bool npNodeIsInSubtree(NPnode* node, NPnode* ancestor);

// Forgets a released node in the sort table (called by node release).
void npMapSortForget(NPnode* node, NPdata* data);

// A growable stack of node pointers for the walks (heap, so depth is not bound by the call stack).
struct NPnodeStack {
  NPnode** items;
  int* index;
  int count;
  int capacity;
};
bool npNodeStackPush(NPnodeStack* stack, NPnode* node, int index);
void npNodeStackFree(NPnodeStack* stack);
