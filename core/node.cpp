// Node defaults, creation, placement and removal.
#include "core/node.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msg.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/select.h"
#include "core/tag.h"

int gNodeIdMax = kNPnodeMax - 1;
NPcallocFn gNodeCalloc = npNodeBlockCalloc;

// ---- Defaults ----

namespace {

// The node defaults that are not zero.
void setNodeDefaults(NPnode* node) {
  node->samples = 1;
  node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
  node->scale = {1.0f, 1.0f, 1.0f};
  node->line_width = 1.0f;
  node->ratio = 0.1f;
  node->color = {50, 101, 101, 255};
  node->trigger_lo = {0, 0, 1};
  node->segments = {16, 16, 0};
  node->size = kNPnodeRecordSize;
}

// Hangs a new zeroed record of `size` bytes on the node, replacing (never overwriting) one it had.
void* newRecord(NPnode* node, size_t size) {
  void* record = gNodeCalloc(1, size);
  if (!record) return nullptr;
  npNodeBlockFree(node->data);
  node->data = record;
  return record;
}

}  // namespace

void InitNode(NPnode* node) {
  if (!node) return;
  memset(node, 0, sizeof(*node));
  setNodeDefaults(node);
  npNodeGrowChildren(node);
}

void InitNodeCamera(NPnode* node) {
  if (!node) return;
  // A camera keeps its record (and its matrices); any other record is too small to reuse.
  NPcamera* camera = (node->data && node->type == kNodeCamera) ? (NPcamera*)node->data : nullptr;
  if (!camera) camera = (NPcamera*)newRecord(node, sizeof(NPcamera));
  if (!camera) {
    npPrintf("err 4490 - malloc failed, out of memory\n");
    return;
  }
  node->type = kNodeCamera;
  node->trigger_lo.z = 0;
  node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};

  camera->id = node->id;
  camera->type = kNodeCamera;
  camera->format = 3;
  camera->interlaced = 0;
  camera->stereo_3d = 0;
  camera->aspect_ratio = 16.0f / 9.0f;
  camera->fps = 59.94f;
  camera->color_space = 1;
  camera->width = 1280;
  camera->height = 720;
  camera->fov = 35.0f;
  camera->clip_near = 0.2f;
  camera->clip_far = 2000.0f;
  camera->aperture = 1.0f;
  camera->exposure = 0.01f;
  camera->sensor_type = 0;
  camera->inverseModelView[0] = 0.0f;
  camera->size = kNPcameraRecordSize;
}

