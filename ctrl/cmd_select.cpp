// Selection commands. One node is current; these move the current node through the trees, make
// and delete nodes, switch the pick mode and the tool, and set the selected flags that node
// commands walk.
#include "ctrl/cmd_select.h"

#include <climits>

#include "core/camera_motion.h"
#include "core/camera_preset.h"
#include "ctrl/cmd_node.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/select.h"
#include "render/hud_text.h"

NPnode* npChildAt(NPnode* node, int slot) {
  if (!node || !node->children) return nullptr;
  if (slot < 0 || slot >= node->childCount || slot >= node->childCapacity) return nullptr;
  return node->children[slot];
}

namespace {

// Where node stands in its parent's child list, or -1.
int slotInParent(NPnode* node) {
  NPnode* parent = node ? node->parent : nullptr;
  if (!parent || !parent->children) return -1;
  for (int i = 0; i < parent->childCount && i < parent->childCapacity; i++)
    if (parent->children[i] == node) return i;
  return -1;
}

// Select, aim and tell: make target current (NULL: the current camera), aim the camera at it and
// post its description.
void selectAimTell(NPnode* target, NPdata* data) {
  npSelectNode(target, data);
  npSetCamTarget(data);
  if (data->map.currentNode) npPostNodeInfo(data->map.currentNode, data);
}

// The square of the next shifted step; each shifted step in a row goes further (1, 4, 9 ...).
long long shiftedStep(NPdata* data) {
  int* count = &data->io.key.repeatCount;
  if (*count < 0) *count = 0;
  if (*count < INT_MAX) (*count)++;
  return (long long)*count * *count;
}

}  // namespace

// ---- stepping ----

namespace {

// The slot the parent's current child stands in; a slot from a file outside the list falls back
// to where node itself stands.
long long currentSlot(NPnode* parent, NPnode* node) {
  int slot = parent->child_index;
  if (slot >= 0 && slot < parent->childCount) return slot;
  slot = slotInParent(node);
  return slot < 0 ? 0 : slot;
}

// One step from index within first..last: a plain step wraps round, a shifted step goes further
// each time and stops at the end.
long long stepIndex(long long index, long long first, long long last, bool next, NPdata* data) {
  NPkey* key = &data->io.key;
  if (next && !key->shift) {
    key->repeatCount = 0;
    if (++index > last) index = first;
  } else if (next) {
    index += shiftedStep(data);
    if (index > last) index = last;
  } else if (!key->shift) {
    key->repeatCount = 0;
    if (--index < first) index = last;
  } else {
    index -= shiftedStep(data);
    if (index < first) index = first;
  }
  return index;
}

void stepSibling(bool next, NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  if (!n) {
    selectAimTell(nullptr, data);
    return;
  }
  int r = map->currentRootIndex;
  NPnode* target = nullptr;

  if (!n->parent && r < 4) {
    // the main camera or main grid: down to its current child
    target = npChildAt(n, n->child_index);
  } else if (!n->parent) {
    long long last = map->nodeRootCount - 1;
    long long index = stepIndex(r, 4, last, next, data);
    if (index < 4 || index > last) index = last < 4 ? r : 4;
    map->currentRootIndex = (int)index;
    target = map->roots[index];
  } else {
    NPnode* parent = n->parent;
    long long last = parent->childCount - 1;
    long long index = stepIndex(currentSlot(parent, n), 0, last, next, data);
    if (index < 0) index = 0;  // an empty list: nothing to step to
    parent->child_index = (int)index;
    target = npChildAt(parent, (int)index);
  }
  selectAimTell(target, data);
}

void toChild(NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  NPnode* target = n;
  if (!data->io.key.shift) {
    data->io.key.repeatCount = 0;
    if (n->childCount > 0) {
      NPnode* child = npChildAt(n, n->child_index);
      if (child)
        target = child;
      else
        npPostMsg("err 3582 - child node is NULL", kNPmsgErr, data);
    }
  } else {
    // down along each node's current child; a tree is never deeper than it has nodes
    for (int steps = 0; target->childCount > 0 && steps <= data->map.nodeTotal; steps++) {
      NPnode* child = npChildAt(target, target->child_index);
      if (!child) {
        npPostMsg("err 3582 - child node is NULL", kNPmsgErr, data);
        break;
      }
      target = child;
    }
  }
  selectAimTell(target, data);
}

void toParent(NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  NPnode* target = n;
  if (!data->io.key.shift) {
    data->io.key.repeatCount = 0;
    if (n->branch_level > 0) {
      if (!n->parent) {
        npPostMsg("err 3585 - parent node has NULL parent", kNPmsgErr, data);
        return;
      }
      target = n->parent;
    }
  } else {
    for (int steps = 0; target->branch_level > 0 && steps <= data->map.nodeTotal; steps++) {
      if (!target->parent) {
        npPostMsg("err 3584 - parent node has NULL parent", kNPmsgErr, data);
        break;
      }
      target = target->parent;
    }
  }
  selectAimTell(target, data);
}

}  // namespace

