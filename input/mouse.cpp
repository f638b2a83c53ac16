// Mouse: buttons and click timing, drag modes, the Create tool's click, the Select tool's region,
// the wheel, motion averaging and the camera target.
#include "input/mouse.h"

#include <cmath>
#include <mutex>

#include "ctrl/command.h"
#include "core/camera_motion.h"
#include "core/lock.h"
#include "core/motion.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/select.h"
#include "render/glut.h"
#include "input/pick.h"
#include "platform/os.h"

namespace {

// Kept beside NPmouse: press times, the drag sum and the rings of the last frames' motion.
double gPressTimeL = 0.0;
double gPressTimeR = 0.0;
float gDragSum = 0.0f;
float gRingX[kNPmouseAvgFrames];
float gRingY[kNPmouseAvgFrames];
int gRingIndex = 0;

NPnode* toolRegion(NPdata* data) {
  NPtool* tool = data->ctrl.toolRecord[0];
  return tool ? tool->regionNode : nullptr;
}

}  // namespace

void npInitMouse(NPdata* data) {
  npClaimGLThread();
  NPmouse* m = &data->io.mouse;
  m->cursorUpdate = 0;
  m->cam_mode = kNPmouseModeNull;
  m->pick_mode = kNPmodePin;
  m->tool = kNPtoolCombo;
  m->buttonL = 0;
  m->buttonR = 0;
  m->singleClick = 0;
  m->previous = {0, 0};
  m->flySpeed = 0.0f;
  m->deltaAvg = {0.0f, 0.0f};
  m->deltaAccum = {0.0f, 0.0f};
  m->targetEye = {0.0f, 0.0f, 0.0f};
  m->target = {0.0f, 0.0f, 0.0f};
  m->targetSet = 0;
  m->createNodeRequest = 0;
  m->linkNodeA = nullptr;

  gPressTimeL = gPressTimeR = 0.0;
  gDragSum = 0.0f;
  for (int i = 0; i < kNPmouseAvgFrames; i++) gRingX[i] = gRingY[i] = 0.0f;
  gRingIndex = 0;
}

void npUpdateMouse(NPdata* data) {
  NPmouse* m = &data->io.mouse;
  if (gRingIndex < 0 || gRingIndex >= kNPmouseAvgFrames) gRingIndex = 0;
  gRingX[gRingIndex] = m->deltaAccum.x;
  gRingY[gRingIndex] = m->deltaAccum.y;
  float sx = 0.0f, sy = 0.0f;
  for (int i = 0; i < kNPmouseAvgFrames; i++) {
    sx += gRingX[i];
    sy += gRingY[i];
  }
  m->deltaAvg.x = sx / kNPmouseAvgFrames;
  m->deltaAvg.y = sy / kNPmouseAvgFrames;
  m->deltaAccum.y = 0.0f;
  // flying turns by the whole sideways offset of the drag
  if (m->cam_mode != kNPmouseModeCamFly) m->deltaAccum.x = 0.0f;
  gRingIndex = (gRingIndex + 1) % kNPmouseAvgFrames;
}

// ---- motion ----

namespace {

// The region's bounds from its origin (translate) and size (translate_vec).
void setRegionBounds(NPnode* region) {
  const NPfloatXYZ& o = region->translate;
  const NPfloatXYZ& s = region->translate_vec;
  if (s.x > 0.0f) {
    region->set_hi.x = o.x + s.x;
    region->set_lo.x = o.x;
  } else {
    region->set_hi.x = o.x;
    region->set_lo.x = o.x + s.x;
  }
  if (s.y > 0.0f) {
    region->set_hi.y = o.y + s.y;
    region->set_lo.y = o.y;
  } else {
    region->set_hi.y = o.y;
    region->set_lo.y = o.y + s.y;
  }
}

int truncInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return (int)v;
}

void mouseMotion(int x, int y, NPdata* data) {
  NPmouse* m = &data->io.mouse;
  // in doubles: a pointer from outside may lie anywhere in the int range
  float dx = (float)((double)x - m->previous.x);
  float dy = (float)((double)y - m->previous.y);
  m->previous = {x, y};
  m->deltaAccum.x += dx;
  m->deltaAccum.y += dy;

  gDragSum += m->deltaAccum.x * m->deltaAccum.x + m->deltaAccum.y * m->deltaAccum.y;
  if (!(gDragSum <= (float)kNPmouseDragThreshold)) {
    m->singleClick = 0;
    m->createNodeRequest = 0;
    gDragSum = 0.0f;
  }

  NPnode* region = toolRegion(data);
  if (!region) return;
  if (m->tool == kNPtoolSelect) {
    float height = (float)data->io.gl.height;
    region->translate_vec.x = (float)((double)x - region->translate.x);
    region->translate_vec.y = (float)((double)height - y - region->translate.y);
    npPrintf("X: %4d  Y: %d\n", truncInt(region->translate_vec.x),
             truncInt(region->translate_vec.y));
  }
  setRegionBounds(region);
}

}  // namespace

