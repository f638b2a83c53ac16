// npCtrlCommand: routes every numbered command to its handler, and walks node commands over the
// selected pins. Also the hand-over that lets other threads issue commands safely.
#include "ctrl/command.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "ctrl/cmd_app.h"
#include "ctrl/cmd_node.h"
#include "ctrl/cmd_select.h"
#include "ctrl/cmd_view.h"
#include "ctrl/demo.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/select.h"
#include "render/glut.h"

int npCtrlCommandFamily(int code) {
  if (code <= 0) return kNPcmdFamilyNone;
  // 17 is unused, like 18 and 19: it must not fall through to the node walk
  if (code <= kNPcmdAppLast) return code == kNPcmdConsole ? kNPcmdFamilyView : kNPcmdFamilyApp;

  switch (code) {
    case kNPcmdHudLevel:
    case kNPcmdSpareToggle:
    case kNPcmdBackground:
    case kNPcmdPause:
    case kNPcmdNormalize:
    case kNPcmdShadeModel:
    case kNPcmdAlphaMode:
    case kNPcmdFullscreen:
    case kNPcmdSubsample:
      return kNPcmdFamilyView;
    case kNPcmdPin:
    case kNPcmdAxes:
    case kNPcmdToolNext:
    case kNPcmdToolPrev:
      return kNPcmdFamilySelect;
    default:
      break;
  }
  if (code >= kNPcmdNew && code <= kNPcmdGrid) return kNPcmdFamilySelect;
  if (code >= kNPcmdSelect && code <= kNPcmdSelectNone) return kNPcmdFamilySelect;
  if (code >= kNPcmdFlagA && code <= kNPcmdFlagsOff) return kNPcmdFamilySelect;
  if (code >= kNPcmdDemoFigure && code <= kNPcmdDemo8) return kNPcmdFamilyDemo;
  return kNPcmdFamilyNode;
}

// ---- hand-over from other threads ----

namespace {

std::mutex gCmdQueueMutex;
int gCmdQueue[kNPcmdQueueMax];
int gCmdQueueCount = 0;

// The main thread is the GL thread, claimed by start-up before any other thread runs (the OSC
// listener starts before commands are enabled, and before the first frame).
bool offMainThread(void) { return npOffGLThread(); }

}  // namespace

void npCtrlCommandPost(int code, NPdata* data) {
  // other threads post before the main thread has enabled commands (OSC during start-up)
  if (!__atomic_load_n(&gCtrlInitialized, __ATOMIC_ACQUIRE)) {
    npPrintf("err 6238 -  npCtrlCommand called before initialized\n");
    return;
  }
  if (code <= 0) return;
  bool full = false;
  {
    std::lock_guard<std::mutex> hold(gCmdQueueMutex);
    if (gCmdQueueCount >= kNPcmdQueueMax)
      full = true;
    else
      gCmdQueue[gCmdQueueCount++] = code;
  }
  if (full) npPostMsgf(kNPmsgErr, data, "err 6239 - command queue full, command %d dropped", code);
}

int npCtrlCommandPending(void) {
  std::lock_guard<std::mutex> hold(gCmdQueueMutex);
  return gCmdQueueCount;
}

int npCtrlCommandDrain(NPdata* data) {
  if (!data) data = gData;
  npOnGLThread();  // the frames run here: names this thread the main one if start-up has not
  int codes[kNPcmdQueueMax];
  int count;
  {
    std::lock_guard<std::mutex> hold(gCmdQueueMutex);
    count = gCmdQueueCount;
    for (int i = 0; i < count; i++) codes[i] = gCmdQueue[i];
    gCmdQueueCount = 0;
  }
  if (!data) return 0;
  // commands posted while these run wait for the next frame
  for (int i = 0; i < count; i++) npCtrlCommand(codes[i], data);
  return count;
}

// ---- dispatch ----