void InitNodeVideo(NPnode* node) {
  if (!node) return;
  NPvideo* video = (NPvideo*)newRecord(node, sizeof(NPvideo));
  if (!video) {
    npPrintf("\n 4214 error malloc failed cannot write file \n");
    return;
  }
  node->type = kNodeVideo;
  video->id = node->id;
  video->type = kNodeVideo;
  video->format = 3;
  video->interlaced = 0;
  video->stereo_3d = 0;
  video->aspect_ratio = 1.77778f;
  video->fps = 59.97f;
  video->color_space = 1;
  video->width = 1280;
  video->height = 720;
  const float a[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  memcpy(video->reservedA, a, sizeof(a));
  for (float& c : video->reservedC) c = 1.0f;
  video->size = kNPvideoRecordSize;
}

void InitNodeType3(NPnode* node) {
  if (!node) return;
  NPtype3* record = (NPtype3*)newRecord(node, sizeof(NPtype3));
  if (!record) {
    npPrintf("\n 4215 error malloc failed cannot write file \n");
    return;
  }
  node->type = kNodeType3;
  record->id = node->id;
  record->type = kNodeType3;
  record->size = kNPtype3RecordSize;
}

void InitNodeType4(NPnode* node) {
  if (!node) return;
  NPtype4* record = (NPtype4*)newRecord(node, sizeof(NPtype4));
  if (!record) {
    npPrintf("\n 4317 error malloc failed cannot write file \n");
    return;
  }
  node->type = kNodeType4;
  record->id = node->id;
  record->type = kNodeType4;
  record->size = kNPtype4RecordSize;
}

int InitNodePin(NPnode* node) {
  if (!node) {
    npPrintf("err 4217 - InitNodePin has null node\n");
    return 4217;
  }
  NPpin* pin = (NPpin*)newRecord(node, sizeof(NPpin));
  if (!pin) {
    npPrintf("err 4218 - malloc failed InitNodePin \n");
    return 4218;
  }
  node->type = kNodePin;
  node->topo = kNPtopoPin;
  node->geometry = kNPgeoPin;

  pin->id = node->id;
  pin->type = kNodePin;
  pin->inner_radius = 0.1f;
  pin->outer_radius = 1.0f;
  pin->radius_ratio = 40;
  pin->screen_size = 8;
  pin->slices = 7;
  pin->stacks = 16;
  pin->translate_tex = {0.0f, 0.0f, 0.0f};
  pin->scale_tex = {1.0f, 1.0f, 1.0f};
  pin->rotate_tex = {0.0f, 0.0f, 0.0f, 0.0f};
  pin->size = kNPpinRecordSize;
  return 0;
}

void InitNodeGrid(NPnode* node) {
  if (!node) return;
  NPgrid* grid = (NPgrid*)newRecord(node, sizeof(NPgrid));
  if (!grid) {
    npPrintf("\n 4219 error malloc failed cannot write file \n");
    return;
  }
  grid->id = node->id;
  grid->type = kNodeGrid;
  grid->overlay = 0;
  grid->size = kNPgridRecordSize;

  node->type = kNodeGrid;
  node->trigger_lo.z = 0;
  node->color_index = 3;
  node->color = {0, 0, 255, 150};
  node->segments = {12, 6, 0};
  node->aux_a = {30.0f, 30.0f, 30.0f};
}

// ---- Placement helpers ----

bool npNodeGrowChildren(NPnode* node) {
  if (!node) return false;
  int oldCapacity = node->children ? node->childCapacity : 0;
  if (oldCapacity > (1 << 29)) {
    npPrintf("err 4493 - child list of id: %d cannot grow past %d\n", node->id, oldCapacity);
    return false;
  }
  int capacity = oldCapacity < 4 ? 4 : oldCapacity * 2;
  NPnode** children = (NPnode**)gNodeCalloc((size_t)capacity, sizeof(NPnode*));
  if (!children) {
    // The old list stays as it was.
    npPrintf("err 4493 - malloc failed to grow the child list of id: %d\n", node->id);
    return false;
  }
  // Every old slot is copied: a link keeps its target in slot 0 with childCount 0.
  if (node->children && oldCapacity > 0)
    memcpy(children, node->children, (size_t)oldCapacity * sizeof(NPnode*));
  npNodeBlockFree(node->children);
  node->children = children;
  node->childCapacity = capacity;
  return true;
}

// The spiral's counted cells in order, worked out once at compile time: new roots used to walk
// up to 2,401 steps each.
namespace {

enum { kSpiralSide = 24, kSpiralSteps = 2401, kSpiralCells = 49 * 25 };

struct SpiralTable {
  signed char x[kSpiralCells];
  signed char y[kSpiralCells];
};

constexpr SpiralTable makeSpiralTable() {
  SpiralTable table{};
  int x = 0, y = 0, dx = 0, dy = -1, counted = 0;
  for (int step = 0; step < kSpiralSteps; step++) {
    if (x >= -kSpiralSide && x <= kSpiralSide && y >= -kSpiralSide / 2 && y <= kSpiralSide / 2 &&
        counted < kSpiralCells) {
      table.x[counted] = (signed char)x;
      table.y[counted] = (signed char)y;
      counted++;
    }
    if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y)) {
      int t = dx;
      dx = -dy;
      dy = t;
    }
    x += dx;
    y += dy;
  }
  return table;
}

constexpr SpiralTable kSpiral = makeSpiralTable();

// Brings an angle in degrees into -180..180 the way repeated +-360 steps would, in one step.
int wrapDegrees(int v) {
  if (v > 180) v -= 360 * ((v - 180 + 359) / 360);
  if (v < -180) v += 360 * ((-180 - v + 359) / 360);
  return v;
}