// ---- the move hand-over ----

namespace {

struct PointerMove {
  int x, y;
};
std::mutex gMoveMutex;
PointerMove gMoves[kNPmouseMoveQueueMax];
int gMoveCount = 0;

}  // namespace

void npMousePostMotion(int x, int y) {
  std::lock_guard<std::mutex> hold(gMoveMutex);
  // a full queue keeps the newest position: the motion deltas sum to the same total
  if (gMoveCount >= kNPmouseMoveQueueMax)
    gMoves[kNPmouseMoveQueueMax - 1] = {x, y};
  else
    gMoves[gMoveCount++] = {x, y};
}

int npMousePendingMotion(void) {
  std::lock_guard<std::mutex> hold(gMoveMutex);
  return gMoveCount;
}

int npMouseDrainMotion(NPdata* data) {
  PointerMove moves[kNPmouseMoveQueueMax];
  int count;
  {
    std::lock_guard<std::mutex> hold(gMoveMutex);
    count = gMoveCount;
    for (int i = 0; i < count; i++) moves[i] = gMoves[i];
    gMoveCount = 0;
  }
  if (!data) data = gData;
  if (!data) return 0;
  for (int i = 0; i < count; i++) mouseMotion(moves[i].x, moves[i].y, data);
  return count;
}

// ---- buttons ----

namespace {

// Picks at the pointer (window coordinates, y down) as a press does.
void pickAt(int x, int y, NPdata* data) {
  NPgl* gl = &data->io.gl;
  npPick(x, gl->height - y, data);
  if (gl->pickID != 0) npSetCamTarget(data);
  // in Camera pick mode every drag is a camera drag
  if (data->io.mouse.pick_mode == kNPmodeCamera) gl->pickID = 0;
}

void postNewPin(NPnode* node, NPdata* data) {
  npPostMsgf(kNPmsgStatus, data, "New pin id: %6d level: %d", node->id, node->branch_level + 1);
  npPostMsg("Mouse IF", kNPmsgStatus, data);
}

// A quick left click of the Create tool: a new root pin, a child of the current root pin, or
// the new-node command deeper in a tree. A node that cannot be made ends it (npNodeNew says why).
void mouseCreate(NPdata* data) {
  NPmap* map = &data->map;
  NPnode* pin = map->currentPin;
  if (!pin || map->currentNode != pin) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) return;
    npNodeNew(root->type, root, data);
    npSetCamTarget(data);
    postNewPin(root, data);
  } else if (pin->branch_level == 0 && pin->type == kNodePin) {
    NPnode* child = npNodeNew(pin->type, pin, data);
    if (!child) return;
    npSetCamTarget(data);
    postNewPin(child, data);
  } else {
    // a deeper pin, or a link (whose child list holds its target): the command decides
    npCtrlCommand(kNPcmdNew, data);
  }
}

