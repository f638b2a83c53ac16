// The node tables, the tree walks and the load sort.
#include "core/node_tables.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"

namespace {

// Highest file id the current load put in the sort table, so that clearing it touches only the
// part in use (the table is 32 MB, mostly never touched).
int gSortHighID = 0;

// Beside each queue entry, the id of the node made for that very row: a later row with the same
// file id takes the sort table entry, but each queued row still finishes its own node (found by
// its node id, so a node released earlier in the pass reads as gone).
int* gOrphanNodeID = nullptr;

}  // namespace

void* npTableAlloc(size_t count, size_t size, const char* failMessage) {
  void* table = gNodeCalloc(count, size);
  if (!table) {
    npPrintf("%s", failMessage);
    exit(1);
  }
  return table;
}

void npInitMapNodes(NPmap* map) {
  map->allSelected = 0;
  map->nodeTotal = 0;
  map->nodeRootCount = 0;
  map->currentRootIndex = 0;
  map->pinRootIndex = 0;
  map->previousNode = nullptr;
  map->currentNode = nullptr;
  map->currentCam = nullptr;
  map->currentGrid = nullptr;
  map->currentPin = nullptr;
  map->currentHUD = nullptr;
  map->nodesReady = 0;
  map->tagsReady = 0;

  // calloc hands the tables out zero-filled: every entry starts NULL or 0.
  map->roots = (NPnode**)npTableAlloc(kNPnodeRootMax, sizeof(NPnode*),
                                      "err 4273 - malloc failed to allocate root node array\n");
  map->nodeID = (NPnode**)npTableAlloc(kNPnodeMax, sizeof(NPnode*),
                                       "err 4276 - malloc failed to allocate nodeID array\n");
  map->orphanParentID = (int*)npTableAlloc(kNPnodeMax, sizeof(int),
                                           "err 4277 - malloc failed to allocate parentID array\n");
  map->sortID = (NPnode**)npTableAlloc(kNPnodeMax, sizeof(NPnode*),
                                       "err 4278 - malloc failed to allocate sortID array\n");
  map->orphanID = (int*)npTableAlloc(kNPnodeMax, sizeof(int),
                                     "err 4279 - malloc failed to allocate nodeID array\n");
  if (!gOrphanNodeID) {
    gOrphanNodeID = (int*)calloc(kNPnodeMax, sizeof(int));
    if (!gOrphanNodeID) {
      npPrintf("err 4279 - malloc failed to allocate nodeID array\n");
      exit(1);
    }
  }
  map->orphanCount = 0;
  map->loadedCount = 0;
  gSortHighID = 0;

  snprintf(map->hintText, sizeof(map->hintText), "%s", "Press '1' key to get hints!!!");
  npInitMapTables(map);
}

void npFreeMapNodes(NPdata* data) {
  NPmap* map = &data->map;
  npNodeFreeAll(data);
  npNodeBlockFree(map->orphanID);
  npNodeBlockFree(map->sortID);
  npNodeBlockFree(map->orphanParentID);
  npNodeBlockFree(map->nodeID);
  npNodeBlockFree(map->roots);
  map->orphanID = map->orphanParentID = nullptr;
  map->sortID = map->nodeID = map->roots = nullptr;
  map->orphanCount = map->loadedCount = 0;
}

// ---- Walks ----

bool npNodeStackPush(NPnodeStack* stack, NPnode* node, int index) {
  if (stack->count >= stack->capacity) {
    int capacity = stack->capacity < 64 ? 64 : stack->capacity * 2;
    NPnode** items = (NPnode**)realloc(stack->items, (size_t)capacity * sizeof(NPnode*));
    if (!items) return false;
    stack->items = items;
    int* indices = (int*)realloc(stack->index, (size_t)capacity * sizeof(int));
    if (!indices) return false;
    stack->index = indices;
    stack->capacity = capacity;
  }
  stack->items[stack->count] = node;
  stack->index[stack->count] = index;
  stack->count++;
  return true;
}

void npNodeStackFree(NPnodeStack* stack) {
  free(stack->items);
  free(stack->index);
  *stack = NPnodeStack{};
}