// A pin's first place: roots on the spiral, children by their parent's topology.
void placePin(NPnode* node, NPnode* parent, NPdata* data) {
  float x = 0.0f, y = 0.0f;  // spiral cells lie within -180..180 already
  if (!parent) {
    npSpiralXY(data->map.nodeRootCount - 5, 7.5f, 7.5f, &x, &y);
  } else if (parent->topo == kNPtopoGrid) {
    npSpiralXY(parent->childCount, 1.0f, 1.0f, &x, &y);
  } else {
    if (parent->topo == kNPtopoPin || parent->topo == kNPtopoRod || parent->topo == kNPtopoTorus) {
      node->topo = kNPtopoTorus;
      node->geometry = kNPgeoTorus;
    }
    // Rings of 24, 15 degrees apart, rising from 0 to 90 and then from -15 down to -90.
    int c = parent->childCount;
    int ix = (c - 1) * -15;
    int iy = 0;
    if (c <= 145) {
      iy = ((c - 1) / 24) * 15;
    } else if (c <= 266) {
      ix += 15;
      iy = 75 - ((c - 2) / 24) * 15;
    }
    x = (float)wrapDegrees(ix);
    y = (float)wrapDegrees(iy);
  }
  node->translate.x = x;
  node->translate.y = y;
}

// The first eight child grids of a grid take the orientations of a cube's faces.
void placeChildGrid(NPnode* node, NPnode* parent) {
  struct Face { float rx, ry, rz, tx, ty, tz; };
  static const Face faces[8] = {
      {90, 90, 180, 0, 0, 0},  {90, 0, 180, 0, 0, 0},  {90, 90, 180, 90, 0, 0},
      {90, 90, 180, -90, 0, 0}, {90, 0, 180, 0, 90, 0}, {90, 0, 180, 0, -90, 0},
      {0, 0, 0, 0, 0, 90},     {0, 0, 0, 0, 0, -90}};
  int c = parent->childCount;
  if (c < 1 || c > 8) return;
  const Face& f = faces[c - 1];
  node->rotate.x += f.rx;
  node->rotate.y += f.ry;
  node->rotate.z += f.rz;
  node->translate.x += f.tx;
  node->translate.y += f.ty;
  node->translate.z += f.tz;
}

}  // namespace

void npSpiralXY(int n, float xScale, float yScale, float* outX, float* outY) {
  float rx = 0.0f, ry = 0.0f;
  if (n >= 0 && n < kSpiralCells) {
    rx = (int)kSpiral.x[n] * xScale;
    ry = (int)kSpiral.y[n] * yScale;
  }
  if (outX) *outX = rx;
  if (outY) *outY = ry;
}

void npSetTagOffset(NPnode* node) {
  if (!node) return;
  node->tag_offset = {0.0f, 0.0f, 0.0f};
  if (node->type != kNodePin) return;
  if (node->topo == kNPtopoRod) {
    node->tag_offset.z = 10.0f;
    return;
  }
  switch (node->geometry) {
    case kNPgeoTorusWire:
    case kNPgeoTorus: node->tag_offset.y = 1.5f; break;
    case kNPgeoPin:
    case kNPgeoPinWire: node->tag_offset.z = 5.5f; break;
    default: node->tag_offset.z = 1.0f; break;
  }
}

bool npSetNodeElement(void* value, NPdata* data, NPnode* node, int elementID) {
  if (!node || !value) {
    npPostMsg("err 4485 - npSetNodeElement has null node or value", kNPmsgErr, data);
    return false;
  }
  if (elementID != kNPnodeFieldTextureID) {
    npPostMsg("err 4486 - unknown node element", kNPmsgErr, data);
    return false;
  }
  node->texture_id = *(int*)value;
  return true;
}

// ---- Creation ----

