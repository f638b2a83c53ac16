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

static void npPostStatus(const char* text, NPdata* data) { npPostMsg(text, kNPmsgStatus, data); }

NPnode* npChildAt(NPnode* node, int slot) {
  if (!node || !node->children) return nullptr;
  if (slot < 0 || slot >= node->childCount || slot >= node->childCapacity) return nullptr;
  return node->children[slot];
}

// Where node stands in its parent's child list, or -1.
static int npSlotInParent(NPnode* node) {
  NPnode* parent = node ? node->parent : nullptr;
  if (!parent || !parent->children) return -1;
  for (int i = 0; i < parent->childCount && i < parent->childCapacity; i++)
    if (parent->children[i] == node) return i;
  return -1;
}

// Select, aim and tell: make target current (NULL: the current camera), aim the camera at it and
// post its description.
static void npSelectAimTell(NPnode* target, NPdata* data) {
  npSelectNode(target, data);
  npSetCamTarget(data);
  if (data->map.currentNode) npPostNodeInfo(data->map.currentNode, data);
}

// The square of the next shifted step; each shifted step in a row goes further (1, 4, 9 ...).
static long long npShiftedStep(NPdata* data) {
  int* count = &data->io.key.repeatCount;
  if (*count < 0) *count = 0;
  if (*count < INT_MAX) (*count)++;
  return (long long)*count * *count;
}

// --- stepping ---------------------------------------------------------------------------------

// The slot the parent's current child stands in; a slot from a file outside the list falls back
// to where node itself stands.
static long long npCurrentSlot(NPnode* parent, NPnode* node) {
  int slot = parent->child_index;
  if (slot >= 0 && slot < parent->childCount) return slot;
  slot = npSlotInParent(node);
  return slot < 0 ? 0 : slot;
}

// One step from index within first..last: a plain step wraps round, a shifted step goes further
// each time and stops at the end.
static long long npStepIndex(long long index, long long first, long long last, bool next,
                             NPdata* data) {
  NPkey* key = &data->io.key;
  if (next && !key->shift) {
    key->repeatCount = 0;
    if (++index > last) index = first;
  } else if (next) {
    index += npShiftedStep(data);
    if (index > last) index = last;
  } else if (!key->shift) {
    key->repeatCount = 0;
    if (--index < first) index = last;
  } else {
    index -= npShiftedStep(data);
    if (index < first) index = first;
  }
  return index;
}

static void npCtrlStep(bool next, NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  if (!n) {
    npSelectAimTell(nullptr, data);
    return;
  }
  int r = map->currentRootIndex;
  NPnode* target = nullptr;

  if (!n->parent && r < 4) {
    // the main camera or main grid: down to its current child
    target = npChildAt(n, n->child_index);
  } else if (!n->parent) {
    long long last = map->nodeRootCount - 1;
    long long index = npStepIndex(r, 4, last, next, data);
    if (index < 4 || index > last) index = last < 4 ? r : 4;
    map->currentRootIndex = (int)index;
    target = map->roots[index];
  } else {
    NPnode* parent = n->parent;
    long long last = parent->childCount - 1;
    long long index = npStepIndex(npCurrentSlot(parent, n), 0, last, next, data);
    if (index < 0) index = 0;  // an empty list: nothing to step to
    parent->child_index = (int)index;
    target = npChildAt(parent, (int)index);
  }
  npSelectAimTell(target, data);
}

static void npCtrlChild(NPdata* data) {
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
  npSelectAimTell(target, data);
}

static void npCtrlParent(NPdata* data) {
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
  npSelectAimTell(target, data);
}

// --- pick modes -------------------------------------------------------------------------------

// One step through a fixed root's tree: the root, its first child, the parent's next child, and
// after the last child back to the root.
static NPnode* npStepFixedTree(NPnode* root, NPnode* n) {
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
static void npResetCamera(NPnode* camera) {
  if (!camera || camera->type != kNodeCamera) return;
  // a child camera takes the preset its parent's child_index names (the camera last stepped
  // to), so the first child gets the main camera's own start pose
  int preset = camera->parent ? camera->parent->child_index : 0;
  npSetCameraPreset(preset, camera);
}

static void npPostNodeId(const char* prefix, const char* kind, NPnode* node, NPdata* data) {
  npPostMsgf(kNPmsgStatus, data, "%s%s id: %d", prefix, kind, node ? node->id : 0);
}

static void npCtrlCameraMode(NPdata* data) {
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
      NPnode* camera = npStepFixedTree(mainCamera, n);
      npSelectNode(camera, data);
      npPostNodeId("", "camera", camera, data);
    } else {
      npResetCamera(n);
      npPostNodeId("Reset ", "camera", n, data);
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
    npResetCamera(camera);
  npPostNodeId("", "camera", camera, data);
}

static void npCtrlGridMode(NPdata* data) {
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
    grid = npStepFixedTree(mainGrid, map->currentNode);
  else
    grid = map->currentGrid ? map->currentGrid : mainGrid;
  npSelectNode(grid, data);
  npPostNodeId("", "grid", grid, data);
}

static void npCtrlPinMode(NPdata* data) {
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
    long long index = npCurrentSlot(parent, n) + (shift ? -1 : 1);
    if (index > last) index = 0;
    if (index < 0) index = last < 0 ? 0 : last;
    parent->child_index = (int)index;
    target = npChildAt(parent, (int)index);
  }
  npSelectAimTell(target, data);
}