// ---- pick modes ----

namespace {

// One step through a fixed root's tree: the root, its first child, the parent's next child, and
// after the last child back to the root.
NPnode* stepFixedTree(NPnode* root, NPnode* n) {
  if (!root) return n;
  if (!n || n == root || !n->parent) {
    root->child_index = 0;
    NPnode* first = npChildAt(root, 0);
    return first ? first : root;
  }
  NPnode* parent = n->parent;
  long long index = (long long)parent->child_index + 1;
  NPnode* child = (index >= 0 && index <= INT_MAX) ? npChildAt(parent, (int)index) : nullptr;
  if (!child) {
    parent->child_index = 0;
    return root;
  }
  parent->child_index = (int)index;
  return child;
}

// Puts a camera back at its start-up pose: a child camera at the preset of the slot start-up
// made it in (first child top, then front, side), the main camera at its own start pose.
void resetCamera(NPnode* camera) {
  if (!camera || camera->type != kNodeCamera) return;
  // a child camera takes the preset its parent's child_index names (the camera last stepped
  // to), so the first child gets the main camera's own start pose
  int preset = camera->parent ? camera->parent->child_index : 0;
  npSetCameraPreset(preset, camera);
}

void postNodeId(const char* prefix, const char* kind, NPnode* node, NPdata* data) {
  npPostMsgf(kNPmsgStatus, data, "%s%s id: %d", prefix, kind, node ? node->id : 0);
}

void cameraMode(NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;
  NPnode* n = map->currentNode;
  mouse->tool = kNPtoolMove;
  if (mouse->pick_mode != kNPmodeCamera) {
    mouse->pick_mode = kNPmodeCamera;
    npPostStatus("mode: Camera", data);
  }
  NPnode* mainCamera = map->roots[1];

  if (map->currentRootIndex == 1) {
    if (!data->io.key.shift) {
      NPnode* camera = stepFixedTree(mainCamera, n);
      npSelectNode(camera, data);
      postNodeId("", "camera", camera, data);
    } else {
      resetCamera(n);
      postNodeId("Reset ", "camera", n, data);
    }
    return;
  }

  NPnode* camera = map->currentCam;
  if (!camera) {
    npPostMsg("err 7289 - currentCam is NULL", kNPmsgErr, data);
    camera = mainCamera;
  }
  if (!data->io.key.shift)
    npSelectNode(camera, data);
  else
    resetCamera(camera);
  postNodeId("", "camera", camera, data);
}

void gridMode(NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;
  if (mouse->pick_mode != kNPmodeGrid) {
    mouse->pick_mode = kNPmodeGrid;
    npPostStatus("mode: Grid", data);
    npPostTool(nullptr, data);
  }
  NPnode* mainGrid = map->roots[2];
  NPnode* grid;
  if (map->currentRootIndex == 2)
    grid = stepFixedTree(mainGrid, map->currentNode);
  else
    grid = map->currentGrid ? map->currentGrid : mainGrid;
  npSelectNode(grid, data);
  postNodeId("", "grid", grid, data);
}

void pinMode(NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;
  bool shift = data->io.key.shift;
  if (mouse->pick_mode != kNPmodePin) {
    mouse->pick_mode = kNPmodePin;
    npPostStatus("mode: Pin", data);
    npPostTool(nullptr, data);
  }
  if (map->nodeRootCount <= 4) {
    npSelectNode(map->currentCam, data);
    return;
  }
  NPnode* n = map->currentNode;
  int r = map->currentRootIndex;
  NPnode* target;
  if (r < 4 || !n) {
    target = map->currentPin;
  } else if (!n->parent) {
    int last = map->nodeRootCount - 1;
    int index = r + (shift ? -1 : 1);
    if (index > last) index = 4;
    if (index < 4) index = last;
    target = map->roots[index];
  } else {
    NPnode* parent = n->parent;
    long long last = parent->childCount - 1;
    long long index = currentSlot(parent, n) + (shift ? -1 : 1);
    if (index > last) index = 0;
    if (index < 0) index = last < 0 ? 0 : last;
    parent->child_index = (int)index;
    target = npChildAt(parent, (int)index);
  }
  selectAimTell(target, data);
}

}  // namespace