void npTraverseSubtree(NPnodeCallback callback, NPnode* node, NPdata* data) {
  if (!callback || !node) return;
  if (node->type == kNodeLink || node->childCount <= 0) {
    callback(node, data);
    return;
  }
  NPnodeStack stack = {};
  if (!npNodeStackPush(&stack, node, 0)) {
    npPostMsg("err 4495 - out of memory, tree walk stopped", kNPmsgErr, data);
    return;
  }
  // A tree is never deeper than the nodes it holds; deeper means its lists loop.
  int depthMax = data->map.nodeTotal + 1;
  while (stack.count > 0) {
    NPnode* top = stack.items[stack.count - 1];
    int i = stack.index[stack.count - 1];
    if (i < top->childCount) {  // the count is read again at each step
      stack.index[stack.count - 1] = i + 1;
      NPnode* child = top->children[i];
      if (!child) continue;
      if (child->type == kNodeLink || child->childCount <= 0) {
        callback(child, data);
        continue;
      }
      if (stack.count >= depthMax) {
        npPostMsgf(kNPmsgErr, data, "err 4496 - tree walk stopped at depth %d, the tree loops",
                stack.count);
        break;
      }
      if (!npNodeStackPush(&stack, child, 0)) {
        npPostMsg("err 4495 - out of memory, tree walk stopped", kNPmsgErr, data);
        break;
      }
      continue;
    }
    stack.count--;
    callback(top, data);
  }
  npNodeStackFree(&stack);
}

void npTraverseTree(NPnodeCallback callback, NPdata* data) {
  NPmap* map = &data->map;
  if (!map->roots) return;
  for (int i = 0; i < map->nodeRootCount; i++) npTraverseSubtree(callback, map->roots[i], data);
}

void npHidePinByLevelCB(NPnode* node, NPdata* data) {
  if (node->type != kNodePin) return;
  int level = data->io.hideLevel;
  node->hide = (level >= 0 && node->branch_level >= level) ? 1 : 0;
}

void npPinTagsOffCB(NPnode* node, NPdata* data) {
  (void)data;
  if (node->type == kNodePin) node->tag_mode = 0;
}

// ---- Load sort ----

namespace {

NPnode* sortEntry(int id, NPdata* data) {
  if (id < 1 || id > kNPnodeMax - 1) return nullptr;
  return data->map.sortID[id];
}

// Appends a link to its target's list and makes the target the link's slot 0.
bool wireLink(NPnode* link, NPnode* target) {
  if (target->childCount >= target->childCapacity && !npNodeGrowChildren(target)) return false;
  link->children[0] = target;
  target->children[target->childCount++] = link;
  return true;
}

}  // namespace

void npMapSortClear(NPdata* data) {
  NPmap* map = &data->map;
  if (map->sortID && gSortHighID > 0)
    memset(map->sortID, 0, (size_t)(gSortHighID + 1) * sizeof(NPnode*));
  int queued = map->orphanCount;
  if (queued > kNPnodeMax) queued = kNPnodeMax;
  if (queued > 0) {
    memset(map->orphanID, 0, (size_t)queued * sizeof(int));
    memset(map->orphanParentID, 0, (size_t)queued * sizeof(int));
    if (gOrphanNodeID) memset(gOrphanNodeID, 0, (size_t)queued * sizeof(int));
  }
  gSortHighID = 0;
  map->orphanCount = 0;
  map->loadedCount = 0;
}

void npMapSortForget(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  if (!map->sortID) return;
  int i = node->sortIndex;
  if (i > 0 && i < kNPnodeMax && map->sortID[i] == node) map->sortID[i] = nullptr;
  if (node->sortShared) {
    for (int k = 1; k <= gSortHighID && k < kNPnodeMax; k++)
      if (map->sortID[k] == node) map->sortID[k] = nullptr;
  }
}

void npMapSortAdd(int id, int parentId, NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  if (!node) return;
  if (id < 1 || id > kNPnodeMax - 1) {
    npPrintf("err 4833 - id: %d out of range, npMapSortAdd()\n", id);
    return;
  }
  NPnode* earlier = map->sortID[id];
  if (earlier && earlier != node) {
    npPrintf("warning 4834 - id: %d previously used in table, overwriting\n", id);
    npPrintf("warn 4841 - id: %d joins a type %d row and a type %d row under parent_id: %d; "
             "rows naming id %d as parent take the later one\n",
             id, earlier->type, node->type, parentId, id);
  }
  map->sortID[id] = node;
  if (id > gSortHighID) gSortHighID = id;
  // An existing node (a fixed root, a preset camera) may be named by several rows.
  int old = node->sortIndex;
  if (old > 0 && old != id && old < kNPnodeMax && map->sortID[old] == node) node->sortShared = 1;
  node->sortIndex = id;

  if (node->parent == map->roots[0] || node->type == kNodeLink) {
    if (map->orphanCount >= kNPnodeMax - 1) {
      npPrintf("err 4835 - kNPnodeMax node limit exceeded\n");
      return;
    }
    int b = map->orphanCount;
    map->orphanID[b] = id;
    map->orphanParentID[b] = parentId;
    if (gOrphanNodeID) gOrphanNodeID[b] = node->id;
    map->orphanCount++;
    if (b < 5) {
      if (node->type == kNodeLink)
        npPrintf("link id: %d   parent_id: %d\n", id, parentId);
      else
        npPrintf("orphan node id: %d   parent_id: %d\n", id, parentId);
    }
  }
}

