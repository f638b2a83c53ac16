// npSelectNode: the one way to make a node current.
#include "core/select.h"
#include "core/msg.h"
#include "core/npdata.h"

int npRootIndex(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  if (!node || !map->roots) return 0;
  // Parent links end at a root; the count keeps a damaged tree from holding us here.
  NPnode* root = node;
  for (int steps = 0; root->parent && steps <= map->nodeTotal; steps++) root = root->parent;
  // Still having a parent here means the walk ran out of steps, as in a parent loop. The 0
  // returned is also the world root's index, so callers cannot tell the two apart.
  if (root->parent) return 0;

  int count = map->nodeRootCount;
  // The roots used last are tried before the full scan. Both indices may be stale, so each is
  // range-checked and compared with the root found.
  int guess[2] = {map->currentRootIndex, map->pinRootIndex};
  for (int g : guess)
    if (g >= 0 && g < count && map->roots[g] == root) return g;
  for (int i = 0; i < count; i++)
    if (map->roots[i] == root) return i;
  return 0;
}

void npSelectNode(NPnode* node, NPdata* data) {
  NPmap* map = &data->map;
  if (!node) {
    node = map->currentCam;
    if (!node) {
      npPostMsg("Err 6841 - currentCam is NULL", kNPmsgErr, data);
      return;
    }
  }
  // Set before the type is looked at, so a HUD item or an unknown type also overwrites
  // previousNode, although currentNode then stays as it was.
  map->previousNode = map->currentNode;
  int rootIndex = npRootIndex(node, data);

  switch (node->type) {
    case kNodeCamera:
      map->currentRootIndex = rootIndex;
      map->currentCam = node;
      map->currentNode = node;
      break;
    case kNodePin:
    case kNodeLink:
      // pinRootIndex keeps the last pin tree when a later camera or grid selection moves
      // currentRootIndex elsewhere.
      map->pinRootIndex = rootIndex;
      map->currentRootIndex = rootIndex;
      map->currentPin = node;
      map->currentNode = node;
      break;
    case kNodeGrid:
      map->currentRootIndex = rootIndex;
      map->currentGrid = node;
      map->currentNode = node;
      break;
    case kNodeHUD:
      // currentNode and currentRootIndex stay put, so the scene selection survives a click on a
      // HUD item.
      map->currentHUD = node;
      break;
    default:
      npPostMsg("Err 6842 - node type unknown", kNPmsgErr, data);
      break;
  }
}

void npPostNodeInfo(NPnode* node, NPdata* data) {
  if (!node) return;
  const char* role;
  // A link is an edge whatever its level or children; for the others, level 0 separates root and
  // solo from branch and leaf.
  if (node->type == kNodeLink)
    role = "edge   ";
  else if (node->branch_level > 0)
    role = node->childCount > 0 ? "branch " : "leaf   ";
  else
    role = node->childCount > 0 ? "root   " : "solo   ";

  char kind[32];
  switch (node->type) {
    case kNodeCamera: snprintf(kind, sizeof kind, "%s cam ", role); break;
    case kNodeGrid: snprintf(kind, sizeof kind, "%s grid", role); break;
    case kNodePin: snprintf(kind, sizeof kind, "%s pin ", role); break;
    case kNodeLink: snprintf(kind, sizeof kind, "%s link", role); break;
    default: kind[0] = '\0'; break;
  }

  if (node->record_id != 0) {
    const char* title = "";
    if (node->textTag) {
      // linkStart skips the anchor markup of a link title, so the line shows the text and what
      // follows it. A value outside the title buffer falls back to the whole title.
      int start = node->textTag->linkStart;
      if (start < 0 || start > kNPtagTitleMax) start = 0;
      title = node->textTag->title + start;
    }
    npPostMsgf(kNPmsgStatus, data, "%s level: %-3d id: %-6d rec: %-6d tag: %s", kind,
               node->branch_level + 1, node->id, node->record_id, title);
  } else {
    npPostMsgf(kNPmsgStatus, data, "%s level: %-3d id: %-6d", kind, node->branch_level + 1,
               node->id);
  }
}