// ---- new and delete ----

namespace {

void reportNew(NPnode* node, NPdata* data) {
  if (!node) return;
  const char* prefix = "";
  if (node->type == kNodeCamera) prefix = "New camera ";
  if (node->type == kNodeGrid) prefix = "New grid ";
  if (node->type == kNodePin) prefix = "New pin ";
  npPostMsgf(kNPmsgStatus, data, "%sid: %-7d level: %d", prefix, node->id, node->branch_level + 1);
}

// A new pin root with one pin child, selected and aimed at. NULL when a node was refused.
NPnode* newPinTree(NPdata* data) {
  NPnode* root = npNodeNew(kNodePin, nullptr, data);
  if (!root) return nullptr;
  if (!npNodeNew(kNodePin, root, data)) return nullptr;
  npSelectNode(root, data);
  npSetCamTarget(data);
  return root;
}

void newNode(NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  bool shift = data->io.key.shift;

  if (map->nodeRootCount <= 4) {
    reportNew(newPinTree(data), data);
    return;
  }
  if (!n) return;
  switch (n->type) {
    case kNodeCamera:
    case kNodeGrid: {
      NPnode* parent = (n->branch_level == 1 && !shift && n->parent) ? n->parent : n;
      NPnode* node = npNodeNew(n->type, parent, data);
      if (!node) return;
      npSelectNode(node, data);
      npSetCamTarget(data);
      reportNew(node, data);
      return;
    }
    case kNodePin: {
      if (!n->parent && !shift && n->childCount > 0) {
        reportNew(newPinTree(data), data);
        return;
      }
      reportNew(npNodeNew(kNodePin, n, data), data);
      return;
    }
    default:
      reportNew(n, data);
      return;
  }
}

void deleteNode(NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  npNodeDelete(n, data);  // moves the selection off the node first
  npSetCamTarget(data);
}

}  // namespace

// ---- select all and none ----

void npSelectPinCB(NPnode* node, NPdata* data) {
  (void)data;
  if (node && node->type == kNodePin) node->selected = 1;
}

void npDeselectCB(NPnode* node, NPdata* data) {
  (void)data;
  if (node) node->selected = 0;
}

void npCtrlSelectAll(NPdata* data) {
  NPmap* map = &data->map;
  int tool = data->io.mouse.tool;
  if (tool == kNPtoolHide) {
    data->io.hideLevel--;
    if (data->io.hideLevel < -1 || data->io.hideLevel > 4) data->io.hideLevel = 4;
    npTraverseTree(npHidePinByLevelCB, data);
  } else if (tool == kNPtoolTag) {
    npTraverseTree(npPinTagsOffCB, data);
  } else {
    map->allSelected = map->allSelected ? 0 : 1;
    npTraverseTree(map->allSelected ? npSelectPinCB : npDeselectCB, data);
  }
}

