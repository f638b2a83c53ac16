/*
 * Places the nodes of each scene tree in view-space matrices kept on the CPU, then draws their
 * shapes, marks and tags at once or gathers them for batches. npPassBegin copies the current GL
 * modelview, projection and viewport into gPass, so the camera must be set before it; later steps
 * read gPass instead of asking GL. npDrawNodes opens the batching pass, draws the main grid, walks
 * each root's tree and draws the links completed so far, then flushes and draws the child grids. A
 * node's frame passes from placeChild through childWork to its children, and npPassShape decides
 * whether and how its shape is drawn. What cannot be batched waits in gItems until npPassFlush has
 * put the batches down.
 */
#include "render/nodes.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "core/msg.h"
#include "render/batch.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/links.h"
#include "render/pass.h"

// Shared by the whole pass, link and grid drawing included. Its contents are meaningful only
// between npPassBegin and npPassEnd.
NPpassState gPass;

namespace {

// Copied to gPass.full when a pass begins, so a change made during a pass takes effect in the next
// one.
bool gFullDetail = false;
bool gDepthWarned = false;  // the message went out; cleared by a pass that fits

// The radius in pixels a shape covers on screen (of the sphere around it) from which it is drawn
// in full, and below which it takes the coarsest version; under a pixel it is a point.
const float kFullPixels = 40.0f;
const float kCoarsePixels = 10.0f;
const float kPointPixels = 1.0f;

// Children on a cube's face: a translate of -180 to 180 spans the face (half edge 0.7071068),
// and the child is drawn at half its size.
const float kFaceUnit = 0.0039283712f;   // the face's half edge over 180
const float kFaceUnitUndo = 127.27921f;  // one half over kFaceUnit
// Children on a sphere or cylinder: a z translate of this many units lifts a child one radius
// off the surface (4 x 180 / pi).
const float kRadiusUnits = 229.18312f;

// A drawing kept until the batches are down.
struct Item {
  // One of the kNPitem values; runItem uses it to choose the drawing function.
  int kind;
  // The detail level for a shape, isPinRoot for root marks, and 0 for child marks and link items.
  int flag;
  // Not owned: the node must outlive the flush that draws the item.
  NPnode* node;
  NPmat m;
  // For a link's line, its far end relative to m; zeros when the caller passes no extra.
  float extra[3];
};
// Kept in the order met and drawn in that order after the batches. Emptied both when a pass begins
// and when it is flushed.
std::vector<Item> gItems;

// One level of a tree walk: the node, its next child, and the frame its children are placed in.
struct Walk {
  NPnode* node;
  // Index of the child to visit next, advanced before that child is handled, so a skipped child is
  // not met again.
  int next;
  NPmat frame;
};
// The one stack for tree walks. walkChildren clears it on entry, so a walk must not be started
// from inside another.
std::vector<Walk> gWalk;

inline void setItemColor(NPnode* node, NPdata* data) {
  if (data->io.gl.pickPass)
    npSetPickColor(node->id);
  else
    glColor4ub(node->color.r, node->color.g, node->color.b, node->color.a);
}

// The order matters: y turns about the vertical axis, x then tilts, and z spins about the axis
// already tilted.
inline void rotateNode(NPmat& f, const NPnode* node) {
  npMatRotate(f, node->rotate.y, 0.0f, 0.0f, -1.0f);
  npMatRotate(f, node->rotate.x, -1.0f, 0.0f, 0.0f);
  npMatRotate(f, node->rotate.z, 0.0f, 0.0f, -1.0f);
}

// The wire pin the root marks are drawn with.
inline void drawPinMark(void) { npDrawTorusRing(kNPgeoPinWire, 0.0f); }

// Draws two pins for the pin root, or a single yellow one for any other selected root. In a pick
// render no colour is set here, so the id colour from runItem stays in force.
void drawRootMarks(NPnode* node, int isPinRoot, NPdata* data) {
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
    drawPinMark();
    // The second, shorter pin shows the state of the current node, whichever that is, while the
    // first shows the state of this root.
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
      // Cancels the z scale applied above, leaving the second pin at two thirds of its length.
      // With scale.z 3 the first scale is 6, this one is 0.111, and together they give 0.667.
      glScalef(1.0f, 1.0f, sz != 0.0f ? 0.6666667f / sz : 0.6666667f);
    } else {
      glScalef(1.0f, 1.0f, 0.6666667f);
    }
    drawPinMark();
    glPopMatrix();
  } else if (node->selected) {
    glPushMatrix();
    if (!pick) glColor4f(1.0f, 1.0f, 0.0f, 0.8f);
    if (!rod) glTranslatef(0.0f, 0.0f, -0.1f);
    glScalef(1.05f, 1.05f, 1.05f);
    drawPinMark();
    glPopMatrix();
  }
}