void mouseButton(int button, int state, int x, int y, NPdata* data) {
  NPmouse* m = &data->io.mouse;
  NPgl* gl = &data->io.gl;
  NPmap* map = &data->map;
  const bool press = state == kNPmouseDown;

  m->previous = {x, y};
  m->deltaAvg = {0.0f, 0.0f};
  m->flySpeed = 0.0f;

  double now = nposGetTime();
  if (button == kNPmouseButtonLeft || button == kNPmouseButtonRight) {
    const bool left = button == kNPmouseButtonLeft;
    unsigned char* held = left ? &m->buttonL : &m->buttonR;
    double* pressTime = left ? &gPressTimeL : &gPressTimeR;
    *held = press ? 1 : 0;
    if (press) {
      *pressTime = now;
      m->singleClick = 0;
    } else if (now - *pressTime < kNPmouseClickTime) {
      m->singleClick = 1;
    }
  }

  NPnode* region = toolRegion(data);
  if (m->tool == kNPtoolSelect) {
    if (m->singleClick) {
      // a click selects by picking
      if (region) region->hide = 1;
      if (!(m->buttonL && m->buttonR)) {
        // the click's own button chooses the tool's action; its release has let go of it
        unsigned char held = m->buttonR;
        if (!press && button == kNPmouseButtonRight) m->buttonR = 1;
        pickAt(x, y, data);
        m->buttonR = held;
      }
    } else if (press) {
      float originY = (float)(gl->height - y);
      if (region) {
        // a point at the press: nothing of an earlier rectangle is selected
        region->translate.x = (float)x;
        region->translate.y = originY;
        region->translate_vec.x = region->translate_vec.y = 0.0f;
        setRegionBounds(region);
      }
      npPrintf("%d  %d \n", x, y);
      bool inHud = x >= kNPhudColumnLeft && x <= kNPhudColumnRight && y >= kNPhudColumnTop &&
                   y <= kNPhudColumnBottom;
      if (region && !inHud) region->hide = 0;
      npPostMsgf(kNPmsgStatus, data, "Origin X: %4d  Y: %d", x, (int)originY);
      return;
    } else {
      int width = 0, height = 0;
      if (region) {
        region->translate_vec.x = (float)((double)x - region->translate.x);
        region->translate_vec.y = (float)((double)gl->height - y - region->translate.y);
        region->hide = 1;
        width = truncInt(region->translate_vec.x);
        height = truncInt(region->translate_vec.y);
      }
      npPostMsgf(kNPmsgStatus, data, "Region W: %4d  H: %d", width, height);
      if (region) setRegionBounds(region);
      return;
    }
  } else if (press && !(m->buttonL && m->buttonR)) {
    pickAt(x, y, data);
  }

  if (m->singleClick && m->createNodeRequest) {
    m->singleClick = 0;
    m->createNodeRequest = 0;
    if (!press) {
      if (button == kNPmouseButtonLeft)
        mouseCreate(data);
      else if (button == kNPmouseButtonRight)
        npCtrlCommand(kNPcmdDelete, data);
    }
  }

  // the drag mode from the buttons now held and what the last pick hit
  NPnode* cam = map->currentCam;
  const bool L = m->buttonL, R = m->buttonR;
  if (gl->pickID == 0) {
    if (L && !R) {
      m->cam_mode = kNPmouseModeCamExamXY;
    } else if (L && R) {
      m->cam_mode = kNPmouseModeCamExamXZ;
      npSetCamTarget(data);
    } else if (R) {
      if (m->cam_mode == kNPmouseModeNull || m->cam_mode == kNPmouseModeCamLook ||
          m->cam_mode == kNPmouseModeCamFly) {
        m->cam_mode = kNPmouseModeCamFly;
        if (cam) cam->proximity.x = 0.0f;
      }
    }
    if (press && cam && map->currentNode != cam) npSelectNode(cam, data);
  } else {
    if (L && !R)
      m->cam_mode = kNPmouseModeDragXY;
    else if (R)
      m->cam_mode = kNPmouseModeDragXZ;
  }

  if (!m->buttonL && !m->buttonR) {
    if (m->pick_mode != kNPmodeCamera && gl->pickID == 0) {
      if (m->cam_mode != kNPmouseModeCamLook && m->cam_mode != kNPmouseModeCamFly) {
        if (m->pick_mode == kNPmodeGrid)
          npCtrlCommand(kNPcmdGrid, data);
        else
          npSelectNode(map->currentPin, data);
      } else if (m->cam_mode == kNPmouseModeCamFly) {
        cam = map->currentCam;
        if (cam) cam->proximity.x = 0.0f;
      }
    }
    m->cam_mode = kNPmouseModeNull;
  }
}

}  // namespace

// ---- callbacks ----

void npGlutMouse(int button, int state, int x, int y) {
  NPdata* data = gData;
  if (!data) return;
  NPsceneGuard hold;
  // X11 wheel turns; a scroll never picks, creates or deletes
  if (button == kNPmouseButtonWheelUp || button == kNPmouseButtonWheelDown) {
    if (state == kNPmouseDown)
      npGlutMouseWheel(0, button == kNPmouseButtonWheelUp ? 1 : -1, x, y);
    return;
  }
  // sideways scroll and extra buttons have no action
  if (button < kNPmouseButtonLeft || button > kNPmouseButtonRight) return;
  mouseButton(button, state, x, y, data);
}

void npGlutMotion(int x, int y) {
  if (npOffGLThread()) {
    npMousePostMotion(x, y);
    return;
  }
  NPdata* data = gData;
  if (!data) return;
  NPsceneGuard hold;
  mouseMotion(x, y, data);
}

void npGlutPassiveMotion(int x, int y) {
  (void)x, (void)y;
  NPdata* data = gData;
  if (!data) return;
  data->io.mouse.cursorUpdate = 1;
}

void npGlutMouseWheel(int wheel, int direction, int x, int y) {
  (void)wheel, (void)x, (void)y;
  NPdata* data = gData;
  if (!data) return;
  NPsceneGuard hold;
  npCtrlCommand(direction < 0 ? kNPcmdToolNext : kNPcmdToolPrev, data);
}
