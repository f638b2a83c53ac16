// Node commands on the current node: rates, stepped properties, topology and channel.
#include "ctrl/cmd_node.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "channels/channel.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "render/geometry.h"

namespace {

// ---- rates ----

// With alt held the move keys turn instead.
int altTurnCode(int code) {
  // Moving along x becomes a turn about y, and moving along y a turn about x with the sign
  // reversed: MoveYPos gives TurnXNeg. Press and stop codes are mapped alike, so a release with
  // alt still held reaches the rate its press set. Codes outside the table, such as the scale
  // codes, pass through unchanged.
  switch (code) {
    case kNPcmdMoveXPos: return kNPcmdTurnYPos;
    case kNPcmdMoveXPosStop: return kNPcmdTurnYPosStop;
    case kNPcmdMoveXNeg: return kNPcmdTurnYNeg;
    case kNPcmdMoveXNegStop: return kNPcmdTurnYNegStop;
    case kNPcmdMoveYPos: return kNPcmdTurnXNeg;
    case kNPcmdMoveYPosStop: return kNPcmdTurnXNegStop;
    case kNPcmdMoveYNeg: return kNPcmdTurnXPos;
    case kNPcmdMoveYNegStop: return kNPcmdTurnXPosStop;
    case kNPcmdMoveZPos: return kNPcmdTurnZPos;
    case kNPcmdMoveZPosStop: return kNPcmdTurnZPosStop;
    case kNPcmdMoveZNeg: return kNPcmdTurnZNeg;
    case kNPcmdMoveZNegStop: return kNPcmdTurnZNegStop;
    default: return code;
  }
}

// The rate component a press or stop code drives, and the sign its press gives.
float* rateTarget(NPnode* n, int code, float* sign) {
  // A stop code directly follows its press code, so an odd distance from kNPcmdMoveXPos marks a
  // stop and one less is its press. The caller has already checked the range, so the distance is
  // never negative here.
  int press = (code - kNPcmdMoveXPos) % 2 == 0 ? code : code - 1;
  switch (press) {
    case kNPcmdMoveXPos: *sign = 1; return &n->translate_rate.x;
    case kNPcmdMoveXNeg: *sign = -1; return &n->translate_rate.x;
    case kNPcmdMoveYPos: *sign = 1; return &n->translate_rate.y;
    case kNPcmdMoveYNeg: *sign = -1; return &n->translate_rate.y;
    case kNPcmdMoveZPos: *sign = 1; return &n->translate_rate.z;
    case kNPcmdMoveZNeg: *sign = -1; return &n->translate_rate.z;
    case kNPcmdTurnYNeg: *sign = -1; return &n->rotate_rate.y;
    case kNPcmdTurnYPos: *sign = 1; return &n->rotate_rate.y;
    case kNPcmdTurnXPos: *sign = 1; return &n->rotate_rate.x;
    case kNPcmdTurnXNeg: *sign = -1; return &n->rotate_rate.x;
    case kNPcmdTurnZNeg: *sign = -1; return &n->rotate_rate.z;
    case kNPcmdTurnZPos: *sign = 1; return &n->rotate_rate.z;
    default: return nullptr;
  }
}

}  // namespace