// The current pin's ring is slightly larger than the selection ring (1.04 against 1.03), so both
// can be seen when a node is selected and current.
void drawChildMarks(NPnode* node, NPdata* data) {
  const bool pick = data->io.gl.pickPass != 0;
  glLineWidth(1.0f);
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

void runItem(const Item& item, NPdata* data) {
  // Items come from unrelated frames, so each loads its full matrix rather than building on the
  // one before.
  glLoadMatrixf(item.m.m);
  setItemColor(item.node, data);
  switch (item.kind) {
    case kNPitemShape: npDrawNodeGeometryLevel(item.node, item.flag, data); break;
    case kNPitemRootMarks: drawRootMarks(item.node, item.flag, data); break;
    case kNPitemChildMarks: drawChildMarks(item.node, data); break;
    default: npDrawLinkItem(item.kind, item.node, item.extra, data); break;
  }
}

// A rod's shape: a column as wide as the node's ratio and as long as its z scale.
void rodShape(NPnode* node, const NPmat& f, NPdata* data) {
  // Works on a copy so that the rod's length and width do not reach its children's frame. The move
  // by one unit comes after the scale, so it equals half the length: with scale.z 2 the centre
  // sits at 10, and a shape reaching one unit each way stands on the origin.
  NPmat s = f;
  npMatScale(s, 2.0f * node->ratio, 2.0f * node->ratio, 5.0f * node->scale.z);
  npMatTranslate(s, 0.0f, 0.0f, 1.0f);
  npPassShape(node, s, data);
}

// The world position of a pin's head or a rod's top; false for the other topologies.
bool pinOrRodWorld(NPnode* node, const NPmat& f, NPdata* data) {
  // Both points are in the node's own frame f, so any scale already in f moves them too.
  static const float head[3] = {0.0f, 0.0f, 5.0f};
  static const float top[3] = {0.0f, 0.0f, 10.0f};
  if (node->topo == kNPtopoPin)
    npPassWorld(f, head, &node->world.x, data);
  else if (node->topo == kNPtopoRod)
    npPassWorld(f, top, &node->world.x, data);
  else
    return false;
  return true;
}

// Root translates are multiplied by the main grid's scale so that trees move with the grid; their
// sizes do not change. Without a main grid the factors are 1.
inline NPfloatXYZ gridScale(NPdata* data) {
  NPnode* grid = data->map.nodeRootCount > 2 ? data->map.roots[2] : nullptr;
  if (grid) return grid->scale;
  NPfloatXYZ one = {1.0f, 1.0f, 1.0f};
  return one;
}

// Places a child in its parent's frame by the parent's topology.
void placeChild(NPmat& f, NPnode* node, NPnode* p) {
  const NPfloatXYZ& t = node->translate;
  const NPfloatXYZ& s = node->scale;
  // Where this is tested the rod's own scale is left out of the frame, because rodShape applies
  // scale.z as its length and the rod's children should not be stretched by it.
  const bool rod = node->topo == kNPtopoRod;

  switch (p->topo) {
    case kNPtopoGrid:
      npMatTranslate(f, t.x, t.y, t.z);
      rotateNode(f, node);
      if (!rod) npMatScale(f, s.x, s.y, s.z);
      return;

    case kNPtopoCube:
    case kNPtopoZCube: {
      // Facet 0 means none chosen yet. The choice is stored in the node, so it stays the same in
      // later frames: id 7 gives 7 % 6 + 1 = 2.
      if (node->facet == 0) node->facet = (node->id % 6) + 1;
      switch (node->facet) {
        case 1:
          npMatRotate(f, 90.0f, 0.0f, 1.0f, 0.0f);
          npMatRotate(f, 90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 2:
          npMatRotate(f, 90.0f, 0.0f, 1.0f, 0.0f);
          npMatRotate(f, 180.0f, 1.0f, 0.0f, 0.0f);
          npMatRotate(f, 90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 3:
          npMatRotate(f, 90.0f, 0.0f, 1.0f, 0.0f);
          npMatRotate(f, -90.0f, 1.0f, 0.0f, 0.0f);
          npMatRotate(f, 90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 4:
          npMatRotate(f, 90.0f, 0.0f, 1.0f, 0.0f);
          npMatRotate(f, 90.0f, 1.0f, 0.0f, 0.0f);
          npMatRotate(f, 90.0f, 0.0f, 0.0f, 1.0f);
          break;
        case 6:
          npMatRotate(f, 180.0f, 0.0f, 1.0f, 0.0f);
          break;
        default:  // 5 and anything else: the top face
          break;
      }
      // Moves from the cube's centre out to the chosen face. Under a Z cube the child stays at the
      // centre, only turned towards the face.
      if (p->topo != kNPtopoZCube) npMatTranslate(f, 0.0f, 0.0f, 0.7071068f);
      // The translate is read in face units: t.x of 90 becomes 0.354, halfway from the face's
      // centre to its edge. The later undo leaves the child at half size, not at full size.
      npMatScale(f, kFaceUnit);
      npMatTranslate(f, t.x, t.y, t.z);
      rotateNode(f, node);
      npMatScale(f, kFaceUnitUndo);
      if (!rod) npMatScale(f, s.x, s.y, s.z);
      return;
    }

    case kNPtopoSphere:
    case kNPtopoZSphere:
    case kNPtopoPoint: {
      // t.x is the angle around the parent's axis and t.y the angle above its equator; the two
      // turns point z outwards, so the move that follows is purely radial.
      npMatRotate(f, t.x + 180.0f, 0.0f, 0.0f, 1.0f);
      npMatRotate(f, t.y - 90.0f, -1.0f, 0.0f, 0.0f);
      // Distance from the parent's centre. A point takes t.z as it is; a sphere adds its radius,
      // so t.z 0 lies on the surface at 1 and t.z 229.18 at 2; a Z sphere starts from the centre.
      float d = t.z;
      if (p->topo == kNPtopoZSphere) d = t.z / kRadiusUnits;
      if (p->topo == kNPtopoSphere) d = t.z / kRadiusUnits + 1.0f;
      npMatTranslate(f, 0.0f, 0.0f, d);
      rotateNode(f, node);
      if (p->topo == kNPtopoPoint)
        npMatScale(f, s.x, s.y, s.z);
      else if (rod)
        npMatScale(f, 0.25f);
      else
        npMatScale(f, s.x * 0.25f, s.y * 0.25f, s.z * 0.25f);
      return;
    }

    case kNPtopoCylinder:
    case kNPtopoZCylinder: {
      npMatRotate(f, t.x + 180.0f, 0.0f, 0.0f, 1.0f);
      // After this turn y runs along the cylinder's axis and z points outwards, so t.y slides the
      // child along (90 is one unit) and t.z lifts it.
      npMatRotate(f, 90.0f, 1.0f, 0.0f, 0.0f);
      float d = t.z / kRadiusUnits;
      if (p->topo == kNPtopoCylinder) d += 1.0f;
      npMatTranslate(f, 0.0f, t.y / 90.0f, d);
      rotateNode(f, node);
      if (rod)
        npMatScale(f, 0.25f);
      else
        npMatScale(f, s.x * 0.25f, s.y * 0.25f, s.z * 0.25f);
      return;
    }

    case kNPtopoPin:
    case kNPtopoRod: {
      // t.x moves the child along the shaft from its top: 0 gives height 5 on a pin and 10 times
      // scale.z on a rod, and 37.22 gives 6 and 12 times scale.z.
      float h = (p->topo == kNPtopoPin) ? t.x / 37.22f + 5.0f
                                        : (2.0f * t.x / 37.22f + 10.0f) * p->scale.z;
      npMatTranslate(f, 0.0f, 0.0f, h);
      if (node->topo == kNPtopoPin && p->topo == kNPtopoPin)
        npMatScale(f, s.x * 0.5f, s.y * 0.5f, s.z * 0.5f);
      else if (!rod)
        npMatScale(f, s.x, s.y, s.z);
      // Comes after the scale, so the sideways offset grows with the child, and before the
      // rotation, so the child turns about the offset spot. A t.z of 120 is one unit.
      npMatTranslate(f, t.z * 0.008333333f, 0.0f, 0.0f);
      rotateNode(f, node);
      return;
    }

    case kNPtopoTorus:
    case kNPtopoZTorus:
      break;  // the ring, below

    default:
      // Parents of any other topology hold their near levels flat. The x and y offsets are
      // multiplied by the child's own scale, but z is not.
      if (node->branch_level <= 1) {
        npMatTranslate(f, t.x * s.x, t.y * s.y, t.z);
        rotateNode(f, node);
        if (!rod) npMatScale(f, s.x, s.y, s.z);
        return;
      }
      break;  // deeper levels go on the ring
  }

  // around a ring
  const bool zTorus = p->topo == kNPtopoZTorus;
  // The ring's radius is one unit here, or 1.5 of the parent's units; t.x picks the place along
  // it.
  npMatScale(f, 1.5f);
  npMatRotate(f, t.x + 90.0f, 0.0f, 0.0f, 1.0f);
  npMatTranslate(f, 1.0f, 0.0f, 0.0f);
  // A torus child is turned to interlock with the ring, with t.y and t.z shifting it; any other
  // child stands out from the ring instead.
  if (node->topo == kNPtopoTorus) {
    npMatRotate(f, 90.0f, 1.0f, 0.0f, 0.0f);
    npMatRotate(f, -90.0f, 0.0f, 0.0f, 1.0f);
    npMatRotate(f, t.y, 0.0f, 0.0f, 1.0f);
    npMatTranslate(f, 0.0f, s.x * 0.1591f * t.z / 57.29578f, 0.0f);
    if (zTorus) npMatScale(f, 0.5f);
  } else {
    npMatRotate(f, 90.0f, 0.0f, 1.0f, 0.0f);
    npMatRotate(f, t.y, 0.0f, -1.0f, 0.0f);
    npMatRotate(f, 90.0f, 0.0f, 0.0f, 1.0f);
    // The parent's ratio moves the child off the tube's centre line; under a Z torus it starts on
    // that line.
    float e = zTorus ? 0.0f : p->ratio;
    npMatTranslate(f, 0.0f, 0.0f, t.z / 360.0f + e);
    npMatScale(f, 0.5f);
  }
  // The scales multiply out: a non-torus child ends at 1.5 x 0.5 / 3 = 0.25 of the parent's size
  // before its own scale, a torus on a torus at 0.5.
  rotateNode(f, node);
  if (rod)
    npMatScale(f, 0.33333334f);
  else
    npMatScale(f, s.x * 0.33333334f, s.y * 0.33333334f, s.z * 0.33333334f);
}

// The lift off the parent's surface by the child's own topology.
float childLift(const NPnode* node, const NPnode* p) {
  // Under these parents a child is centred on its place. The result is applied in the child's
  // already scaled frame, so a child scaled by 2 is lifted twice as far in its parent's frame.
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
  // Half the child's height, so that it rests on the surface. Pins, rods and grids start at their
  // own origin and need none, and a torus on a torus has to interlock.
  switch (node->topo) {
    case kNPtopoCube: return 0.7071068f;
    case kNPtopoTorus: return p->topo == kNPtopoTorus ? 0.0f : 0.75f;
    case kNPtopoPin:
    case kNPtopoRod:
    case kNPtopoGrid: return 0.0f;
    default: return 1.0f;
  }
}

// A child placed in its parent's frame f (which becomes the child's own): world, shape, screen,
// text tag and marks.
void childWork(NPnode* node, NPmat& f, NPdata* data) {
  // The parent must not be null; both callers check. World and screen positions are computed for
  // hidden nodes too, as their children are still walked and drawn.
  NPnode* p = node->parent;
  placeChild(f, node, p);
  float lift = childLift(node, p);
  if (lift != 0.0f) npMatTranslate(f, 0.0f, 0.0f, lift);

  if (!pinOrRodWorld(node, f, data)) {
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    npPassWorld(f, origin, &node->world.x, data);
  }

  if (!node->hide) {
    if (node->topo == kNPtopoPin && node->geometry != kNPgeoPin && node->geometry != kNPgeoPinWire) {
      // The offset goes into a copy, since the children are placed from the pin's own frame.
      NPmat s = f;
      npMatTranslate(s, 0.0f, 0.0f, 5.0f);  // the shape sits on the pin's head
      npPassShape(node, s, data);
    } else if (node->topo == kNPtopoRod) {
      rodShape(node, f, data);
    } else {
      npPassShape(node, f, data);
    }
  }

  npPassProject(f, &node->tag_offset.x, &node->screen.x);
  if (node->tag_mode) npTagListAdd(node, data);

  if (data->io.mouse.pick_mode == kNPmodePin && (node->selected || node == data->map.currentPin))
    npPassItem(kNPitemChildMarks, node, f, 0, nullptr, data);
}

// The subtree below a node whose frame is f, depth first in child order, without recursion: a
// tree may be far deeper than the call stack.
void walkChildren(NPnode* top, const NPmat& f, NPdata* data) {
  // With children B and C, and D below B, the order is B, D, C. Each node's world position is thus
  // set before its descendants are met.
  if (top->childCount <= 0) return;
  gWalk.clear();
  gWalk.push_back(Walk{top, 0, f});
  while (!gWalk.empty()) {
    Walk& w = gWalk.back();
    if (w.next >= w.node->childCount) {
      gWalk.pop_back();
      continue;
    }
    NPnode* child = w.node->children[w.next++];
    if (!child || !child->parent) continue;
    // The walk never enters a link: its child is the link's other end, which has its own place in
    // a tree. npQueueLink only notes a link at the first meeting and queues it for drawing at the
    // second.
    if (child->type == kNodeLink) {
      npQueueLink(child, data);
      continue;
    }
    // The stack's size is the child's depth below top. The limit also ends the descent when child
    // pointers form a loop; depthHit makes npPassEnd report it.
    if ((int)gWalk.size() > gPass.depthLimit) {
      gPass.depthHit = true;
      continue;
    }
    NPmat cf = w.frame;  // w is not used past the push below
    childWork(child, cf, data);
    if (child->childCount > 0) gWalk.push_back(Walk{child, 0, cf});
  }
}

void frameFromGL(NPmat& f) { glGetFloatv(GL_MODELVIEW_MATRIX, f.m); }

}  // namespace

void npSetFullDetail(int on) { gFullDetail = on != 0; }
int npFullDetail(void) { return gFullDetail ? 1 : 0; }

// Packs the id's low 24 bits as red, green and blue: 66051 gives 1, 2, 3. Ids that differ only
// above those bits get the same colour.
void npSetPickColor(int id) {
  glColor4ub((GLubyte)((id >> 16) & 0xFF), (GLubyte)((id >> 8) & 0xFF), (GLubyte)(id & 0xFF), 255);
}

// Uses the matrices GL holds now, not those of the pass. On failure the depth is -1, which
// npTagListAdd turns away.
void npGetScreenCoords(const float point[3], float out[3]) {
  double mv[16], proj[16];
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, vp);
  double wx = 0, wy = 0, wz = 0;
  if (gluProject(point[0], point[1], point[2], mv, proj, vp, &wx, &wy, &wz) == GL_TRUE) {
    out[0] = (float)wx;
    out[1] = (float)wy;
    out[2] = (float)wz;
  } else {
    out[0] = out[1] = 0.0f;
    out[2] = -1.0f;
  }
}

// Returns true only to the call that opened the pass, and that caller must end it. Nested calls
// get false and share the open pass with its batching choice.
bool npPassBegin(bool batch, NPdata* data) {
  if (gPass.active) return false;
  NPgl* gl = &data->io.gl;
  gPass.active = true;
  gPass.pick = gl->pickPass != 0;
  gPass.full = gFullDetail;
  const bool accumulate = data->io.backgroundMode == 2 && !gPass.pick;
  // blending that depends on what is already drawn, or no depth test, needs every shape drawn
  // in the order met
  gPass.batch = batch && !gPass.full && npBatchAvailable() &&
                (gPass.pick || (gl->alpha_mode != 2 && !accumulate));
  frameFromGL(gPass.view);
  NPnode* camNode = data->map.currentCam;
  // Takes the view out of a frame to get world positions. Without a camera the view is inverted
  // here, and if that fails the identity leaves positions in view coordinates.
  NPcamera* cam = camNode ? (NPcamera*)camNode->data : nullptr;
  if (cam) {
    for (int i = 0; i < 16; i++) gPass.inverseView[i] = cam->inverseModelView[i];
  } else if (!npInvertMatrixf(gPass.view.m, gPass.inverseView)) {
    NPmat one;
    npMatIdentity(one);
    for (int i = 0; i < 16; i++) gPass.inverseView[i] = one.m[i];
  }
  glGetDoublev(GL_PROJECTION_MATRIX, gPass.proj);
  glGetIntegerv(GL_VIEWPORT, gPass.viewport);

  // the planes of the view volume: row 4 plus or minus rows 1 to 3 of the projection
  const double* p = gPass.proj;
  // Planes come in pairs, left and right, bottom and top, near and far. Dividing by the normal's
  // length makes each plane give a distance that can be compared with a radius.
  for (int k = 0; k < 6; k++) {
    int row = k / 2;
    double sign = (k % 2) ? -1.0 : 1.0;
    double v[4];
    for (int c = 0; c < 4; c++) v[c] = p[4 * c + 3] + sign * p[4 * c + row];
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int c = 0; c < 4; c++) gPass.planes[k][c] = len > 0.0 ? (float)(v[c] / len) : 0.0f;
    if (!(len > 0.0)) gPass.planes[k][3] = 1.0f;  // no plane: nothing is outside it
  }
  // Half the viewport times the projection's scale, on the axis where shapes appear larger, so
  // detail is never judged too low. Divided by w it turns a radius into pixels.
  double px = std::fabs(p[0]) * gPass.viewport[2], py = std::fabs(p[5]) * gPass.viewport[3];
  gPass.pixels = (float)(0.5 * (px > py ? px : py));

  int total = data->map.nodeTotal;
  gPass.depthLimit = total > 64 ? total : 64;  // no tree is deeper than the scene is large
  gPass.depthHit = false;
  gItems.clear();
  npBatchClear();
  return true;
}

// May be called again in the same pass: npPassEnd repeats it after npDrawNodes, and with batch
// already off it only restores the view matrix.
void npPassFlush(NPdata* data) {
  if (gPass.batch) {
    npBatchDraw(gPass.proj);
    for (const Item& item : gItems) runItem(item, data);
    gItems.clear();
    npBatchClear();
    gPass.batch = false;  // what comes after the batches is drawn at once
  }
  glLoadMatrixf(gPass.view.m);
}

void npPassEnd(NPdata* data) {
  // Runs while the pass is still active, because the waiting items read gPass as they are drawn.
  npPassFlush(data);
  gPass.active = false;
  if (gPass.depthHit && !gDepthWarned) {
    npPostMsgf(kNPmsgErr, data, "err 2391 - scene deeper than %d levels, deeper nodes not drawn",
               gPass.depthLimit);
    gDepthWarned = true;
  } else if (!gPass.depthHit) {
    gDepthWarned = false;
  }
}

// Projects on the CPU with f as modelview, so no matrix has to be loaded into GL. Matrices are
// column-major. In an 800 by 600 viewport at 0, 0 a point on the view axis of a centred projection
// lands at 400, 300.
void npPassProject(const NPmat& f, const float p[3], float out[3]) {
  double e[4];
  const float* m = f.m;
  for (int r = 0; r < 4; r++)
    e[r] = (double)m[r] * p[0] + (double)m[4 + r] * p[1] + (double)m[8 + r] * p[2] + m[12 + r];
  const double* P = gPass.proj;
  double c[4];
  for (int r = 0; r < 4; r++)
    c[r] = P[r] * e[0] + P[4 + r] * e[1] + P[8 + r] * e[2] + P[12 + r] * e[3];
  if (c[3] == 0.0) {
    // on the eye plane: no window position; a depth outside 0..1 keeps it off the tag list
    out[0] = out[1] = 0.0f;
    out[2] = -1.0f;
    return;
  }
  const int* vp = gPass.viewport;
  out[0] = (float)(vp[0] + (1.0 + c[0] / c[3]) * vp[2] / 2.0);
  out[1] = (float)(vp[1] + (1.0 + c[1] / c[3]) * vp[3] / 2.0);
  out[2] = (float)((1.0 + c[2] / c[3]) / 2.0);
}

void npPassWorld(const NPmat& f, const float p[3], float out[3], NPdata* data) {
  (void)data;
  float e[4];
  // f includes the view, so this gives view coordinates, and the inverse view then leads back to
  // the world. The fourth component is ignored, which holds as long as frames only move, turn and
  // scale.
  npMatPoint(f, p, e);
  const float* m = gPass.inverseView;
  for (int r = 0; r < 3; r++)
    out[r] = m[r] * e[0] + m[4 + r] * e[1] + m[8 + r] * e[2] + m[12 + r] * e[3];
}

void npPassItem(int kind, NPnode* node, const NPmat& m, int flag, const float* extra,
                NPdata* data) {
  // The matrix is copied, so the caller may go on changing its frame after the call.
  Item item;
  item.kind = kind;
  item.flag = flag;
  item.node = node;
  item.m = m;
  for (int i = 0; i < 3; i++) item.extra[i] = extra ? extra[i] : 0.0f;
  if (gPass.batch)
    gItems.push_back(item);
  else
    runItem(item, data);
}

void npPassShape(NPnode* node, const NPmat& m, NPdata* data, bool mayBatch) {
  const int g = node->geometry;
  if (g < 0 || g >= kNPgeoCount) return;  // no list, or one of the empty ones
  // Full detail skips both the view test and the choice of level.
  if (gPass.full) {
    npPassItem(kNPitemShape, node, m, kNPlodFull, nullptr, data);
    return;
  }
  const bool pick = gPass.pick;
  const int drawn = npGeoDrawn(g, pick);
  float c[3], r = 0.0f;
  if (!npGeoBound(drawn, node->ratio, c, &r)) return;
  // A shift along z between the mesh's centre and the node's origin. It goes into the bounding
  // sphere here and into the batch matrix below, so the two agree.
  const float lower = npGeoCentring(g, node->topo);
  c[2] += lower;
  float e[4];
  npMatPoint(m, c, e);
  // The largest axis scale is used so that the sphere still encloses an unevenly scaled shape.
  const float rr = r * npMatMaxScale(m);
  int level = kNPlodFull;
  // With a position or size that is not finite no test would mean anything, so the shape is
  // neither dropped nor reduced.
  if (std::isfinite(rr) && std::isfinite(e[0]) && std::isfinite(e[1]) && std::isfinite(e[2])) {
    for (int k = 0; k < 6; k++) {
      const float* pl = gPass.planes[k];
      if (pl[0] * e[0] + pl[1] * e[1] + pl[2] * e[2] + pl[3] < -rr) return;  // out of view
    }
    const double* P = gPass.proj;
    const double w = P[3] * e[0] + P[7] * e[1] + P[11] * e[2] + P[15];
    const double reach = rr * std::sqrt(P[3] * P[3] + P[7] * P[7] + P[11] * P[11]);
    // Measures from the sphere's nearest point, not its centre. At zero or below the sphere
    // reaches the eye plane, and the shape keeps full detail.
    const double nearest = w - reach;
    if (nearest > 0.0) {
      // With gPass.pixels 400, radius 0.5 and nearest 10 this is 20 pixels, which falls between
      // the limits and gives the coarse level.
      const double pixels = rr * gPass.pixels / nearest;
      level = pixels >= kFullPixels    ? kNPlodFull
              : pixels >= kCoarsePixels ? kNPlodCoarse
              : pixels >= kPointPixels  ? kNPlodCoarsest
                                        : kNPlodPoint;
    }
  }
  // A batch entry carries only a colour, so textured shapes are drawn singly. A pick paints ids
  // and ignores textures.
  if (!pick && npNodeTextured(node)) {
    npPassItem(kNPitemShape, node, m, kNPlodFull, nullptr, data);
    return;
  }
  // Translucent shapes depend on drawing order and wait as items. In a pick alpha does not matter,
  // so they are batched too.
  if (mayBatch && gPass.batch && (pick || node->color.a == 255)) {
    const uint32_t rgba = pick ? npPackRGBA((node->id >> 16) & 0xFF, (node->id >> 8) & 0xFF,
                                            node->id & 0xFF, 255)
                               : npPackRGBA(node->color.r, node->color.g, node->color.b, 255);
    if (level == kNPlodPoint) {
      npBatchPoint(e, rgba);
      return;
    }
    const int mesh = npLodMesh(drawn, node->ratio);
    if (mesh >= 0) {
      NPmat s = m;
      if (lower != 0.0f) npMatTranslate(s, 0.0f, 0.0f, lower);
      // If the batch refuses the mesh, the shape falls through and is drawn as an item.
      if (npBatchAdd(mesh, level, s, rgba)) return;
    }
  }
  // Single drawings have no point version, so that level becomes the coarsest mesh.
  npPassItem(kNPitemShape, node, m, level > kNPlodCoarsest ? kNPlodCoarsest : level, nullptr, data);
}

void npTagListAdd(NPnode* node, NPdata* data) {
  NPtags* tags = &data->io.gl.overlay.tags;
  const NPgl* gl = &data->io.gl;
  // Reads x, y and z as three floats in a row, so the screen position must be set before this
  // call. When the list is full further tags are dropped without a message.
  const float* s = &node->screen.x;
  if (s[2] >= 0.0f && s[2] <= 1.0f && s[0] >= 0.0f && s[0] <= (float)gl->width && s[1] >= 0.0f &&
      s[1] <= (float)gl->height && tags->textTagCount < kNPtagListMax) {
    tags->textTagList[tags->textTagCount++] = node;
  }
}

void npDrawRootNode(NPnode* node, int isPinRoot, NPdata* data) {
  if (!node) return;
  const bool own = npPassBegin(false, data);
  const NPfloatXYZ g = gridScale(data);
  const NPfloatXYZ& t = node->translate;
  const NPfloatXYZ& s = node->scale;

  NPmat f = gPass.view;
  npMatTranslate(f, t.x * g.x, t.y * g.y, t.z * g.z);
  rotateNode(f, node);

  if (!node->hide) {
    // A rod's frame stays unscaled for its children, as in placeChild.
    if (node->topo == kNPtopoRod) {
      rodShape(node, f, data);
    } else {
      npMatScale(f, s.x, s.y, s.z);
      npPassShape(node, f, data);
    }
  }

  static const float origin[3] = {0.0f, 0.0f, 0.0f};
  npPassProject(f, origin, &node->screen.x);
  if (node->tag_mode) npTagListAdd(node, data);

  if (!pinOrRodWorld(node, f, data)) {
    // The place of f's origin in the world is already known, so no inverse view is needed.
    node->world.x = t.x * g.x;
    node->world.y = t.y * g.y;
    node->world.z = t.z * g.z;
  }

  if (data->io.mouse.pick_mode == kNPmodePin && (isPinRoot || node->selected))
    npPassItem(kNPitemRootMarks, node, f, isPinRoot, nullptr, data);

  walkChildren(node, f, data);
  if (own) npPassEnd(data);
}

void npDrawChildNode(NPnode* node, NPdata* data) {
  if (!node || !node->parent) return;
  if (node->type == kNodeLink) {
    npQueueLink(node, data);
    return;
  }
  const bool own = npPassBegin(false, data);
  NPmat f;
  // The caller must have loaded the parent's frame into GL's modelview matrix; gPass.view is not
  // the starting point here.
  frameFromGL(f);  // the parent's frame
  childWork(node, f, data);
  walkChildren(node, f, data);
  if (own) npPassEnd(data);
}

void npDrawNodes(NPdata* data) {
  NPmap* map = &data->map;
  NPgl* gl = &data->io.gl;
  // Values below 1 would keep the root loop from advancing. With 3 and ten roots, roots 4 and 7
  // are drawn.
  const int stride = gl->subsample < 1 ? 1 : gl->subsample;
  const int rootCount = map->nodeRootCount;

  if (!npPassBegin(true, data)) return;  // a pass inside a pass draws nothing
  if (rootCount > 2 && map->roots[2]) npDrawGrid(map->roots[2], data);

  for (int i = 4; i < rootCount; i += stride) {
    npDrawRootNode(map->roots[i], i == map->pinRootIndex, data);
    // Draws the links met for the second time by now. A link between two trees therefore appears
    // after the later tree, when both ends have this pass's positions.
    npDrawLinks(data);
  }

  // Clears the first-meeting flags; otherwise the next frame would take a link's first meeting for
  // its second and draw it before both ends are placed.
  for (int i = 0; i < gl->linkPreQueCount; i++)
    if (gl->linkPreQue[i]) gl->linkPreQue[i]->linkQueued = 0;
  gl->linkPreQueCount = 0;

  npPassFlush(data);  // the batches and what waited for them, before the child grids

  if (rootCount > 2 && map->roots[2]) {
    NPnode* grid = map->roots[2];
    // The pass is still open, so these calls join it, and with batching off they draw at once.
    // Null children are ignored by npDrawGrid.
    for (int i = 0; i < grid->childCount; i++) npDrawGrid(grid->children[i], data);
  }
  npPassEnd(data);
}
