#include "render/nodes.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "core/msg.h"
#include "render/geometry.h"
#include "render/links.h"

// The projection and viewport do not change inside a scene pass, so the pass reads them once;
// npGetScreenCoords outside a pass reads them fresh.
static struct {
  bool valid;
  double projection[16];
  GLint viewport[4];
} sPass;

static int sDepthLimit = 24;
static int sDepth = 0;            // child levels below the root being drawn
static bool sDepthHit = false;    // this pass stopped descending somewhere
static bool sDepthWarned = false; // the message went out; cleared by a pass that fits

int npDrawDepthLimit(void) { return sDepthLimit; }

bool npDrawDepthEnter(void) {
  if (sDepth >= sDepthLimit) {
    sDepthHit = true;
    return false;
  }
  sDepth++;
  return true;
}

void npDrawDepthLeave(void) {
  if (sDepth > 0) sDepth--;
}

void npSetPickColor(int id) {
  glColor4ub((GLubyte)((id >> 16) & 0xFF), (GLubyte)((id >> 8) & 0xFF), (GLubyte)(id & 0xFF), 255);
}

static inline void npSetNodeColor(NPnode* node, NPdata* data) {
  if (data->io.gl.pickPass)
    npSetPickColor(node->id);
  else
    glColor4ub(node->color.r, node->color.g, node->color.b, node->color.a);
}

static inline void npRotateNode(const NPnode* node) {
  glRotatef(node->rotate.y, 0.0f, 0.0f, -1.0f);
  glRotatef(node->rotate.x, -1.0f, 0.0f, 0.0f);
  glRotatef(node->rotate.z, 0.0f, 0.0f, -1.0f);
}

void npGetScreenCoords(const float point[3], float out[3]) {
  double mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  const double* proj = sPass.projection;
  const GLint* vp = sPass.viewport;
  double freshProj[16];
  GLint freshVp[4];
  if (!sPass.valid) {
    glGetDoublev(GL_PROJECTION_MATRIX, freshProj);
    glGetIntegerv(GL_VIEWPORT, freshVp);
    proj = freshProj;
    vp = freshVp;
  }
  double wx = 0, wy = 0, wz = 0;
  if (gluProject(point[0], point[1], point[2], mv, proj, vp, &wx, &wy, &wz) == GL_TRUE) {
    out[0] = (float)wx;
    out[1] = (float)wy;
    out[2] = (float)wz;
  } else {
    // on the eye plane: no window position; a depth outside 0..1 keeps it off the tag list
    out[0] = out[1] = 0.0f;
    out[2] = -1.0f;
  }
}

void npFrameToWorld(const float point[3], float out[3], NPdata* data) {
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // the point's eye coordinates: the translation column of the frame moved to the point
  float e[4];
  for (int r = 0; r < 4; r++)
    e[r] = mv[r] * point[0] + mv[4 + r] * point[1] + mv[8 + r] * point[2] + mv[12 + r];
  NPnode* camNode = data->map.currentCam;
  NPcamera* cam = camNode ? (NPcamera*)camNode->data : nullptr;
  if (!cam) {
    out[0] = e[0];
    out[1] = e[1];
    out[2] = e[2];
    return;
  }
  const float* m = cam->inverseModelView;
  for (int r = 0; r < 3; r++)
    out[r] = m[r] * e[0] + m[4 + r] * e[1] + m[8 + r] * e[2] + m[12 + r] * e[3];
}

void npTagListAdd(NPnode* node, NPdata* data) {
  NPtags* tags = &data->io.gl.overlay.tags;
  const NPgl* gl = &data->io.gl;
  const float* s = &node->screen.x;
  if (s[2] >= 0.0f && s[2] <= 1.0f && s[0] >= 0.0f && s[0] <= (float)gl->width && s[1] >= 0.0f &&
      s[1] <= (float)gl->height && tags->textTagCount < kNPtagListMax) {
    tags->textTagList[tags->textTagCount++] = node;
  }
}

// The wire pin the root marks are drawn with.
static inline void npDrawPinMark(void) { npDrawTorusRing(kNPgeoPinWire, 0.0f); }

