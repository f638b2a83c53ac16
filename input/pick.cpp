// Picking by colour id, and the tools applied to a picked node.
#include "input/pick.h"

#include <GL/glew.h>

#include <vector>

#include "console/console.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/select.h"
#include "input/hud_action.h"
#include "render/draw.h"

namespace {

// Resets the two values npTagEditStart sets, mode and active, together. Text still in the console
// is not executed here.
void closeConsole(NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  npConsoleSetMode(console, kNPconsoleModeOff);
  console->active = 0;
}

// Draws the pick frame and reads the id under x, y (y up); 0 outside the window.
int pickRender(int x, int y, NPdata* data) {
  NPgl* gl = &data->io.gl;
  // The flag is raised just for this draw and lowered before the bounds test, so the early return
  // for a point outside the window cannot leave it set.
  gl->pickPass = 1;
  npGLDrawScene(data);
  gl->pickPass = 0;
  if (x < 0 || y < 0 || x >= gl->width || y >= gl->height) return 0;
  // Zeros decode to id 0, so a read that fails counts as a pick of nothing.
  unsigned char pixel[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);  // where the pass drew
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return npPickPixelID(pixel[0], pixel[1], pixel[2]);
}

void postLinkA(NPnode* node, NPdata* data) {
  if (node->record_id)
    npPostMsgf(kNPmsgStatus, data, "Link node A selected id: %d record: %d - now pick B",
               node->id, node->record_id);
  else
    npPostMsgf(kNPmsgStatus, data, "Link node A selected id: %d - now pick B", node->id);
}

// Works over two picks that share linkNodeA: the first stores end A, the second links A to the
// node given and clears A. A pick refused with a message leaves A as it was.
void linkTool(NPnode* node, NPdata* data) {
  NPmouse* m = &data->io.mouse;
  if (node->type == kNodeLink) {
    npPostStatus("Graph (edge) link ends must be nodes", data);
    return;
  }
  if (!m->linkNodeA) {
    m->linkNodeA = node;
    postLinkA(node, data);
    return;
  }
  if (m->linkNodeA == node) {
    // a link from a node to itself cannot be saved; A stays chosen
    npPostStatus("Link ends must be two different nodes - now pick B", data);
    return;
  }
  NPnode* link = npNodeNewLink(m->linkNodeA, node, data);
  if (link) {
    // The target sits in the slot child_index names; the list and both bounds are tested before it
    // is read. An end that cannot be found is posted as id 0.
    NPnode* to = nullptr;
    if (link->children && link->child_index >= 0 && link->child_index < link->childCapacity)
      to = link->children[link->child_index];
    npPostMsgf(kNPmsgStatus, data, "New Link id: %d from id: %d to id: %d", link->id,
               link->parent ? link->parent->id : 0, to ? to->id : 0);
  }
  // Cleared even when no link was made, so the next pick starts a new pair.
  m->linkNodeA = nullptr;
}

void tagTool(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  // npTagEditStart copies currentNode into previousNode, which lets the comparison below count the
  // pick that opened the editor.
  if (data->io.gl.overlay.console.mode != kNPconsoleModeTagEdit) npTagEditStart(data);
  if (map->currentNode == map->previousNode) node->tag_mode++;
  if (node->tag_mode <= 0 || node->tag_mode >= 3) node->tag_mode = 1;  // runs 1, 2, 1, 2
}

}  // namespace

// The bytes are the base-256 digits of the id, red highest: 1, 2, 3 gives 65536 + 512 + 3 = 66051.
// Ids from kNPnodeMax up become 0, so npPick can index nodeID with the result.
int npPickPixelID(unsigned char r, unsigned char g, unsigned char b) {
  int id = r * 65536 + g * 256 + b;
  return id >= kNPnodeMax ? 0 : id;
}

void npPick(int x, int y, NPdata* data) {
  NPmouse* m = &data->io.mouse;
  NPgl* gl = &data->io.gl;
  NPmap* map = &data->map;
  NPconsole* console = &gl->overlay.console;

  // a right press with a Link end waiting cancels it and picks nothing
  if (m->buttonR && m->tool == kNPtoolLink && m->linkNodeA) {
    m->linkNodeA = nullptr;
    npPostStatus("Cancelled, select a new Link A", data);
    return;
  }

  int id = pickRender(x, y, data);
  // Stored even when it is 0, so an empty pick replaces the id of the pick before it.
  gl->pickID = id;
  if (id == 0) {
    if (m->tool == kNPtoolCreate && !m->buttonR && m->pick_mode != kNPmodeCamera)
      m->createNodeRequest = 1;
    return;
  }
  NPnode* node = map->nodeID ? map->nodeID[id] : nullptr;
  if (!node) {
    gl->pickID = 0;
    return;
  }

  // the title being edited is kept before another node becomes current
  if (console->mode == kNPconsoleModeTagEdit) npConsoleExecute(console, data);

  // A HUD item is not made current here, so the node chosen before stays the one its action finds.
  if (node->type != kNodeHUD) {
    // Read before npSelectNode, which can change currentNode.
    bool wasCurrent = map->currentNode == node;
    npSelectNode(node, data);
    if (!wasCurrent && console->mode != kNPconsoleModeTagEdit) npPostNodeInfo(node, data);
  }
  // The tool comes after the selection because npCtrlCommand is given no node and tagTool compares
  // currentNode.
  npPickTool(node, data);
  npConsolePrompt(console, data);
}