namespace {

void freeNodeBlocks(NPnode* node) {
  if (!node) return;
  npNodeBlockFree(node->data);
  npNodeBlockFree(node->children);
  npNodeBlockFree(node->textTag);
  npNodeBlockFree(node);
}

int nodeIdLimit(void) {
  return (gNodeIdMax > kNPnodeMax - 1 || gNodeIdMax < 1) ? kNPnodeMax - 1 : gNodeIdMax;
}

// The id the next node gets, or 0 (after its message) when the node table is full or every id
// has been handed out.
int newNodeId(NPdata* data) {
  if (data->map.nodeTotal >= kNPnodeMax) {
    npPostMsgf(kNPmsgErr, data, "err 4487 - kNPnodeMax hit: %d max", kNPnodeMax);
    return 0;
  }
  int limit = nodeIdLimit();
  if (gLastNodeID >= limit) {
    npPostMsgf(kNPmsgErr, data, "err 4491 - kNPnodeMax ids used up: %d max", limit);
    return 0;
  }
  return gLastNodeID + 1;
}

bool isWorldRoot(NPnode* node, NPdata* data) {
  return node && data->map.roots && data->map.roots[0] == node;
}

// Makes a node with its defaults, per-type record and text tag, not yet in the tree. NULL when a
// block cannot be had; nothing is left behind.
NPnode* makeNode(int type, int id) {
  NPnode* node = (NPnode*)gNodeCalloc(1, sizeof(NPnode));
  if (!node) {
    npPrintf("err 4220 - malloc failed, cannot create node\n");
    return nullptr;
  }
  // The block comes zero-filled; InitNode without its clearing.
  setNodeDefaults(node);
  npNodeGrowChildren(node);
  if (!node->children) {
    npNodeBlockFree(node);
    return nullptr;
  }
  node->type = type;
  node->id = id;

  bool ok = true;
  switch (type) {
    case kNodeCamera: InitNodeCamera(node); ok = node->data != nullptr; break;
    case kNodeVideo: InitNodeVideo(node); ok = node->data != nullptr; break;
    case kNodeType3: InitNodeType3(node); ok = node->data != nullptr; break;
    case kNodeType4: InitNodeType4(node); ok = node->data != nullptr; break;
    case kNodePin: ok = InitNodePin(node) == 0; break;
    case kNodeGrid: InitNodeGrid(node); ok = node->data != nullptr; break;
    case kNodeLink:
      node->topo = kNPtopoDefault;
      node->geometry = kNPgeoCylinder;
      break;
    default: break;
  }
  if (!ok || !npEnsureTextTag(node)) {
    freeNodeBlocks(node);
    return nullptr;
  }
  return node;
}

// Puts a made node into the tree: a new root, a child of parent, or waiting under the world root.
void placeNode(NPnode* node, NPnode* parent, NPdata* data) {
  NPmap* map = &data->map;
  gLastNodeID = node->id;
  if (!parent) {
    map->roots[map->nodeRootCount++] = node;
  } else {
    node->parent = parent;
    node->branch_level = parent->branch_level + 1;
    // The world root lists no children: loaded rows wait under it until the load sort.
    if (!isWorldRoot(parent, data)) {
      parent->children[parent->childCount] = node;
      parent->child_index = parent->childCount;
      parent->childCount++;
    }
  }
  map->nodeTotal++;
}

// Lists a placed node by its id and gives it its first world position and text tag.
void enterNode(NPnode* node, NPdata* data) {
  node->world = {node->translate.x, node->translate.y, node->translate.z + 5.0f};
  data->map.nodeID[node->id] = node;
  npSetTagOffset(node);
  npUpdateNodeTag(node, data);
}

}  // namespace

NPnode* npNodeNew(int type, NPnode* parent, NPdata* data) {
  NPmap* map = &data->map;
  if (!map->roots || !map->nodeID) return nullptr;
  int id = newNodeId(data);
  if (!id) return nullptr;
  if (parent) {
    // A link's slot 0 is its target; a child there would take its place.
    if (parent->type == kNodeLink) {
      npPostMsgf(kNPmsgErr, data, "err 4492 - link id: %d cannot have children", parent->id);
      return nullptr;
    }
    if (!isWorldRoot(parent, data) && parent->childCount >= parent->childCapacity &&
        !npNodeGrowChildren(parent))
      return nullptr;
  } else if (map->nodeRootCount >= kNPnodeRootMax) {
    npPostMsgf(kNPmsgErr, data, "err 4489 - kNPnodeRootMax hit: %d max", kNPnodeRootMax);
    return nullptr;
  }

  NPnode* node = makeNode(type, id);
  if (!node) return nullptr;
  placeNode(node, parent, data);

  switch (type) {
    case kNodePin: placePin(node, parent, data); break;
    case kNodeGrid:
      if (parent) placeChildGrid(node, parent);
      break;
    case kNodeHUD:
      node->trigger_lo.z = 0;
      node->color_index = 15;
      node->color = {127, 127, 127, 127};
      node->tag_mode = 1;
      break;
    default: break;
  }
  enterNode(node, data);
  return node;
}

