// HUD item actions.
#include "input/hud_action.h"

#include <cstdio>

#include "console/console.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/select.h"
#include "render/glut.h"
#include "input/pick.h"
#include "render/gl_types.h"
#include "render/hud.h"

namespace {

// Turns the HUD item picked into a state change and the message that shows it. The item's hudType
// selects the case, which flips the item's own child_index or an axis lock, or sets the pick mode
// or tool kept in the mouse state. State is changed before it is posted, so the text shows the new
// value. A null item or an unlisted type changes nothing.
void toggleAxis(int axis, NPdata* data) {
  unsigned char* lock = &data->io.axisLock[axis];
  *lock = *lock ? 0 : 1;
  npPostAxes(data);
}

void toolButton(int tool, NPdata* data) {
  npSetPinMode(data);
  data->io.mouse.tool = tool;
  npPostTool(nullptr, data);
}

}  // namespace

void npHUDItemAction(NPnode* item, NPdata* data) {
  if (!item) return;
  NPmouse* m = &data->io.mouse;
  NPmap* map = &data->map;
  const bool right = m->buttonR != 0;

  switch (item->hudType) {
    case kNPhudHeading:
      // Any value but 1 becomes 1, so an item at 0 goes to 1 and reports the heading.
      item->child_index = item->child_index == 1 ? 0 : 1;
      npPostStatus(item->child_index ? "Display Heading" : "Display Compass", data);
      break;
    case kNPhudTilt:
      item->child_index = item->child_index == 1 ? 0 : 1;
      npPostStatus(item->child_index ? "Display Ratio" : "Display Tilt", data);
      break;
    case kNPhudCoordX: toggleAxis(0, data); break;
    case kNPhudCoordY: toggleAxis(1, data); break;
    case kNPhudCoordZ: toggleAxis(2, data); break;
    case kNPhudMode: {
      int mode = m->pick_mode + 1;
      if (mode > kNPmodePin || mode < kNPmodeCamera) mode = kNPmodeCamera;
      m->pick_mode = mode;
      if (mode == kNPmodeCamera) {
        npSelectNode(map->currentCam, data);
        m->tool = kNPtoolMove;
      } else if (mode == kNPmodeGrid) {
        // no grid chosen yet: the main grid
        npSelectNode(map->currentGrid ? map->currentGrid : map->roots[2], data);
      } else {
        npSelectNode(map->currentPin, data);
      }
      npPostMode(item, data);
      npPostTool(nullptr, data);
      break;
    }
    case kNPhudTool: {
      if (m->pick_mode == kNPmodeCamera) break;
      // The right button steps back, any other forward, wrapping at both ends: forward from
      // kNPtoolSetLow gives kNPtoolSelect.
      int tool = m->tool + (right ? -1 : 1);
      if (tool > kNPtoolSetLow) tool = kNPtoolSelect;
      if (tool < kNPtoolSelect) tool = kNPtoolSetLow;
      m->tool = tool;
      npPostTool(item, data);
      break;
    }
    case kNPhudSave: {
      npPostStatus("Save Selected Items", data);
      // The node table writer narrows to selected trees on alt and to selected nodes on
      // saveSelect, so both are set. The earlier alt is put back because the key may really be
      // down.
      unsigned char alt = data->io.key.alt;
      data->io.key.alt = 1;
      data->io.file.saveSelect = 1;
      npCtrlCommand(kNPcmdSaveScene, data);
      data->io.key.alt = alt;
      // the save has ended (it runs on this thread); a save that failed early keeps no flag
      data->io.file.saveSelect = 0;
      break;
    }
    case kNPhudSelect: toolButton(kNPtoolSelect, data); break;
    case kNPhudCreate:
    case kNPhudLink:
    case kNPhudCombo:
    case kNPhudMove:
    case kNPhudRotate:
    case kNPhudSize:
    case kNPhudTopo:
    case kNPhudGeometry:
    case kNPhudColor:
    case kNPhudTexture:
    case kNPhudHide:
      // Holds only while these hud types stay exactly 12 above their tools; renumbering either
      // enum would pick another tool.
      toolButton(item->hudType - 12, data);
      break;
    case kNPhudTag:
      toolButton(kNPtoolTag, data);
      npTagEditStart(data);
      break;
    default:
      break;
  }
}