// Only rates are stored here, not positions: a press sets a signed speed on one axis and the
// matching stop code clears it. The selection commands also call this with turn codes when the
// arrow keys steer the camera.
void npCtrlNodeRate(int code, NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  // In Camera pick mode the keys drive nothing but the current camera, even when another node is
  // selected.
  if (data->io.mouse.pick_mode == kNPmodeCamera && n != data->map.currentCam) return;

  float r = data->io.key.shift ? data->ctrl.fastRate : data->ctrl.rate;
  // The mapping has to come before the range check and the target lookup, since both work on the
  // final code.
  if (data->io.key.alt) code = altTurnCode(code);

  if (code == kNPcmdScaleRate) {
    // Scaling has its own fixed speed and ignores the two ctrl rates; shift makes the node shrink
    // instead of going faster.
    float rate = data->io.key.shift ? -0.003f : 0.003f;
    if (data->io.axisLock[0]) n->scale_rate.x = rate;
    if (data->io.axisLock[1]) n->scale_rate.y = rate;
    if (data->io.axisLock[2]) n->scale_rate.z = rate;
    return;
  }
  if (code == kNPcmdScaleStop) {
    // All three axes stop whatever the locks say, so an axis whose lock was switched off after the
    // press does not go on scaling.
    n->scale_rate = {0.0f, 0.0f, 0.0f};
    return;
  }
  if (code < kNPcmdMoveXPos || code > kNPcmdTurnZPosStop) return;

  float sign = 0;
  float* rate = rateTarget(n, code, &sign);
  if (!rate) return;
  bool press = (code - kNPcmdMoveXPos) % 2 == 0;
  // Example: holding x+ gives +r, and pressing x- as well gives -r. Releasing x+ now finds a
  // negative rate and leaves it, and releasing x- then sets 0. Only the sign is compared, so a
  // release also stops a rate that was set with a different shift state.
  if (press) {
    *rate = sign * r;
  } else if ((sign > 0 && *rate > 0) || (sign < 0 && *rate < 0)) {
    // a release only stops its own direction: the opposite key may still be held
    *rate = 0;
  }
}

// ---- topology ----

int npTopoGeometry(int topo, int branchLevel) {
  switch (topo) {
    // The only topology whose shape depends on depth: a root gets a pin, any deeper node a torus.
    case kNPtopoDefault: return branchLevel == 0 ? kNPgeoPin : kNPgeoTorus;
    case kNPtopoCube: return kNPgeoCube;
    case kNPtopoSphere: return kNPgeoSphere;
    case kNPtopoTorus: return kNPgeoTorus;
    case kNPtopoCylinder: return kNPgeoCylinder;
    case kNPtopoPin: return kNPgeoPin;
    // A rod has no shape of its own and shares the cylinder's.
    case kNPtopoRod: return kNPgeoCylinder;
    case kNPtopoPoint: return kNPgeoOctahedronWire;
    case kNPtopoGrid: return 24;  // 21 to 24 draw nothing
    case kNPtopoZCube: return kNPgeoCubeWire;
    case kNPtopoZSphere: return kNPgeoSphereWire;
    case kNPtopoZTorus: return kNPgeoTorusWire;
    case kNPtopoZCylinder: return kNPgeoCylinderWire;
    case kNPtopoCone: return kNPgeoCone;
    case kNPtopoPlot: return 21;
    case kNPtopoSurface: return 22;
    case kNPtopoMesh: return 23;
    default: return -1;
  }
}

const char* npTopoName(int topo) {
  // Indexed directly by topology number, so the order must match the kNPtopo values. Slot 13 is a
  // NULL placeholder that keeps "cone" at 14.
  static const char* const names[] = {"default", "cube",      "sphere",   "torus",    "cylinder",
                                      "pin",     "rod",       "point",    "grid",     "zcube",
                                      "zsphere", "ztorus",    "zcylinder", nullptr,   "cone",
                                      "plot",    "surface",   "mesh"};
  if (topo < 0 || topo >= (int)(sizeof names / sizeof names[0])) return nullptr;
  return names[topo];
}

// Callers store node->topo first; this reads it back, so it must run after the topology has been
// brought into range.
void npCtrlNodeTopo(NPnode* node, NPdata* data) {
  if (!node) return;
  int geometry = npTopoGeometry(node->topo, node->branch_level);
  // An unknown topology gives -1 and the node keeps the geometry it had.
  if (geometry >= 0) node->geometry = geometry;
  npSetTagOffset(node);
  const char* name = npTopoName(node->topo);
  if (name)
    npPostMsgf(kNPmsgStatus, data, "topo: %d %s", node->topo, name);
  else
    npPostMsgf(kNPmsgStatus, data, "topo: %d", node->topo);
}