void npCtrlCommand(int code, NPdata* data) {
  if (code <= 0) return;
  if (!gCtrlInitialized) {
    npPrintf("err 6238 -  npCtrlCommand called before initialized\n");
    return;
  }
  if (!data) data = gData;
  if (!data) return;
  // the scene belongs to the main thread; a command from elsewhere waits for the next frame
  if (offMainThread()) {
    npCtrlCommandPost(code, data);
    return;
  }

  switch (npCtrlCommandFamily(code)) {
    case kNPcmdFamilyApp:
      npCtrlAppCommand(code, data);
      return;
    case kNPcmdFamilyView:
      npCtrlViewCommand(code, data);
      return;
    case kNPcmdFamilySelect:
      npCtrlSelectCommand(code, data);
      return;
    case kNPcmdFamilyDemo:
      npCtrlDemo(code, data);
      return;
    default:
      break;
  }

  NPmap* map = &data->map;
  NPnode* remembered = map->currentNode;
  bool walk = (remembered && remembered->selected && map->currentRootIndex >= 4) ||
              data->io.mouse.tool == kNPtoolSelect;
  if (!walk) {
    npCtrlApplyToCurrent(code, data);
    return;
  }
  for (int index = 4; index < map->nodeRootCount; index++)
    npCtrlApplyToBranch(code, map->roots[index], data);
  data->io.cmdMsgCount = 0;  // so that the selection's messages show
  npSelectNode(remembered, data);
}

void npCtrlApplyToCurrent(int code, NPdata* data) {
  if (code == kNPcmdTagMode || code == kNPcmdChannelPrev || code == kNPcmdChannelNext ||
      code == kNPcmdColorNext || code == kNPcmdColorPrev || code == kNPcmdAlphaUp ||
      code == kNPcmdAlphaDown || (code >= kNPcmdTextureNext && code <= kNPcmdSetHighOff) ||
      code == kNPcmdRatio) {
    npCtrlNodeProperty(code, data);
  } else if (code >= kNPcmdSelect && code <= kNPcmdSelectToggle) {
    npCtrlSelectCommand(code, data);
  } else if (code >= kNPcmdMoveXPos && code <= kNPcmdScaleStop) {
    npCtrlNodeRate(code, data);
  }
}

namespace {

// What the walk does at one node, after everything below it has been handled.
void applyToNode(int code, NPnode* node, NPdata* data) {
  data->io.cmdMsgCount++;
  int tool = data->io.mouse.tool;
  if (tool == kNPtoolTag) {
    if (code == kNPcmdDeselect) {
      node->tag_mode = 0;
    } else {
      node->tag_mode = node->tag_mode == 1 ? 2 : 1;  // runs 1, 2, 1, 2
    }
    return;
  }
  if (tool == kNPtoolHide) {
    node->hide = (code == kNPcmdDeselect && node->branch_level > 1) ? 1 : 0;
    return;
  }
  if (node->selected || code == kNPcmdSelect || code == kNPcmdDeselect) {
    data->map.currentNode = node;
    npCtrlApplyToCurrent(code, data);
  }
}

// The child of node that the walk goes down into, or NULL to skip the slot.
NPnode* walkChild(NPnode* node, int slot) {
  if (!node->children || slot >= node->childCapacity) return nullptr;
  NPnode* child = node->children[slot];
  if (!child) return nullptr;
  // a link that points at this node is listed here too; it is walked from where it starts
  if (child->type == kNodeLink && child->children && child->childCapacity > 0 &&
      child->children[0] == node)
    return nullptr;
  return child;
}

}  // namespace

void npCtrlApplyToBranch(int code, NPnode* node, NPdata* data) {
  if (!node || !data) return;
  // an explicit stack: a deep tree from a file cannot exhaust the call stack
  struct Frame {
    NPnode* node;
    int next;  // next child slot to visit
  };
  std::vector<Frame> stack;
  bool looped = false;
  stack.push_back({node, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    NPnode* current = top.node;
    if (current->type != kNodeLink && top.next < current->childCount) {
      int slot = top.next++;
      NPnode* child = walkChild(current, slot);
      if (!child) continue;
      // no tree is deeper than it has nodes: deeper means the child lists loop
      if (stack.size() > (size_t)data->map.nodeTotal + 1) {
        if (!looped)
          npPostMsg("err 6240 - branch walk stopped at a loop in the tree", kNPmsgErr, data);
        looped = true;
        continue;
      }
      stack.push_back({child, 0});
      continue;
    }
    stack.pop_back();  // invalidates top
    applyToNode(code, current, data);
  }
}
