// Per-frame node motion. Every frame each tree is walked children first; each node advances by
// its rates, is held by its limits and has its angles and position wrapped.
#include "core/motion.h"

#include <cstdlib>

#include "core/camera_motion.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/palette.h"

namespace {

// One level of the walk: the node whose children are being visited and the next child's index.
struct MotionFrame {
  NPnode* node;
  int next;
};

// Kept between frames so that a frame allocates nothing once the deepest tree has been seen.
// Main thread only.
MotionFrame* gMotionStack = nullptr;
int gMotionStackCap = 0;
bool gMotionDepthReported = false;

bool reserveMotionStack(int depth) {
  if (depth < gMotionStackCap) return true;
  if (depth >= kNPmotionDepthMax) {
    if (!gMotionDepthReported) {
      npPostMsg("err 2560 - node tree deeper than kNPnodeMax, branch not updated", kNPmsgErr,
                nullptr);
      gMotionDepthReported = true;
    }
    return false;
  }
  int cap = gMotionStackCap ? gMotionStackCap * 2 : 64;
  if (cap > kNPmotionDepthMax) cap = kNPmotionDepthMax;
  MotionFrame* grown = (MotionFrame*)realloc(gMotionStack, sizeof(MotionFrame) * cap);
  if (!grown) {
    if (!gMotionDepthReported) {
      npPostMsg("err 2561 - malloc failed, branch not updated", kNPmsgErr, nullptr);
      gMotionDepthReported = true;
    }
    return false;
  }
  gMotionStack = grown;
  gMotionStackCap = cap;
  return true;
}

// A frame is bound by fetching the nodes from memory; asking for a node a few steps ahead hides
// most of the wait.
constexpr int kPrefetchAhead = 4;
inline void prefetchNode(const NPnode* node) {
  if (!node) return;
  const char* p = (const char*)node;
  for (size_t line = 0; line < sizeof(NPnode); line += 64) __builtin_prefetch(p + line);
}

// What the walk does for a child once its own subtree is done.
void updateChildDone(NPnode* child, NPdata* data) {
  if (child->color_shift != 0.0f && !child->freeze)
    npColorIndexToRGB(&child->color, &child->color_index);
  npUpdateNode(child, data);
}

void updateRoot(NPnode* root, NPdata* data) {
  if (!root) return;
  if (root->childCount > 0) npUpdateChildren(root, data);
  npUpdateNode(root, data);
}

// The facet a node moves to when it crosses an edge of its cube face.
int facetAcrossX(int facet, bool plus) {
  static const int kPlus[7] = {3, 3, 4, 2, 1, 1, 2};
  static const int kMinus[7] = {4, 4, 3, 1, 2, 2, 1};
  int i = (facet >= 1 && facet <= 6) ? facet : 0;
  return plus ? kPlus[i] : kMinus[i];
}

void wrapCube(NPnode* node) {
  NPfloatXYZ* t = &node->translate;
  if (t->x > 180.0f) {
    t->x -= 360.0f;
    node->facet = facetAcrossX(node->facet, true);
    npPrintf("id: %d   facet: %d\n", node->id, node->facet);
  } else if (t->x < -180.0f) {
    t->x += 360.0f;
    node->facet = facetAcrossX(node->facet, false);
    npPrintf("id: %d   facet: %d\n", node->id, node->facet);
  }
  if (t->y > 180.0f) {
    t->y -= 360.0f;
    node->facet = node->facet <= 4 ? 5 : 3;
    npPrintf("id: %d   facet: %d\n", node->id, node->facet);
  } else if (t->y < -180.0f) {
    t->y += 360.0f;
    node->facet = node->facet <= 4 ? 6 : 4;
    npPrintf("id: %d   facet: %d\n", node->id, node->facet);
  }
}

void wrapHalfTurn(float* v, float half) {
  if (*v > half)
    *v -= 2.0f * half;
  else if (*v < -half)
    *v += 2.0f * half;
}

// A child's x, y are read by its parent's topology; keep them in the range that topology reads.
void wrapByParent(NPnode* node) {
  int pt = node->parent->topo;
  int nt = node->topo;
  if (pt == kNPtopoCube || pt == kNPtopoZCube) {
    wrapCube(node);
  } else if (pt == kNPtopoCylinder || pt == kNPtopoZCylinder) {
    wrapHalfTurn(&node->translate.x, 180.0f);
    wrapHalfTurn(&node->translate.y, 90.0f);
  } else if (nt == kNPtopoSphere || nt == kNPtopoTorus || nt == kNPtopoZTorus ||
             pt == kNPtopoZSphere || pt == kNPtopoPin || pt == kNPtopoRod) {
    wrapHalfTurn(&node->translate.x, 180.0f);
    wrapHalfTurn(&node->translate.y, 180.0f);
  }
}

void scaleByRate(NPnode* node) {
  NPfloatXYZ* s = &node->scale;
  s->x = npMotionFinite(s->x * (1.0f + node->scale_rate.x), s->x);
  s->y = npMotionFinite(s->y * (1.0f + node->scale_rate.y), s->y);
  s->z = npMotionFinite(s->z * (1.0f + node->scale_rate.z), s->z);
}

void applyLimit(float* t, int triggerLo, float lo, int triggerHi, float hi) {
  if (triggerLo && *t < lo) *t = lo;
  if (triggerHi && *t > hi) *t = hi;
}

}  // namespace