NPnode* npNodeNewLink(NPnode* nodeA, NPnode* nodeB, NPdata* data) {
  NPmap* map = &data->map;
  if (!map->roots || !map->nodeID) return nullptr;
  int id = newNodeId(data);
  if (!id) {
    npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
    return nullptr;
  }
  // Links join nodes of the trees; a link end that is itself a link (or the world root, which
  // lists no children) would lose its own target.
  if ((nodeA && nodeA->type == kNodeLink) || (nodeB && nodeB->type == kNodeLink) ||
      isWorldRoot(nodeB, data)) {
    npPostMsgf(kNPmsgErr, data, "err 2839 - cannot link id: %d to id: %d",
            nodeA ? nodeA->id : 0, nodeB ? nodeB->id : 0);
    npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
    return nullptr;
  }
  if (!nodeA && map->nodeRootCount >= kNPnodeRootMax) {
    npPostMsgf(kNPmsgErr, data, "err 4489 - kNPnodeRootMax hit: %d max", kNPnodeRootMax);
    npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
    return nullptr;
  }
  // Room in both ends' lists first, so that nothing fails once the link is in the tree.
  bool listA = nodeA && !isWorldRoot(nodeA, data);
  int needA = listA ? 1 + (nodeA == nodeB ? 1 : 0) : 0;
  while (listA && nodeA->childCount + needA > nodeA->childCapacity) {
    if (!npNodeGrowChildren(nodeA)) {
      npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
      return nullptr;
    }
  }
  if (nodeB && nodeB != nodeA && nodeB->childCount >= nodeB->childCapacity &&
      !npNodeGrowChildren(nodeB)) {
    npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
    return nullptr;
  }

  NPnode* link = makeNode(kNodeLink, id);
  if (!link) {
    npPostMsg("err 2838 - Could not create link", kNPmsgErr, data);
    return nullptr;
  }
  placeNode(link, nodeA, data);
  enterNode(link, data);

  if (!nodeB) {
    npPostMsg("err 2827 - Cannot attach NULL node", kNPmsgErr, data);
    return nullptr;
  }
  nodeB->children[nodeB->childCount++] = link;
  link->children[0] = nodeB;
  return link;
}

// ---- Removal ----