// ---- channel ----

void npCtrlNodeChannel(int code, NPnode* node, NPdata* data) {
  // The order is: leave the lists, choose the new channel, join again. Freeze uses the same path
  // with its own code, which is neither next nor previous, so thawing rejoins the node to the
  // channel it had.
  if (!node) return;
  NPch* ch = &data->io.ch;
  // Channel 0 means there is no subscription to drop. Otherwise the node is taken off all three
  // lists, without asking which of them holds it.
  if (node->ch_input_id != 0) {
    npChUnsubscribeNode(&ch->floatList, node);
    npChUnsubscribeNode(&ch->ubyteList, node);
    npChUnsubscribeNode(&ch->intList, node);
  }
  if (node->freeze) return;  // a frozen node stays off the lists

  if (code == kNPcmdChannelNext)
    node->ch_input_id = npChGetChannelAfter(ch, node->ch_input_id);
  else if (code == kNPcmdChannelPrev)
    node->ch_input_id = npChGetChannelBefore(ch, node->ch_input_id);
  npChSubscribeNode(node, data);

  npPostMsgf(kNPmsgStatus, data, "channel: %d", node->ch_input_id);
}

// ---- properties ----

namespace {

// Adds step to value without passing the ends of int.
int addClamped(int value, int step) {
  // The sum is made in long long because overflow of a signed int is undefined: INT_MAX + 1 is
  // computed exactly and then cut back to INT_MAX.
  long long sum = (long long)value + step;
  if (sum > INT_MAX) return INT_MAX;
  if (sum < INT_MIN) return INT_MIN;
  return (int)sum;
}

// The lower or upper limit on the locked axes (4340, 4342).
void setLimit(NPnode* n, bool high, NPdata* data) {
  // The buffer holds the longest text: 16 characters of prefix, three parts of at most 47 each and
  // the terminator make 158.
  char text[160];
  snprintf(text, sizeof text, "%s", high ? "Set Upper Limit " : "Set Lower Limit ");
  NPintXYZ* trigger = high ? &n->trigger_hi : &n->trigger_lo;
  NPfloatXYZ* set = high ? &n->set_hi : &n->set_lo;
  // Shift switches the limit off on all three axes, whatever the locks say. Only the triggers are
  // cleared; the stored limit values stay.
  if (data->io.key.shift) {
    *trigger = {0, 0, 0};
    strncat(text, "OFF", sizeof text - strlen(text) - 1);
  } else {
    const unsigned char* lock = data->io.axisLock;
    char part[48];
    // The node's present position becomes the limit. An unlocked axis is skipped and keeps the
    // limit and trigger it had.
    if (lock[0]) {
      set->x = n->translate.x;
      trigger->x = 1;
      snprintf(part, sizeof part, "x: %f   ", set->x);
      strncat(text, part, sizeof text - strlen(text) - 1);
    }
    if (lock[1]) {
      set->y = n->translate.y;
      trigger->y = 1;
      snprintf(part, sizeof part, "y: %f   ", set->y);
      strncat(text, part, sizeof text - strlen(text) - 1);
    }
    if (lock[2]) {
      set->z = n->translate.z;
      trigger->z = 1;
      snprintf(part, sizeof part, "z: %f   ", set->z);
      strncat(text, part, sizeof text - strlen(text) - 1);
    }
  }
  npPostStatus(text, data);
}

// Geometry stepped up or down: one past the last display list wraps to the cube, one below the
// cube to belowZero. Files may bring 21 to 24 (plot, surface, mesh, grid) and larger numbers;
// those step on like any other. A negative number is no geometry and wraps too.
void stepGeometry(NPnode* n, int step, int belowZero) {
  int g = addClamped(n->geometry, step);
  // The test is for equality and only when stepping up, so larger numbers from a file are not
  // pulled back to the cube.
  if (step > 0 && g == kNPgeoCount) g = 0;
  if (g < 0) g = belowZero;
  n->geometry = g;
}

}  // namespace