void npUpdateMap(NPdata* data) {
  NPmap* map = &data->map;
  if (!map->roots) return;
  int count = map->nodeRootCount;
  if (count > kNPnodeRootMax) count = kNPnodeRootMax;

  for (int i = 1; i <= 3 && i < count; i++) updateRoot(map->roots[i], data);

  // A node table load changes the pin trees from its own thread; leave them until it is done.
  if (data->io.file.loading.load()) return;
  for (int i = 4; i < count; i++) {
    if (i + kPrefetchAhead < count) prefetchNode(map->roots[i + kPrefetchAhead]);
    updateRoot(map->roots[i], data);
  }
}

void npUpdateChildren(NPnode* node, NPdata* data) {
  if (!node || node->type == kNodeLink) return;
  if (!reserveMotionStack(0)) return;

  int depth = 0;
  gMotionStack[0] = {node, 0};
  while (depth >= 0) {
    NPnode* n = gMotionStack[depth].node;
    // The count is read again at each step.
    if (gMotionStack[depth].next < n->childCount) {
      int at = gMotionStack[depth].next++;
      NPnode* child = n->children[at];
      if (!child) continue;
      if (at + kPrefetchAhead < n->childCount) prefetchNode(n->children[at + kPrefetchAhead]);
      if (child->type != kNodeLink && child->childCount > 0 && reserveMotionStack(depth + 1)) {
        gMotionStack[++depth] = {child, 0};
        continue;
      }
      updateChildDone(child, data);
    } else {
      depth--;
      if (depth >= 0) updateChildDone(n, data);
    }
  }
}

void npUpdateNode(NPnode* node, NPdata* data) {
  if (!node || node->freeze) return;
  switch (node->type) {
    case kNodeCamera:
      npUpdateCamera(node, data);
      break;
    case kNodeGrid:
      if (data->map.roots && node == data->map.roots[2]) {
        scaleByRate(node);  // the main grid only grows and shrinks
      } else {
        npUpdateNodeMotion(node, data);
      }
      break;
    case kNodeDefault:
    case kNodeVideo:
    case kNodeType3:
    case kNodeType4:
    case kNodePin:
    case kNodeLink:
      npUpdateNodeMotion(node, data);
      break;
    case kNodeHUD:
      break;
    default:
      npPostMsg("err 2559 - unknown node type", kNPmsgErr, data);
      break;
  }
}

void npUpdateNodeMotion(NPnode* node, NPdata* data) {
  if (data->io.mouse.tool == kNPtoolSelect)
    npUpdateRegionSelect(node, data);
  else if (node->selected || node == data->map.currentNode)
    npUpdateNodeDrag(node, data);

  scaleByRate(node);
  NPfloatXYZ* t = &node->translate;
  NPfloatXYZ* r = &node->rotate;
  t->x = npMotionFinite(t->x + node->translate_rate.x, t->x);
  t->y = npMotionFinite(t->y + node->translate_rate.y, t->y);
  t->z = npMotionFinite(t->z + node->translate_rate.z, t->z);
  r->x = npMotionFinite(r->x + node->rotate_rate.x, r->x);
  r->y = npMotionFinite(r->y + node->rotate_rate.y, r->y);
  r->z = npMotionFinite(r->z + node->rotate_rate.z, r->z);

  applyLimit(&t->x, node->trigger_lo.x, node->set_lo.x, node->trigger_hi.x, node->set_hi.x);
  applyLimit(&t->y, node->trigger_lo.y, node->set_lo.y, node->trigger_hi.y, node->set_hi.y);
  applyLimit(&t->z, node->trigger_lo.z, node->set_lo.z, node->trigger_hi.z, node->set_hi.z);

  if (r->x > 180.0f)
    r->x = 180.0f;
  else if (r->x < 0.0f)
    r->x = 0.0f;
  if (r->y > 360.0f) r->y -= 360.0f;
  if (r->y < 0.0f) r->y += 360.0f;
  if (r->z > 180.0f) r->z -= 360.0f;
  if (r->z < -180.0f) r->z += 360.0f;

  if (node->parent) wrapByParent(node);
}

void npUpdateRegionSelect(NPnode* node, NPdata* data) {
  NPtool* tool = data->ctrl.toolRecord[0];
  NPnode* region = tool ? tool->regionNode : nullptr;
  if (!region || node->hide || region->hide) return;
  const NPfloatXYZ* sc = &node->screen;
  if (sc->z < 0.0f || sc->z > 1.0f) return;  // outside the view
  if (region->set_lo.x <= sc->x && sc->x <= region->set_hi.x && region->set_lo.y <= sc->y &&
      sc->y <= region->set_hi.y)
    node->selected = 1;
  else if (!data->io.key.shift)
    node->selected = 0;
}