namespace {

void selectNone(NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  for (int index = 4; index < map->nodeRootCount; index++)
    npCtrlApplyToBranch(kNPcmdDeselect, map->roots[index], data);
  data->io.cmdMsgCount = 0;
  npSelectNode(n, data);
  if (data->io.mouse.tool == kNPtoolHide) npPostStatus("Show ALL Nodes", data);
  if (data->io.mouse.tool == kNPtoolTag) npPostStatus("Hide ALL Text Tags", data);
}

}  // namespace

// ---- axes and tools ----

namespace {

void stepAxes(NPdata* data) {
  unsigned char* lock = data->io.axisLock;
  int x = lock[0] ? 1 : 0, y = lock[1] ? 1 : 0, z = lock[2] ? 1 : 0;
  int state = x * 4 + y * 2 + z;
  const char* text;
  switch (state) {
    case 7: x = 1, y = 1, z = 0, text = "axes: XY"; break;  // XYZ -> XY
    case 6: x = 1, y = 0, z = 0, text = "axes: X"; break;   // XY -> X
    case 4: x = 0, y = 1, z = 0, text = "axes: Y"; break;   // X -> Y
    case 2: x = 0, y = 0, z = 1, text = "axes: Z"; break;   // Y -> Z
    default: x = 1, y = 1, z = 1, text = "axes: XYZ"; break;
  }
  lock[0] = (unsigned char)x;
  lock[1] = (unsigned char)y;
  lock[2] = (unsigned char)z;
  npPostStatus(text, data);
}

void stepTool(int step, NPdata* data) {
  int tool = data->io.mouse.tool + step;
  if (tool <= kNPtoolNone) tool = kNPtoolSetLow;
  if (tool >= kNPtoolCount) tool = step > 0 ? kNPtoolSelect : kNPtoolSetLow;
  data->io.mouse.tool = tool;
  npPostTool(nullptr, data);
}

}  // namespace

// ---- dispatch ----

void npCtrlSelectCommand(int code, NPdata* data) {
  // in Camera pick mode the arrow keys turn the camera
  if (data->io.mouse.pick_mode == kNPmodeCamera && code >= kNPcmdNext &&
      code <= kNPcmdParentStop) {
    npCtrlNodeRate(code - kNPcmdNext + kNPcmdTurnYNeg, data);
    return;
  }
  NPnode* n = data->map.currentNode;
  switch (code) {
    case kNPcmdNew: newNode(data); break;
    case kNPcmdDelete: deleteNode(data); break;
    case kNPcmdNext: stepSibling(true, data); break;
    case kNPcmdPrev: stepSibling(false, data); break;
    case kNPcmdChild: toChild(data); break;
    case kNPcmdParent: toParent(data); break;
    case kNPcmdCamera: cameraMode(data); break;
    case kNPcmdGrid: gridMode(data); break;
    case kNPcmdPin: pinMode(data); break;
    case kNPcmdSelect:
      if (n) n->selected = 1;
      break;
    case kNPcmdDeselect:
      if (n) n->selected = 0;
      break;
    case kNPcmdSelectToggle:
      if (n) n->selected = n->selected ? 0 : 1;
      break;
    case kNPcmdSelectAll: {
      npCtrlSelectAll(data);
      int tool = data->io.mouse.tool;
      if (tool == kNPtoolHide) {
        npPostMsgf(kNPmsgStatus, data, "Hide level > %d", data->io.hideLevel);
      } else if (tool == kNPtoolTag) {
        npPostStatus("Toggle ALL Text Tags", data);
      } else {
        npPostStatus("Select ALL", data);
      }
      break;
    }
    case kNPcmdSelectNone: selectNone(data); break;
    case kNPcmdAxes: stepAxes(data); break;
    case kNPcmdToolNext: stepTool(data->io.key.shift ? -1 : 1, data); break;
    case kNPcmdToolPrev: stepTool(-1, data); break;
    default: break;  // 4265 to 4268, and the release codes outside Camera pick mode
  }
}