// --- new and delete ---------------------------------------------------------------------------

static void npReportNew(NPnode* node, NPdata* data) {
  if (!node) return;
  const char* prefix = "";
  if (node->type == kNodeCamera) prefix = "New camera ";
  if (node->type == kNodeGrid) prefix = "New grid ";
  if (node->type == kNodePin) prefix = "New pin ";
  npPostMsgf(kNPmsgStatus, data, "%sid: %-7d level: %d", prefix, node->id, node->branch_level + 1);
}

// A new pin root with one pin child, selected and aimed at. NULL when a node was refused.
static NPnode* npNewPinTree(NPdata* data) {
  NPnode* root = npNodeNew(kNodePin, nullptr, data);
  if (!root) return nullptr;
  if (!npNodeNew(kNodePin, root, data)) return nullptr;
  npSelectNode(root, data);
  npSetCamTarget(data);
  return root;
}

static void npCtrlNew(NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  bool shift = data->io.key.shift;

  if (map->nodeRootCount <= 4) {
    npReportNew(npNewPinTree(data), data);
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
      npReportNew(node, data);
      return;
    }
    case kNodePin: {
      if (!n->parent && !shift && n->childCount > 0) {
        npReportNew(npNewPinTree(data), data);
        return;
      }
      npReportNew(npNodeNew(kNodePin, n, data), data);
      return;
    }
    default:
      npReportNew(n, data);
      return;
  }
}

static void npCtrlDelete(NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  npNodeDelete(n, data);  // moves the selection off the node first
  npSetCamTarget(data);
}

// --- select all and none ----------------------------------------------------------------------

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

static void npCtrlSelectNone(NPdata* data) {
  NPmap* map = &data->map;
  NPnode* n = map->currentNode;
  for (int index = 4; index < map->nodeRootCount; index++)
    npCtrlApplyToBranch(kNPcmdDeselect, map->roots[index], data);
  data->io.cmdMsgCount = 0;
  npSelectNode(n, data);
  if (data->io.mouse.tool == kNPtoolHide) npPostStatus("Show ALL Nodes", data);
  if (data->io.mouse.tool == kNPtoolTag) npPostStatus("Hide ALL Text Tags", data);
}

// --- axes and tools ---------------------------------------------------------------------------

static void npCtrlAxes(NPdata* data) {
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

static void npCtrlToolStep(int step, NPdata* data) {
  int tool = data->io.mouse.tool + step;
  if (tool <= kNPtoolNone) tool = kNPtoolSetLow;
  if (tool >= kNPtoolCount) tool = step > 0 ? kNPtoolSelect : kNPtoolSetLow;
  data->io.mouse.tool = tool;
  npPostTool(nullptr, data);
}

// --- dispatch ---------------------------------------------------------------------------------

void npCtrlSelectCommand(int code, NPdata* data) {
  // in Camera pick mode the arrow keys turn the camera
  if (data->io.mouse.pick_mode == kNPmodeCamera && code >= kNPcmdNext &&
      code <= kNPcmdParentStop) {
    npCtrlNodeRate(code - kNPcmdNext + kNPcmdTurnYNeg, data);
    return;
  }
  NPnode* n = data->map.currentNode;
  switch (code) {
    case kNPcmdNew: npCtrlNew(data); break;
    case kNPcmdDelete: npCtrlDelete(data); break;
    case kNPcmdNext: npCtrlStep(true, data); break;
    case kNPcmdPrev: npCtrlStep(false, data); break;
    case kNPcmdChild: npCtrlChild(data); break;
    case kNPcmdParent: npCtrlParent(data); break;
    case kNPcmdCamera: npCtrlCameraMode(data); break;
    case kNPcmdGrid: npCtrlGridMode(data); break;
    case kNPcmdPin: npCtrlPinMode(data); break;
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
    case kNPcmdSelectNone: npCtrlSelectNone(data); break;
    case kNPcmdAxes: npCtrlAxes(data); break;
    case kNPcmdToolNext: npCtrlToolStep(data->io.key.shift ? -1 : 1, data); break;
    case kNPcmdToolPrev: npCtrlToolStep(-1, data); break;
    default: break;  // 4265 to 4268, and the release codes outside Camera pick mode
  }
}