NPnode* npMapNodeAdd(int id, int type, int branchLevel, int parentId, int format, NPdata* data) {
  (void)format;
  NPmap* map = &data->map;
  if (!map->roots || map->nodeTotal >= kNPnodeMax) return nullptr;
  NPnode* node = nullptr;

  if (branchLevel <= 0) {
    switch (type) {
      case kNodeDefault: node = (id == 1) ? map->roots[0] : npNodeNew(kNodeDefault, nullptr, data); break;
      case kNodeCamera: node = map->roots[1]; break;
      case kNodePin: node = npNodeNew(kNodePin, nullptr, data); break;
      case kNodeGrid: node = map->roots[2]; break;
      default: npPrintf("err 4840 - id: %d type: %d unknown\n", id, type); break;
    }
  } else {
    // Under a parent a row may be any node of the trees, but not a HUD item (those are made by
    // the program and can never be deleted) nor a type the program does not know.
    if (type < kNodeDefault || type > kNodeLink) {
      npPrintf("err 4840 - id: %d type: %d unknown\n", id, type);
      return nullptr;
    }
    NPnode* parent = nullptr;
    if (parentId < 0 || parentId > kNPnodeMax - 1)
      npPrintf("err 4834 - id: %d out of range, npMapSortAdd()\n", parentId);
    else
      parent = map->sortID[parentId];
    // A link holds no children: a row under one waits like a row whose parent is missing.
    if (!parent || parent->type == kNodeLink) parent = map->roots[0];

    // A row that waits for the sort (under the world root, or a link) must be queued under its
    // own id, or its node could never be placed: without an id or room in the queue it makes
    // no node at all.
    bool camera = type == kNodeCamera && branchLevel == 1;
    bool waits = !camera && (parent == map->roots[0] || type == kNodeLink);
    if (waits && (id < 1 || id > kNPnodeMax - 1)) {
      npPrintf("err 4833 - id: %d out of range, npMapSortAdd()\n", id);
      return nullptr;
    }
    if (waits && map->orphanCount >= kNPnodeMax - 1) {
      npPrintf("err 4835 - kNPnodeMax node limit exceeded\n");
      return nullptr;
    }

    if (camera) {
      NPnode* mainCam = map->roots[1];
      int slot = id - 3;
      if (id >= 3 && id <= 6 && mainCam && slot < mainCam->childCount &&
          mainCam->children[slot] && mainCam->children[slot]->type == kNodeCamera)
        node = mainCam->children[slot];
      else
        node = npNodeNew(kNodeCamera, mainCam, data);
    } else {
      node = npNodeNew(type, parent, data);
    }
  }
  npMapSortAdd(id, parentId, node, data);
  return node;
}

bool npNodeIsInSubtree(NPnode* node, NPnode* ancestor) {
  int steps = 0;
  for (NPnode* n = node; n; n = n->parent) {
    if (n == ancestor) return true;
    if (++steps > kNPnodeMax) return true;  // a parent loop: treat as inside
  }
  return false;
}

void npUpdateBranchLevel(NPnode* node) {
  if (!node) return;
  node->branch_level = node->parent ? node->parent->branch_level + 1 : 0;
  if (node->type == kNodeLink || node->childCount <= 0) return;
  NPnodeStack stack = {};
  if (!npNodeStackPush(&stack, node, 0)) return;
  while (stack.count > 0) {
    NPnode* top = stack.items[stack.count - 1];
    int i = stack.index[stack.count - 1];
    if (i >= top->childCount || stack.count > kNPnodeMax) {
      stack.count--;
      continue;
    }
    stack.index[stack.count - 1] = i + 1;
    NPnode* child = top->children[i];
    if (!child) continue;
    child->branch_level = child->parent ? child->parent->branch_level + 1 : 0;
    // A link listed here because this node is its target is not part of this tree.
    if (child->type == kNodeLink || child->parent != top || child->childCount <= 0) continue;
    if (!npNodeStackPush(&stack, child, 0)) break;
  }
  npNodeStackFree(&stack);
}

