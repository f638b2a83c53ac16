#include "render/hud.h"

#include <cstdio>

#include "core/npdata.h"

NPnode* npInitHUD(NPdata* data) {
  NPnode* root = npNodeNew(kNodeHUD, nullptr, data);
  if (!root) return nullptr;
  root->hudType = 0;
  NPnode* item = nullptr;
  for (int i = 0; i < kNPhudItemCount; i++) {
    item = npNodeNew(kNodeHUD, root, data);
    if (!item) return nullptr;
    item->hudType = i;
    if (i == kNPhudMode) {
      data->io.mouse.pick_mode = kNPmodePin;
      if (item->textTag) npLayoutTag(item->textTag);
    } else if (i == kNPhudTool) {
      data->io.mouse.tool = kNPtoolCombo;
      if (item->textTag) {
        snprintf(item->textTag->title, sizeof item->textTag->title, "%s", "Tool : Combo   ");
        npLayoutTag(item->textTag);
      }
    }
  }
  return item;
}