static void npDrawRootMarks(NPnode* node, int isPinRoot, NPdata* data) {
  const bool pick = data->io.gl.pickPass != 0;
  const bool rod = node->topo == kNPtopoRod;
  NPnode* current = data->map.currentNode;
  glLineWidth(1.0f);
  if (isPinRoot) {
    glPushMatrix();
    if (rod) {
      glScalef(1.15f, 1.15f, 2.0f * node->scale.z);
    } else {
      glTranslatef(0.0f, 0.0f, -0.1f);
      glScalef(1.15f, 1.15f, 1.15f);
    }
    if (!pick) {
      if (node->selected)
        glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
      else if (node == current)
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
      else
        glColor4f(0.5f, 0.5f, 0.5f, 0.7f);
    }
    npDrawPinMark();
    if (!pick) {
      if (current && current->selected)
        glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
      else
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
    if (rod) {
      glTranslatef(0.0f, 0.0f, 5.0f);
      // a flat rod has no length to undo
      float sz = 2.0f * node->scale.z;
      glScalef(1.0f, 1.0f, sz != 0.0f ? 0.6666667f / sz : 0.6666667f);
    } else {
      glScalef(1.0f, 1.0f, 0.6666667f);
    }
    npDrawPinMark();
    glPopMatrix();
  } else if (node->selected) {
    glPushMatrix();
    if (!pick) glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
    if (!rod) glTranslatef(0.0f, 0.0f, -0.1f);
    glScalef(1.05f, 1.05f, 1.05f);
    npDrawPinMark();
    glPopMatrix();
  }
}

// A rod's shape: a column as wide as the node's ratio and as long as its z scale.
static void npDrawRodGeometry(NPnode* node, NPdata* data) {
  glPushMatrix();
  glScalef(2.0f * node->ratio, 2.0f * node->ratio, 5.0f * node->scale.z);
  glTranslatef(0.0f, 0.0f, 1.0f);
  npDrawNodeGeometry(node, data);
  glPopMatrix();
}

// The world position of a pin's head or a rod's top; false for the other topologies.
static bool npPinOrRodWorld(NPnode* node, NPdata* data) {
  static const float head[3] = {0.0f, 0.0f, 5.0f};
  static const float top[3] = {0.0f, 0.0f, 10.0f};
  if (node->topo == kNPtopoPin)
    npFrameToWorld(head, &node->world.x, data);
  else if (node->topo == kNPtopoRod)
    npFrameToWorld(top, &node->world.x, data);
  else
    return false;
  return true;
}

static inline NPfloatXYZ npGridScale(NPdata* data) {
  NPnode* grid = data->map.nodeRootCount > 2 ? data->map.roots[2] : nullptr;
  if (grid) return grid->scale;
  NPfloatXYZ one = {1.0f, 1.0f, 1.0f};
  return one;
}

void npDrawRootNode(NPnode* node, int isPinRoot, NPdata* data) {
  if (!node) return;
  const NPfloatXYZ g = npGridScale(data);
  const NPfloatXYZ& t = node->translate;
  const NPfloatXYZ& s = node->scale;

  npSetNodeColor(node, data);
  glPushMatrix();
  glTranslatef(t.x * g.x, t.y * g.y, t.z * g.z);
  npRotateNode(node);
  glLineWidth(node->line_width);

  if (!node->hide) {
    if (node->topo == kNPtopoRod) {
      npDrawRodGeometry(node, data);
    } else {
      glScalef(s.x, s.y, s.z);
      npDrawNodeGeometry(node, data);
    }
  }

  static const float origin[3] = {0.0f, 0.0f, 0.0f};
  npGetScreenCoords(origin, &node->screen.x);
  if (node->tag_mode) npTagListAdd(node, data);

  if (!npPinOrRodWorld(node, data)) {
    node->world.x = t.x * g.x;
    node->world.y = t.y * g.y;
    node->world.z = t.z * g.z;
  }

  if (data->io.mouse.pick_mode == kNPmodePin) npDrawRootMarks(node, isPinRoot, data);

  sDepth = 0;
  for (int i = 0; i < node->childCount; i++) npDrawChildNode(node->children[i], data);
  glPopMatrix();
}

// Places a child in its parent's frame by the parent's topology.
static void npPlaceChild(NPnode* node, NPnode* p) {
  const NPfloatXYZ& t = node->translate;
  const NPfloatXYZ& s = node->scale;
  const bool rod = node->topo == kNPtopoRod;

  switch (p->topo) {
    case kNPtopoGrid:
      glTranslatef(t.x, t.y, t.z);
      npRotateNode(node);
      if (!rod) glScalef(s.x, s.y, s.z);
      return;

    case kNPtopoCube:
    case kNPtopoZCube: {
      if (node->facet == 0) node->facet = (node->id % 6) + 1;
      switch (node->facet) {
        case 1:
          glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
          glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 2:
          glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
          glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
          glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 3:
          glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
          glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
          glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 4:
          glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
          glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
          glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 6:
          glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
          break;
        default:  // 5 and anything else: the top face
          break;
      }
      if (p->topo != kNPtopoZCube) glTranslatef(0.0f, 0.0f, 0.7071068f);
      glScalef(0.0039283712f, 0.0039283712f, 0.0039283712f);
      glTranslatef(t.x, t.y, t.z);
      npRotateNode(node);
      glScalef(127.27921f, 127.27921f, 127.27921f);
      if (!rod) glScalef(s.x, s.y, s.z);
      return;
    }

    case kNPtopoSphere:
    case kNPtopoZSphere:
    case kNPtopoPoint: {
      glRotatef(t.x + 180.0f, 0.0f, 0.0f, 1.0f);
      glRotatef(t.y - 90.0f, -1.0f, 0.0f, 0.0f);
      float d = t.z;
      if (p->topo == kNPtopoZSphere) d = t.z / 229.18312f;
      if (p->topo == kNPtopoSphere) d = t.z / 229.18312f + 1.0f;
      glTranslatef(0.0f, 0.0f, d);
      npRotateNode(node);
      if (p->topo == kNPtopoPoint)
        glScalef(s.x, s.y, s.z);
      else if (rod)
        glScalef(0.25f, 0.25f, 0.25f);
      else
        glScalef(s.x * 0.25f, s.y * 0.25f, s.z * 0.25f);
      return;
    }

    case kNPtopoCylinder:
    case kNPtopoZCylinder: {
      glRotatef(t.x + 180.0f, 0.0f, 0.0f, 1.0f);
      glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
      float d = t.z / 229.18312f;
      if (p->topo == kNPtopoCylinder) d += 1.0f;
      glTranslatef(0.0f, t.y / 90.0f, d);
      npRotateNode(node);
      if (rod)
        glScalef(0.25f, 0.25f, 0.25f);
      else
        glScalef(s.x * 0.25f, s.y * 0.25f, s.z * 0.25f);
      return;
    }

    case kNPtopoPin:
    case kNPtopoRod: {
      float h = (p->topo == kNPtopoPin) ? t.x / 37.22f + 5.0f
                                        : (2.0f * t.x / 37.22f + 10.0f) * p->scale.z;
      glTranslatef(0.0f, 0.0f, h);
      if (node->topo == kNPtopoPin && p->topo == kNPtopoPin)
        glScalef(s.x * 0.5f, s.y * 0.5f, s.z * 0.5f);
      else if (!rod)
        glScalef(s.x, s.y, s.z);
      glTranslatef(t.z * 0.008333333f, 0.0f, 0.0f);
      npRotateNode(node);
      return;
    }

    case kNPtopoTorus:
    case kNPtopoZTorus:
      break;  // the ring, below

    default:
      if (node->branch_level <= 1) {
        glTranslatef(t.x * s.x, t.y * s.y, t.z);
        npRotateNode(node);
        if (!rod) glScalef(s.x, s.y, s.z);
        return;
      }
      break;  // deeper levels go on the ring
  }

  // around a ring
  const bool zTorus = p->topo == kNPtopoZTorus;
  glScalef(1.5f, 1.5f, 1.5f);
  glRotatef(t.x + 90.0f, 0.0f, 0.0f, 1.0f);
  glTranslatef(1.0f, 0.0f, 0.0f);
  if (node->topo == kNPtopoTorus) {
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(t.y, 0.0f, 0.0f, 1.0f);
    glTranslatef(0.0f, s.x * 0.1591f * t.z / 57.29578f, 0.0f);
    if (zTorus) glScalef(0.5f, 0.5f, 0.5f);
  } else {
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(t.y, 0.0f, -1.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    float e = zTorus ? 0.0f : p->ratio;
    glTranslatef(0.0f, 0.0f, t.z / 360.0f + e);
    glScalef(0.5f, 0.5f, 0.5f);
  }
  npRotateNode(node);
  if (rod)
    glScalef(0.33333334f, 0.33333334f, 0.33333334f);
  else
    glScalef(s.x * 0.33333334f, s.y * 0.33333334f, s.z * 0.33333334f);
}

// The lift off the parent's surface by the child's own topology.
static float npChildLift(const NPnode* node, const NPnode* p) {
  switch (p->topo) {
    case kNPtopoPin:
    case kNPtopoRod:
    case kNPtopoPoint:
    case kNPtopoZCube:
    case kNPtopoZSphere:
    case kNPtopoZTorus:
    case kNPtopoZCylinder:
      return 0.0f;
    default:
      break;
  }
  switch (node->topo) {
    case kNPtopoCube: return 0.7071068f;
    case kNPtopoTorus: return p->topo == kNPtopoTorus ? 0.0f : 0.75f;
    case kNPtopoPin:
    case kNPtopoRod:
    case kNPtopoGrid: return 0.0f;
    default: return 1.0f;
  }
}

static void npDrawChildMarks(NPnode* node, NPdata* data) {
  const bool pick = data->io.gl.pickPass != 0;
  if (node->selected) {
    glPushMatrix();
    if (!pick) glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
    glScalef(1.03f, 1.03f, 1.03f);
    npDrawTorusRing(kNPgeoTorusWire, node->ratio);
    glPopMatrix();
  }
  if (node == data->map.currentPin) {
    glPushMatrix();
    if (!pick) {
      if (node->freeze)
        glColor4f(0.0f, 1.0f, 1.0f, 0.6f);
      else
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    }
    glScalef(1.04f, 1.04f, 1.04f);
    npDrawTorusRing(kNPgeoTorusWire, node->ratio);
    glPopMatrix();
  }
}

void npDrawChildNode(NPnode* node, NPdata* data) {
  if (!node) return;
  NPnode* p = node->parent;
  if (!p) return;
  if (node->type == kNodeLink) {
    npQueueLink(node, data);
    return;
  }
  if (!npDrawDepthEnter()) return;

  glPushMatrix();
  npSetNodeColor(node, data);
  npPlaceChild(node, p);

  float lift = npChildLift(node, p);
  if (lift != 0.0f) glTranslatef(0.0f, 0.0f, lift);

  if (!npPinOrRodWorld(node, data)) {
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    npFrameToWorld(origin, &node->world.x, data);
  }

  if (!node->hide) {
    glLineWidth(node->line_width);
    if (node->topo == kNPtopoPin && node->geometry != kNPgeoPin && node->geometry != kNPgeoPinWire) {
      glTranslatef(0.0f, 0.0f, 5.0f);  // the shape sits on the pin's head
      npDrawNodeGeometry(node, data);
      glTranslatef(0.0f, 0.0f, -5.0f);
    } else if (node->topo == kNPtopoRod) {
      npDrawRodGeometry(node, data);
    } else {
      npDrawNodeGeometry(node, data);
    }
    glLineWidth(1.0f);
  }

  npGetScreenCoords(&node->tag_offset.x, &node->screen.x);
  if (node->tag_mode) npTagListAdd(node, data);

  if (data->io.mouse.pick_mode == kNPmodePin) npDrawChildMarks(node, data);

  for (int i = 0; i < node->childCount; i++) npDrawChildNode(node->children[i], data);
  npDrawDepthLeave();
  glPopMatrix();
}

// Child levels that fit: every level takes one matrix, and under the deepest one a node's shape,
// its marks and the lists inside them take up to five more; the overlay takes one.
static void npSetDepthLimit(void) {
  GLint maxDepth = 32, depth = 1;
  glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  int limit = maxDepth - depth - 7;
  sDepthLimit = limit > 0 ? limit : 0;
}

void npDrawNodes(NPdata* data) {
  NPmap* map = &data->map;
  NPgl* gl = &data->io.gl;
  const int stride = gl->subsample < 1 ? 1 : gl->subsample;
  const int rootCount = map->nodeRootCount;

  glGetDoublev(GL_PROJECTION_MATRIX, sPass.projection);
  glGetIntegerv(GL_VIEWPORT, sPass.viewport);
  sPass.valid = true;
  npSetDepthLimit();
  sDepthHit = false;

  sDepth = 0;
  if (rootCount > 2 && map->roots[2]) npDrawGrid(map->roots[2], data);

  for (int i = 4; i < rootCount; i += stride) {
    npDrawRootNode(map->roots[i], i == map->pinRootIndex, data);
    npDrawLinks(data);
  }

  for (int i = 0; i < gl->linkPreQueCount; i++)
    if (gl->linkPreQue[i]) gl->linkPreQue[i]->linkQueued = 0;
  gl->linkPreQueCount = 0;

  if (rootCount > 2 && map->roots[2]) {
    NPnode* grid = map->roots[2];
    for (int i = 0; i < grid->childCount; i++) npDrawGrid(grid->children[i], data);
  }

  sPass.valid = false;
  if (sDepthHit && !sDepthWarned) {
    npPostMsgf(kNPmsgErr, data, "err 2391 - scene deeper than %d levels, deeper nodes not drawn",
               sDepthLimit);
    sDepthWarned = true;
  } else if (!sDepthHit) {
    sDepthWarned = false;
  }
}