namespace {

bool isFixedRoot(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  for (int i = 0; i < 4 && i < map->nodeRootCount; i++)
    if (map->roots[i] == node) return true;
  return false;
}

// Takes node out of list's children the way the parent's current child expects: the current child
// becomes the freed slot, then is kept inside the list. Searches from the end, where the nodes of
// a subtree being released stand.
void listRemove(NPnode* list, NPnode* node) {
  if (!list || !list->children) return;
  int slot = -1;
  for (int i = list->childCount - 1; i >= 0; i--)
    if (list->children[i] == node) {
      slot = i;
      break;
    }
  if (slot < 0) return;
  list->child_index = slot;
  memmove(&list->children[slot], &list->children[slot + 1],
          (size_t)(list->childCount - slot - 1) * sizeof(NPnode*));
  list->childCount--;
  list->children[list->childCount] = nullptr;
  if (list->childCount <= 0)
    list->child_index = 0;
  else if (list->child_index > list->childCount - 1)
    list->child_index = list->childCount - 1;
}

void detachNode(NPnode* node, bool release, NPdata* data) {
  NPmap* map = &data->map;
  if (!node->parent) {
    int index = -1;
    for (int i = map->nodeRootCount - 1; i >= 0; i--)
      if (map->roots[i] == node) {
        index = i;
        break;
      }
    if (index < 0) {
      npPostMsgf(kNPmsgErr, data, "err 3464 - id: %d level: %d parent is NULL\n", node->id,
              node->branch_level);
    } else {
      memmove(&map->roots[index], &map->roots[index + 1],
              (size_t)(map->nodeRootCount - index - 1) * sizeof(NPnode*));
      map->nodeRootCount--;
      map->roots[map->nodeRootCount] = nullptr;
      if (release) {
        if (map->currentRootIndex < 4)
          npSelectNode(map->currentCam, data);
        else if (map->currentRootIndex >= map->nodeRootCount && map->nodeRootCount > 0)
          npSelectNode(map->roots[map->nodeRootCount - 1], data);
        if (map->nodeRootCount <= 4) {
          map->pinRootIndex = 0;
          map->currentPin = nullptr;
          npSelectNode(map->currentCam, data);
        } else {
          npSelectNode(map->roots[map->currentRootIndex], data);
        }
      } else if (map->currentNode) {
        // The root indices moved down; find the current node's root again.
        NPnode* previous = map->previousNode;
        npSelectNode(map->currentNode, data);
        map->previousNode = previous;
      }
    }
  } else {
    listRemove(node->parent, node);
  }
  if (node->type == kNodeLink && node->children && node->children[0])
    listRemove(node->children[0], node);
}

NPnodeReleaseFn gNodeReleaseHook = nullptr;

// Clears every pointer that still names the node, then releases it.
void releaseNode(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  if (map->currentCam == node)
    map->currentCam = (map->roots[1] && map->roots[1] != node) ? map->roots[1] : nullptr;
  if (map->currentPin == node) map->currentPin = nullptr;
  if (map->currentGrid == node) map->currentGrid = nullptr;
  if (map->currentHUD == node) map->currentHUD = nullptr;
  if (map->currentNode == node) {
    NPnode* previous = map->previousNode;
    npSelectNode(map->currentCam, data);
    if (map->currentNode == node) map->currentNode = nullptr;
    map->previousNode = previous;
  }
  if (map->previousNode == node) map->previousNode = nullptr;
  npMapSortForget(node, data);
  // playback must never write into a released node
  if (gNodeReleaseHook) gNodeReleaseHook(node, data);

  if (node->id > 0 && node->id < kNPnodeMax && map->nodeID[node->id] == node)
    map->nodeID[node->id] = nullptr;
  if (data->io.deleteMsgCount < 3) {
    data->io.deleteMsgCount++;
    npPostMsgf(kNPmsgStatus, data, "Delete id: %d  Select id: %d", node->id,
            map->currentNode ? map->currentNode->id : 0);
  }
  map->nodeTotal--;
  freeNodeBlocks(node);
}

void reverseChildren(NPnode* node) {
  for (int i = 0, j = node->childCount - 1; i < j; i++, j--) {
    NPnode* t = node->children[i];
    node->children[i] = node->children[j];
    node->children[j] = t;
  }
}

// Releases the node with its whole subtree, children in list order before their parent. The
// walk keeps its own stack, so a deep tree cannot overflow the call stack. A dying node's list is
// reversed once, so that its next child is always its last: each removal is then O(1).
void releaseTree(NPnode* top, NPdata* data) {
  if (top->type == kNodeLink) {
    detachNode(top, true, data);
    releaseNode(top, data);
    return;
  }
  NPnodeStack stack = {};
  npPostMsgf(kNPmsgStatus, data, "id: %d   childCount: %d", top->id, top->childCount);
  reverseChildren(top);
  if (!npNodeStackPush(&stack, top, 0)) {
    npPostMsg("err 4495 - out of memory, delete stopped", kNPmsgErr, data);
    return;
  }
  while (stack.count > 0) {
    NPnode* node = stack.items[stack.count - 1];
    if (node->childCount > 0) {
      int before = node->childCount;
      NPnode* child = node->children[before - 1];
      if (!child || (child->type != kNodeLink && child->parent != node)) {
        // An empty or stray slot: drop it, the node it names (if any) is not ours to release.
        node->children[--node->childCount] = nullptr;
        continue;
      }
      npPostMsgf(kNPmsgStatus, data, "Delete Child id: %d   parent id: %d", child->id, node->id);
      if (child->type == kNodeLink) {
        detachNode(child, true, data);
        if (node->childCount == before) node->children[--node->childCount] = nullptr;
        releaseNode(child, data);
        continue;
      }
      npPostMsgf(kNPmsgStatus, data, "id: %d   childCount: %d", child->id, child->childCount);
      reverseChildren(child);
      if (!npNodeStackPush(&stack, child, 0)) {
        npPostMsg("err 4495 - out of memory, delete stopped", kNPmsgErr, data);
        break;
      }
      continue;
    }
    stack.count--;
    detachNode(node, true, data);
    releaseNode(node, data);
  }
  npNodeStackFree(&stack);
}

}  // namespace

