// Camera motion and mouse drags. Angles are degrees in the nodes; they are turned into radians
// only where a sine or cosine is taken.
#include "core/camera_motion.h"

#include <cmath>

#include "core/motion.h"
#include "core/npdata.h"

namespace {

// Moves a camera one step per call and turns mouse drags into changes of pins and links.
// npUpdateCamera applies the drag, then the orbit target, then the node's own rates, so the orbit
// point is computed from angles the drag has just turned. A proximity.x of zero means free flight;
// any other value is the orbit distance from mouse->target. npSetCamTarget starts a glide by
// setting targetSet, and npUpdateCamTarget clears it on arrival. npUpdateNodeDrag packs the mouse
// state into a DragInput and hands it to the drag helpers.
float sinDeg(float degrees) { return sinf(degrees / kNPradToDeg); }
float cosDeg(float degrees) { return cosf(degrees / kNPradToDeg); }

float clampRange(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Multiplies an orbit distance by a zoom factor that is kept positive; the distance may shrink
// toward the minimum but does not reach zero, which would turn the orbit into free flight.
float orbitZoom(float distance, float factor) {
  // Written as a negated test so that a NaN factor is replaced by the minimum too.
  if (!(factor >= kNPorbitZoomFactorMin)) factor = kNPorbitZoomFactorMin;
  float zoomed = npMotionFinite(distance * factor, distance);
  // Only shrinking is limited: 0.05 times 0.1 gives 0.005 and is raised to 0.01. A distance
  // already below the minimum, such as 0.004, holds its value instead of jumping up to 0.01, and
  // it may still grow.
  if (distance != 0.0f && fabsf(zoomed) < kNPorbitDistanceMin && fabsf(zoomed) < fabsf(distance)) {
    float floor = fminf(fabsf(distance), kNPorbitDistanceMin);
    zoomed = copysignf(floor, distance);
  }
  return zoomed;
}

void addFinite(float* v, float delta) { *v = npMotionFinite(*v + delta, *v); }

// The mouse motion of this frame, scaled the way the drags read it.
struct DragInput {
  float dx, dy;
  float mx, my, mz;
  float sh, ch;  // sine and cosine of the current camera's heading
  float D;       // the current camera's orbit distance
  float s;       // D * 0.1
  bool X, Y, Z;  // the axis switches
  bool right;
};

// The lock table: changes three components of one field by the factor k and the switches.
void dragLock(NPfloatXYZ* c, float k, const DragInput& in) {
  // The pair X and Y is tested first, so with three switches on, Z has no effect. With no switch
  // on, nothing moves.
  if (in.X && in.Y) {
    addFinite(&c->x, k * in.mx);
    addFinite(&c->y, -k * in.my);
  } else if (in.X && !in.Z) {
    addFinite(&c->x, k * in.mx);
  } else if (in.X) {
    addFinite(&c->x, k * in.mx);
    addFinite(&c->z, -k * in.my);
  } else if (in.Y && !in.Z) {
    addFinite(&c->y, -k * in.my);
  } else if (in.Y) {
    addFinite(&c->z, k * in.mx);
    addFinite(&c->y, -k * in.my);
  } else if (in.Z) {
    addFinite(&c->z, k * (in.mx - in.my + in.mz));
  }
}

// The plane move: translate relative to the camera heading, scaled by the orbit distance.
void dragPlane(NPfloatXYZ* t, const DragInput& in) {
  float s = in.s;
  if (in.right) {
    addFinite(&t->z, in.mz * s);
  } else if (in.X && in.Y) {
    // Mouse x moves along the camera's right (ch, -sh) and mouse y against its forward direction
    // (sh, ch). At heading 0, mx adds to x; at heading 90 it subtracts from y, so the node follows
    // the mouse on screen.
    addFinite(&t->x, (in.ch * in.mx - in.sh * in.my) * s);
    addFinite(&t->y, (-in.sh * in.mx - in.ch * in.my) * s);
  } else if (in.X && !in.Z) {
    addFinite(&t->x, in.ch * in.mx * s);
    addFinite(&t->y, -in.sh * in.mx * s);
  } else if (in.X) {
    addFinite(&t->z, -in.my * s);
    addFinite(&t->x, in.ch * in.mx * s);
    addFinite(&t->y, -in.sh * in.mx * s);
  } else if (in.Y) {
    addFinite(&t->x, -in.sh * in.my * s);
    addFinite(&t->y, -in.ch * in.my * s);
  } else if (in.Z) {
    addFinite(&t->z, (in.mx - in.my + in.mz) * s);
  }
}

// The switches act independently here, so three of them scale three axes at once. The delta is
// subtracted: a positive one shrinks.
void dragScaleAxes(NPnode* node, float delta, const DragInput& in) {
  if (in.X) addFinite(&node->scale.x, -delta);
  if (in.Y) addFinite(&node->scale.y, -delta);
  if (in.Z) addFinite(&node->scale.z, -delta);
}

void dragRatio(NPnode* node, float delta) {
  node->ratio = clampRange(node->ratio + delta, 0.01f, 1.0f);
}

void dragRotate(NPnode* node, const DragInput& in) {
  NPfloatXYZ* r = &node->rotate;
  if (in.right) {
    // The factor 35 gives degrees: a dx of 10 makes mx 0.12, which turns the node by 4.2.
    addFinite(&r->z, 35.0f * (in.mx + in.my + in.mz));
  } else if (in.X && in.Y) {
    addFinite(&r->x, -35.0f * in.my);
    addFinite(&r->y, 35.0f * in.mx);
  } else if (in.X && !in.Z) {
    addFinite(&r->x, -35.0f * in.my);
  } else if (in.X) {
    addFinite(&r->x, -35.0f * in.my);
    addFinite(&r->z, 35.0f * in.mx);
  } else if (in.Y && !in.Z) {
    addFinite(&r->y, 35.0f * in.mx);
  } else if (in.Y) {
    addFinite(&r->z, -35.0f * in.my);
    addFinite(&r->y, 35.0f * in.mx);
  } else if (in.Z) {
    addFinite(&r->z, 35.0f * (in.mx + in.my + in.mz));
  }
}

}  // namespace

void npUpdateCamera(NPnode* cam, NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;

  // The drag has to come before the target update, which derives the camera position from the
  // angles. Fly mode skips the target update because it would pull the camera back to its orbit
  // point.
  if (cam == map->currentNode) npUpdateCamDrag(cam, data);
  if (cam == map->currentCam && cam->proximity.x != 0.0f &&
      mouse->cam_mode != kNPmouseModeCamFly)
    npUpdateCamTarget(cam, data);

  NPfloatXYZ* r = &cam->rotate;
  addFinite(&r->x, cam->rotate_rate.x);
  r->x = clampRange(r->x, 0.0f, 180.0f);
  addFinite(&r->y, cam->rotate_rate.y);
  // One correction is enough for steps of up to a full turn: 359 + 3 becomes 2. The roll below
  // wraps the same way, but to -180..180.
  if (r->y > 360.0f)
    r->y -= 360.0f;
  else if (r->y < 0.0f)
    r->y += 360.0f;
  addFinite(&r->z, cam->rotate_rate.z);
  if (r->z > 180.0f)
    r->z -= 360.0f;
  else if (r->z < -180.0f)
    r->z += 360.0f;

  // Tilt 0 looks straight down, 90 level and 180 straight up. At tilt 90 and heading 0, t is 0 and
  // the view vector is (0, 1, 0).
  float t = 90.0f - r->x;
  float h = r->y;
  float sh = sinDeg(h), ch = cosDeg(h);
  cam->rotate_vec.x = sh * cosDeg(t);
  cam->rotate_vec.y = ch * cosDeg(t);
  cam->rotate_vec.z = -sinDeg(t);
  cam->rotate_vec.s = r->z;

  addFinite(&cam->scale.x, cam->scale_rate.x);
  addFinite(&cam->scale.y, cam->scale_rate.y);
  addFinite(&cam->scale.z, cam->scale_rate.z);

  const NPfloatXYZ rate = cam->translate_rate;
  cam->translate_vec.x = npMotionFinite(rate.y * sh + rate.x * ch, 0.0f);
  cam->translate_vec.y = npMotionFinite(rate.y * ch - rate.x * sh, 0.0f);
  cam->translate_vec.z = npMotionFinite(rate.z * 0.5f, 0.0f);

  // A negative rate zooms only while the distance is larger than the rate: -0.5 scales a distance
  // of 2 by 0.9 to 1.8 but leaves 0.4 alone.
  if (cam == map->currentCam && cam->proximity.x != 0.0f) {
    // Orbit: the forward rate zooms, the others swing the camera round its target.
    if (rate.z > 0.0f || cam->proximity.x > -rate.z)
      cam->proximity.x = orbitZoom(cam->proximity.x, 1.0f + 0.2f * rate.z);
    // These turns come after the target update, so they reach the orbit position when it next
    // runs. The tilt is also past its clamp by now; the next call brings it back into range.
    addFinite(&r->x, -4.0f * rate.y);
    addFinite(&r->y, -5.0f * rate.x);
  } else {
    addFinite(&cam->translate.x, cam->translate_vec.x);
    addFinite(&cam->translate.y, cam->translate_vec.y);
    addFinite(&cam->translate.z, cam->translate_vec.z);
  }

  // Applied last so that the limits hold for orbiting and flying alike. If the two limits cross,
  // the upper one wins.
  if (cam->trigger_lo.z && cam->translate.z < cam->set_lo.z) cam->translate.z = cam->set_lo.z;
  if (cam->trigger_hi.z && cam->translate.z > cam->set_hi.z) cam->translate.z = cam->set_hi.z;
}

void npUpdateCamDrag(NPnode* cam, NPdata* data) {
  NPmouse* mouse = &data->io.mouse;
  float dx = mouse->deltaAvg.x, dy = mouse->deltaAvg.y;
  NPfloatXYZ* r = &cam->rotate;
  switch (mouse->cam_mode) {
    case kNPmouseModeCamLook:
      addFinite(&r->x, -dy * 0.085f);
      addFinite(&r->y, dx * 0.2f);
      break;
    case kNPmouseModeCamFly:
      // The turn is proportional to the sideways offset held for the whole drag.
      addFinite(&r->y, dx * 0.0015f);
      // The speed accumulates from call to call: holding dy at -50 adds 0.1 each time. It moves
      // the camera in x and y only, whatever the tilt.
      mouse->flySpeed = npMotionFinite(mouse->flySpeed - dy * 0.002f, mouse->flySpeed);
      addFinite(&cam->translate.x, sinDeg(r->y) * mouse->flySpeed);
      addFinite(&cam->translate.y, cosDeg(r->y) * mouse->flySpeed);
      break;
    case kNPmouseModeCamExamXZ:
      addFinite(&r->y, dx * 0.2f);  // the zoom is done by the target update
      break;
    case kNPmouseModeCamExamXY:
      addFinite(&r->x, -dy * 0.2f);
      addFinite(&r->y, dx * 0.2f);
      break;
    default:
      break;
  }
}

void npUpdateCamTarget(NPnode* cam, NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;

  // The target is refreshed on each call, so the orbit follows a moving node. With no current node
  // the last target stays in use.
  NPnode* aim = mouse->pick_mode == kNPmodeGrid ? map->currentGrid : map->currentPin;
  if (aim) mouse->target = aim->world;

  if (mouse->cam_mode == kNPmouseModeCamExamXZ)
    cam->proximity.x = orbitZoom(cam->proximity.x, 1.0f + mouse->deltaAvg.y * 0.005f);

  float d = cam->proximity.x;
  float h = cam->rotate.y, tilt = cam->rotate.x;
  float st = sinDeg(tilt);
  NPfloatXYZ goal;
  // The goal is the target minus the view vector times d, which keeps the target centred. With
  // heading 0, tilt 90 and d 10, the camera stands 10 behind it in y; with tilt 0 it stands 10
  // above.
  goal.x = npMotionFinite(mouse->target.x - sinDeg(h) * st * d, 0.0f);
  goal.y = npMotionFinite(mouse->target.y - cosDeg(h) * st * d, 0.0f);
  goal.z = npMotionFinite(mouse->target.z + cosDeg(tilt) * d, 0.0f);

  NPfloatXYZ* t = &cam->translate;
  float ex = t->x - goal.x, ey = t->y - goal.y, ez = t->z - goal.z;
  // Within 0.1 of the goal the glide ends, and the branch below places the camera exactly on the
  // goal in this same call.
  if (sqrtf(ex * ex + ey * ey + ez * ez) < 0.1f) mouse->targetSet = 0;

  if (mouse->targetSet) {
    double dt = data->io.deltaTime;
    if (!(dt > 0.0)) dt = kNPglideFrameTime;  // no clock yet, or a clock that stood still
    // The blend depends on the frame time to keep the glide speed similar at different frame
    // rates: 3.25 / 65 = 0.05 at 60 frames per second, 3.25 / 35 = 0.093 at 30. It stays below
    // 0.65 however long the frame, so the glide cannot overshoot.
    float b = (float)(0.05 * 65.0 / (1.0 / dt + 5.0));
    t->x = npMotionFinite((1.0f - b) * t->x + b * goal.x, t->x);
    t->y = npMotionFinite((1.0f - b) * t->y + b * goal.y, t->y);
    t->z = npMotionFinite((1.0f - b) * t->z + b * goal.z, t->z);
  } else {
    *t = goal;  // arrived: stay on the orbit point as it follows the target
  }
}

void npUpdateNodeDrag(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* mouse = &data->io.mouse;
  int tool = mouse->tool;
  if (mouse->cam_mode == kNPmouseModeNull || map->currentRootIndex < 4) return;
  if (node->type != kNodePin && node->type != kNodeLink) return;
  if (tool != kNPtoolCombo && tool != kNPtoolCreate && tool != kNPtoolMove &&
      tool != kNPtoolRotate && tool != kNPtoolSize)
    return;

  DragInput in;
  in.dx = mouse->deltaAvg.x;
  in.dy = mouse->deltaAvg.y;
  in.mx = 0.012f * in.dx;
  // Vertical mouse motion goes to either my or mz, and the other is zero. The helpers can
  // therefore add both without checking the mode.
  if (mouse->cam_mode == kNPmouseModeDragXZ) {
    in.my = 0.0f;
    in.mz = -0.022f * in.dy;
  } else {
    in.my = 0.022f * in.dy;
    in.mz = 0.0f;
  }
  NPnode* cam = map->currentCam;
  float heading = cam ? cam->rotate.y : 0.0f;
  in.sh = sinDeg(heading);
  in.ch = cosDeg(heading);
  // Without a camera the distance is 0, so the plane moves, which are scaled by it, add nothing.
  in.D = cam ? cam->proximity.x : 0.0f;
  in.s = in.D * 0.1f;
  in.X = data->io.axisLock[0] != 0;
  in.Y = data->io.axisLock[1] != 0;
  in.Z = data->io.axisLock[2] != 0;
  in.right = mouse->buttonR != 0;

  NPnode* parent = node->parent;
  // A node without a parent counts as plane, so the branches below that read parent->topo are
  // reached only with a parent.
  bool plane = !parent || parent->topo == kNPtopoGrid;
  bool dragXY = mouse->cam_mode == kNPmouseModeDragXY;

  switch (tool) {
    case kNPtoolSize:
      if (in.right)
        dragRatio(node, -(in.dy - in.dx) * 0.001f);
      else
        dragScaleAxes(node, (in.dy - in.dx) * 0.005f, in);
      break;
    case kNPtoolRotate:
      dragRotate(node, in);
      break;
    case kNPtoolMove:
      if (plane) {
        dragPlane(&node->translate, in);
      } else if (parent->topo == kNPtopoPin || parent->topo == kNPtopoDefault ||
                 parent->topo == kNPtopoRod) {
        addFinite(&node->translate.x, -in.D * in.my);
      } else if (in.right) {
        addFinite(&node->translate.z, 35.0f * (in.mx - in.my + in.mz));
      } else {
        dragLock(&node->translate, 35.0f, in);
      }
      break;
    default:  // Combo and Create
      if (plane) {
        dragPlane(&node->translate, in);
      } else if (parent->topo == kNPtopoPin || parent->topo == kNPtopoRod ||
                 (parent->topo == kNPtopoDefault && parent->geometry == kNPgeoPin) ||
                 node->type == kNodeLink) {
        if (dragXY) {
          node->translate.x = clampRange(node->translate.x - in.D * in.my, -180.0f, 180.0f);
        } else {
          // Uses in.dy rather than in.my, because my is zero in the XZ drag mode that can lead
          // here.
          dragScaleAxes(node, in.dy * 0.005f, in);
          dragRatio(node, in.dx * 0.001f);
        }
      } else if (dragXY) {
        dragLock(&node->translate, 35.0f, in);
      } else {
        dragRatio(node, in.dx * 0.001f);
        dragScaleAxes(node, in.dy * 0.005f, in);
      }
      break;
  }
}

void npSetCamTarget(NPdata* data) {
  NPmap* map = &data->map;
  NPmouse* m = &data->io.mouse;
  NPnode* node = m->pick_mode == kNPmodeGrid ? map->currentGrid : map->currentPin;
  if (!node) return;

  NPfloatXYZ target = node->world;
  // Only root nodes have their target raised, by an amount that follows their height scale: a pin
  // with scale.z 2 is aimed at 10 above its origin.
  if (node->branch_level == 0) {
    if (node->topo == kNPtopoPin && (node->geometry == kNPgeoPin || node->geometry == kNPgeoPinWire))
      target.z += node->scale.z * 5.0f;
    else if (node->topo == kNPtopoRod)
      target.z += node->scale.z * 10.0f;
  }
  m->target = target;

  NPnode* cam = map->currentCam ? map->currentCam : (map->roots ? map->roots[1] : nullptr);
  if (!cam) return;
  float dx = cam->translate.x - target.x;
  float dy = cam->translate.y - target.y;
  float dz = cam->translate.z - target.z;
  // A camera in free flight takes its present distance as the orbit distance, which switches it to
  // orbiting. A distance already set is kept.
  if (cam->proximity.x == 0.0f) cam->proximity.x = npMotionFinite(std::sqrt(dx * dx + dy * dy + dz * dz), 0.0f);

  float r = cam->proximity.x;
  float h = cam->rotate.y / kNPradToDeg;
  float t = cam->rotate.x;
  m->targetEye.x = npMotionFinite(target.x - std::sin(h) * r, target.x);
  m->targetEye.y = npMotionFinite(target.y - std::cos(h) * r, target.y);
  m->targetEye.z = npMotionFinite(target.z + std::sin((90.0f - t) / kNPradToDeg) * r, target.z);
  m->targetSet = 1;
}