void npPickTool(NPnode* node, NPdata* data) {
  if (!node) return;
  NPmouse* m = &data->io.mouse;
  // Tested before the camera mode, so HUD items answer in that mode too.
  if (node->type == kNodeHUD) {
    if (m->tool == kNPtoolTag) closeConsole(data);
    npHUDItemAction(node, data);
    return;
  }
  if (m->pick_mode == kNPmodeCamera) return;

  const bool right = m->buttonR != 0;
  switch (m->tool) {
    case kNPtoolSelect:
    case kNPtoolCombo:
    case kNPtoolMove:
    case kNPtoolRotate:
    case kNPtoolSize:
      if (right) {
        node->selected = 1 - (node->selected ? 1 : 0);
      } else {
        // A left pick on an unselected node replaces the selection; on a node already selected it
        // keeps the whole group.
        if (!node->selected) npCtrlCommand(kNPcmdSelectNone, data);
        node->selected = 1;
      }
      break;
    case kNPtoolCreate:
      if (!node->selected) npCtrlCommand(kNPcmdSelectNone, data);
      m->createNodeRequest = 1;
      break;
    case kNPtoolLink:
      linkTool(node, data);
      break;
    case kNPtoolTopo:
      npCtrlCommand(right ? kNPcmdTopoPrev : kNPcmdTopoNext, data);
      break;
    case kNPtoolGeometry:
      npCtrlCommand(right ? kNPcmdGeometryPrev : kNPcmdGeometryNext, data);
      break;
    case kNPtoolColor:
      npCtrlCommand(right ? kNPcmdColorPrev : kNPcmdColorNext, data);
      break;
    case kNPtoolTexture:
      npCtrlCommand(right ? kNPcmdTexturePrev : kNPcmdTextureNext, data);
      break;
    case kNPtoolHide:
      if (right) {
        npSetBranchHide(1, node, data);
        npPostStatus("Hide Branches", data);
      } else {
        node->hide = 0;
        for (int i = 0; node->children && i < node->childCount && i < node->childCapacity; i++) {
          NPnode* child = node->children[i];
          if (!child) continue;
          npSetBranchHide(0, child, data);
          child->hide = 0;
        }
        node->hide = 0;
        npPostStatus("Show Branches", data);
      }
      break;
    case kNPtoolTag:
      if (right) {
        node->tag_mode = 0;
        closeConsole(data);
      } else {
        tagTool(node, data);
      }
      break;
    case kNPtoolAlpha:
      // Left goes down and right goes up here, the reverse of the Next and Prev pairs.
      npCtrlCommand(right ? kNPcmdAlphaUp : kNPcmdAlphaDown, data);
      break;
    case kNPtoolChannel:
      npCtrlCommand(right ? kNPcmdChannelPrev : kNPcmdChannelNext, data);
      break;
    case kNPtoolFreeze:
      npCtrlCommand(kNPcmdFreeze, data);
      break;
    case kNPtoolSetHigh:
      npCtrlCommand(right ? kNPcmdSetHighOff : kNPcmdSetHigh, data);
      break;
    case kNPtoolSetLow:
      npCtrlCommand(right ? kNPcmdSetLowOff : kNPcmdSetLow, data);
      break;
    default:
      break;  // None and unknown tools
  }
}

// Walks depth first and sets a node after its children. Take A with one visible child B: the first
// hide sets B to 1 but leaves A at 0, because B was still visible; the second finds B hidden and
// sets A to 1 as well.
void npSetBranchHide(int hide, NPnode* node, NPdata* data) {
  if (!node) return;
  hide = hide ? 1 : 0;
  // the walk keeps its own stack: trees from files can be deeper than the call stack allows
  struct Frame {
    NPnode* node;
    int next;          // next child slot
    bool anyVisible;   // a child had hide 0 before the walk reached it
  };
  std::vector<Frame> stack;
  size_t depthMax = (size_t)(data ? data->map.nodeTotal : 0) + 2;
  if (hide == 0) node->hide = 0;
  stack.push_back({node, 0, false});
  while (!stack.empty()) {
    Frame& top = stack.back();
    NPnode* current = top.node;
    // a link lists its target in its first slot: the walk never goes from a link to its end
    if (current->type != kNodeLink && current->children && top.next < current->childCount &&
        top.next < current->childCapacity) {
      // The slot number moves on before the null test, so an empty slot cannot hold the loop in
      // place.
      NPnode* child = current->children[top.next++];
      if (!child) continue;
      // Must be read before the child's own byte is written, or the start node would count
      // children this walk has just hidden as hidden before.
      if (child->hide == 0) top.anyVisible = true;
      if (stack.size() >= depthMax) {  // deeper than the tree has nodes: the lists loop
        child->hide = (unsigned char)hide;
        continue;
      }
      if (hide == 0) child->hide = 0;
      // push_back can move the frames, so top must not be used after it; the loop fetches it
      // again.
      stack.push_back({child, 0, false});
      continue;
    }
    bool anyVisible = top.anyVisible;
    stack.pop_back();  // invalidates top
    // This result stands for the start node alone; the next line overwrites it for the nodes
    // below.
    current->hide = (hide == 1 && !anyVisible) ? 1 : 0;
    if (!stack.empty()) current->hide = (unsigned char)hide;  // as its parent's loop sets it
  }
}

void npSetPinMode(NPdata* data) {
  NPmouse* m = &data->io.mouse;
  if (m->pick_mode == kNPmodePin) return;
  m->pick_mode = kNPmodePin;
  npSelectNode(data->map.currentPin, data);
}

void npTagEditStart(NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  data->map.previousNode = data->map.currentNode;
  npConsoleSetMode(console, kNPconsoleModeTagEdit);
  console->active = 1;
  npConsoleCmd(data);
  npConsoleLayout(console, data);
}