bool npNodeIsLocked(NPnode* node, NPdata* data) {
  return node && (isFixedRoot(node, data) || node->type == kNodeHUD);
}

void npSetNodeReleaseHook(NPnodeReleaseFn hook) { gNodeReleaseHook = hook; }

void npNodeRemove(NPnode* node, bool release, NPdata* data) {
  if (!node) {
    npPostMsg("err 8552 - npNodeRemove, NULL node", kNPmsgErr, data);
    return;
  }
  if (isFixedRoot(node, data)) {
    npPostMsgf(kNPmsgWarn, data, "Root id: %d  type: %d Locked - Delete Disabled", node->id,
            node->type);
    return;
  }
  if (node->type == kNodeHUD) {
    npPostMsgf(kNPmsgWarn, data, "err 8553 - HUD id: %d  hudType: %d Locked - Delete Disabled",
            node->id, node->hudType);
    return;
  }
  if (!release) {
    detachNode(node, false, data);
    return;
  }
  // The text tags listed for drawing may belong to nodes about to go; the scene pass lists them
  // again every frame.
  data->io.gl.overlay.tags.textTagCount = 0;
  releaseTree(node, data);
}

void npNodeRestoreValues(NPnode* node, const NPnode* earlier) {
  if (!node || !earlier) return;
  NPnode now = *node;
  *node = *earlier;
  node->data = now.data;
  node->parent = now.parent;
  node->children = now.children;
  node->childCapacity = now.childCapacity;
  node->childCount = now.childCount;
  node->textTag = now.textTag;
  node->linkQueued = now.linkQueued;
  node->sortIndex = now.sortIndex;
  node->sortShared = now.sortShared;
  if (node->child_index < 0 || node->child_index >= node->childCount)
    node->child_index = now.child_index;
}

void npNodeDelete(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  data->io.mouse.linkNodeA = nullptr;
  if (!node || isFixedRoot(node, data) || node->type == kNodeHUD) {
    npNodeRemove(node, true, data);  // refuses with its message and changes nothing
    return;
  }

  bool wasCurrent = map->currentNode == node;
  NPnode* parent = node->parent;
  bool reselect = false;
  if (node->type == kNodeLink) {
    // A link hands the selection to the node it hangs from.
    if (wasCurrent && parent) npSelectNode(parent, data);
  } else if (parent) {
    if (parent->childCount > 0) {
      int index = parent->child_index;
      NPnode* current =
          (index >= 0 && index < parent->childCount) ? parent->children[index] : nullptr;
      if (!current)
        npPostMsg("err 9422 - npNodeRemove child is NULL", kNPmsgErr, data);
      else if (current != node)
        npSelectNode(current, data);
      else
        reselect = true;
    } else {
      npSelectNode(parent, data);
    }
  }

  npNodeRemove(node, true, data);

  if (reselect) {
    if (parent->childCount > 0)
      npSelectNode(parent->children[parent->child_index], data);
    else
      npSelectNode(parent, data);
    if (wasCurrent) map->previousNode = nullptr;  // it named the released node
  }
}

void npNodeFreeAll(NPdata* data) {
  NPmap* map = &data->map;
  if (map->nodeID)
    for (int id = kNPnodeMax - 1; id > 0; id--) {  // newest first
      NPnode* node = map->nodeID[id];
      if (!node) continue;
      map->nodeID[id] = nullptr;
      freeNodeBlocks(node);
    }
  if (map->roots)
    for (int i = 0; i < map->nodeRootCount && i < kNPnodeRootMax; i++) map->roots[i] = nullptr;
  map->nodeRootCount = 0;
  map->nodeTotal = 0;
  map->currentNode = map->previousNode = nullptr;
  map->currentCam = map->currentGrid = map->currentPin = map->currentHUD = nullptr;
  data->io.gl.overlay.tags.textTagCount = 0;
  data->io.mouse.linkNodeA = nullptr;
}