void npNodeAttach(NPnode* node, NPnode* newParent, NPdata* data) {
  NPmap* map = &data->map;
  if (!node || !newParent) {
    npPrintf("err 4835 - node or nodeParent is NULL\n");
    return;
  }
  // A link holds no children, a node cannot hang below itself, and the fixed roots and HUD
  // items never move.
  if (newParent->type == kNodeLink || npNodeIsInSubtree(newParent, node) ||
      npNodeIsLocked(node, data)) {
    npPostMsgf(kNPmsgWarn, data, "warn 4838 - id: %d cannot be attached to id: %d", node->id,
            newParent->id);
    return;
  }
  bool listed = newParent != map->roots[0];
  if (listed && newParent->childCount >= newParent->childCapacity &&
      !npNodeGrowChildren(newParent))
    return;  // the node stays where it was
  npNodeRemove(node, false, data);
  node->parent = newParent;
  if (listed) newParent->children[newParent->childCount++] = node;
  npUpdateBranchLevel(node);
}

void npMapSort(NPdata* data) {
  NPmap* map = &data->map;
  int count = map->orphanCount;
  for (int b = 0; b < count; b++) {
    int id = map->orphanID[b];
    int parentId = map->orphanParentID[b];
    int nodeId = gOrphanNodeID ? gOrphanNodeID[b] : 0;
    NPnode* node = (nodeId > 0 && nodeId < kNPnodeMax) ? map->nodeID[nodeId] : nullptr;
    if (!node) continue;  // released earlier in this pass
    NPnode* parent = sortEntry(parentId, data);
    if (parent && parent->type == kNodeLink) parent = nullptr;

    if (!parent) {
      npNodeDelete(node, data);
      if (b < 6) npPostMsgf(kNPmsgWarn, data, "warn 4836 - orphan id: %d  missing parent_id: %d", id, parentId);
      continue;
    }

    if (node->type == kNodeLink) {
      int targetId = node->child_index;
      node->child_index = 0;
      NPnode* target = sortEntry(targetId, data);
      if (target == node || (target && target->type == kNodeLink)) target = nullptr;
      if (!target) {
        npNodeDelete(node, data);
        if (b < 6) npPostMsgf(kNPmsgWarn, data, "warn 4837 - link id: %d  missing child_id: %d", id, targetId);
        continue;
      }
      // A link hanging from the world root would be listed only under its target.
      if (parent == map->roots[0]) {
        npNodeDelete(node, data);
        if (b < 6) npPostMsgf(kNPmsgWarn, data, "warn 4839 - del orphan id: %d   parent_id: %d", id, parentId);
        continue;
      }
      if (node->parent != parent) {
        // Attach first: moving the link takes it out of its target's list too.
        npNodeAttach(node, parent, data);
        if (node->parent != parent) {
          npNodeDelete(node, data);
          continue;
        }
        if (b < 6) npPostMsgf(kNPmsgWarn, data, "orphan id: %d attached to parent_id: %d", id, parentId);
      }
      if (!wireLink(node, target)) npNodeDelete(node, data);
      continue;
    }

    if (parent == map->roots[0]) {
      npNodeDelete(node, data);
      if (b < 6) npPostMsgf(kNPmsgWarn, data, "warn 4839 - del orphan id: %d   parent_id: %d", id, parentId);
      continue;
    }
    if (npNodeIsInSubtree(parent, node)) {
      // The rows' parents form a loop: none of them can reach a root.
      npNodeDelete(node, data);
      npPostMsgf(kNPmsgWarn, data, "warn 4838 - orphan id: %d  parent_id: %d makes a loop, dropped", id,
              parentId);
      continue;
    }
    npNodeAttach(node, parent, data);
    if (node->parent != parent) {
      npNodeDelete(node, data);  // no room in the parent's list
      continue;
    }
    if (b < 6) npPostMsgf(kNPmsgWarn, data, "orphan id: %d attached to parent_id: %d", id, parentId);
  }
}