// Field values may come from a file and lie outside the range the commands use, so the steps below
// also bring such values back where a range applies.
void npCtrlNodeProperty(int code, NPdata* data) {
  NPnode* n = data->map.currentNode;
  if (!n) return;
  bool shift = data->io.key.shift;
  bool alt = data->io.key.alt;

  switch (code) {
    case kNPcmdTagMode:
      n->tag_mode = addClamped(n->tag_mode, 1);
      // The modes cycle 0, 1, 2; a negative value restarts at 0.
      if (n->tag_mode >= 3 || n->tag_mode < 0) n->tag_mode = 0;
      npPostMsgf(kNPmsgStatus, data, "tag mode: %d", n->tag_mode);
      break;

    case kNPcmdChannelPrev:
    case kNPcmdChannelNext:
      npCtrlNodeChannel(code, n, data);
      break;

    case kNPcmdColorNext:
    case kNPcmdColorPrev: {
      // wrapped first so that an index from a file cannot overflow
      long long index = ((long long)n->color_index + (code == kNPcmdColorNext ? 1 : -1)) %
                        kNPpaletteMax;
      n->color_index = (int)index;
      // The remainder keeps its sign, so a step down from 0 passes a negative index on. The index
      // goes by address, and the message below reads it after the call.
      npColorIndexToRGB(&n->color, &n->color_index);
      npPostMsgf(kNPmsgStatus, data, "color index:%5d RGB: %3d %3d %3d", n->color_index,
                 n->color.r, n->color.g, n->color.b);
      break;
    }

    case kNPcmdAlphaUp:
    case kNPcmdAlphaDown: {
      // Worked out in int because an unsigned char would wrap: 250 + 10 gives 260 and is cut to
      // 255, and 5 - 10 gives -5 and becomes 0.
      int alpha = n->color.a + (code == kNPcmdAlphaUp ? 10 : -10);
      if (alpha > 255) alpha = 255;
      if (alpha < 0) alpha = 0;
      n->color.a = (unsigned char)alpha;
      npPostMsgf(kNPmsgStatus, data, "alpha: %d", alpha);
      break;
    }

    case kNPcmdTextureNext:
    case kNPcmdTexturePrev: {
      int count = data->io.gl.textures.textureCount;
      if (count < 0) count = 0;
      // Shift turns the next command into a step back; the previous command steps back either way.
      int step = (code == kNPcmdTextureNext && !shift) ? 1 : -1;
      int id = addClamped(n->texture_id, step);
      if (id < 0) id = count;
      // With 3 textures, next from 3 gives 4 and wraps to 0, and previous from 0 gives -1 and
      // wraps to 3. An id of 9 from a file steps back to 8 and is cut to 3.
      if (id > count) id = step > 0 ? 0 : count;  // ids cycle 0 to textureCount
      n->texture_id = id;
      npPostMsgf(kNPmsgStatus, data, "textureID: %d", id);
      break;
    }

    case kNPcmdFreeze:
      // The flag must flip before the channel call, which reads it to decide whether the node
      // rejoins the lists.
      n->freeze = n->freeze ? 0 : 1;
      if (n->ch_input_id != 0) npCtrlNodeChannel(kNPcmdFreeze, n, data);
      npPostStatus(n->freeze ? "freeze" : "unfreeze", data);
      break;

    case kNPcmdHide:
      n->hide = n->hide ? 0 : 1;
      npPostStatus(n->hide ? "Hide" : "Un-Hide", data);
      break;

    case kNPcmdClearLimits:
      n->trigger_hi = {0, 0, 0};
      n->trigger_lo = {0, 0, 0};
      npPostStatus("Clear Limits", data);
      break;

    case kNPcmdPointSize:
      n->point_size += 1.0f;
      // Sizes run up to 5 and then restart at 0. The negated comparison is also true for NaN,
      // which therefore resets to 0.
      if (!(n->point_size <= 5.0f) || n->point_size < 0.0f) n->point_size = 0.0f;
      break;

    case kNPcmdLineWidth:
      n->line_width += 1.0f;
      if (!(n->line_width <= 5.0f) || n->line_width < 0.0f) n->line_width = 0.0f;
      break;

    case kNPcmdSegments: {
      int* axes[3] = {&n->segments.x, &n->segments.y, &n->segments.z};
      for (int i = 0; i < 3; i++) {
        if (!data->io.axisLock[i]) continue;
        *axes[i] = addClamped(*axes[i], shift ? -1 : 1);
        // Segments stop at 0 instead of wrapping, and there is no upper limit besides that of int.
        if (*axes[i] < 0) *axes[i] = 0;
      }
      npPostMsgf(kNPmsgStatus, data, "segments x: %d   y: %d   z: %d", n->segments.x,
                 n->segments.y, n->segments.z);
      break;
    }

    case kNPcmdShader:
      n->shader = addClamped(n->shader, shift ? -1 : 1);
      // Shaders cycle 0 to 6 in both directions: 6 + 1 goes to 0, and 0 - 1 goes to 6.
      if (n->shader >= 7) n->shader = 0;
      if (n->shader < 0) n->shader = 6;
      break;

    case kNPcmdGeometryNext:
      // Stepping below the cube with shift wraps to the last display list, unlike the previous
      // command.
      stepGeometry(n, shift ? -1 : 1, kNPgeoCount - 1);
      npSetTagOffset(n);
      npPostMsgf(kNPmsgStatus, data, "geometry: %d", n->geometry);
      break;

    case kNPcmdGeometryPrev:
      stepGeometry(n, -1, kNPgeoPin);  // below the cube comes the pin, not the cylinder
      npSetTagOffset(n);
      npPostMsgf(kNPmsgStatus, data, "geometry: %d", n->geometry);
      break;

    case kNPcmdTopoNext:
      // Alt is tested before shift, so alt steps the facet, 1 to 6, even when both are held.
      if (alt) {
        n->facet = addClamped(n->facet, 1);
        if (n->facet > 6 || n->facet < 1) n->facet = 1;
        npPostMsgf(kNPmsgStatus, data, "facet: %d", n->facet);
        break;
      }
      if (!shift) {
        // the commands cycle 1 to 12; 0 and 13 to 17 only come from files
        n->topo = addClamped(n->topo, 1);
        if (n->topo >= 13 || n->topo < 1) n->topo = 1;
        npCtrlNodeTopo(n, data);
        break;
      }
      // With shift held, next shares the code of the previous command.
      [[fallthrough]];
    case kNPcmdTopoPrev:
      n->topo = addClamped(n->topo, -1);
      // From 1 the step gives 0 and wraps to 12. A topology from a file, such as 15, becomes 14
      // and is also set to 12.
      if (n->topo < 1 || n->topo > 12) n->topo = 12;
      npCtrlNodeTopo(n, data);
      break;

    case kNPcmdSetLow:
      setLimit(n, false, data);
      break;
    case kNPcmdSetLowOff:
      n->trigger_lo = {0, 0, 0};
      npPostStatus("Set Lower Limit OFF", data);
      break;
    case kNPcmdSetHigh:
      setLimit(n, true, data);
      break;
    case kNPcmdSetHighOff:
      n->trigger_hi = {0, 0, 0};
      npPostStatus("Set Upper Limit OFF", data);
      break;

    case kNPcmdRatio:
      n->ratio += shift ? -0.01f : 0.01f;
      // The ratio stays within 0.01 and 1.0 and stops at either end without wrapping. NaN passes
      // this test unchanged and is caught by the next one.
      if (n->ratio > 1.0f) n->ratio = 1.0f;
      if (!(n->ratio >= 0.01f)) n->ratio = 0.01f;  // NaN from a file too
      npPostMsgf(kNPmsgStatus, data, "ratio: %f", n->ratio);
      break;

    default:
      break;
  }
}
