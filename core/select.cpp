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
  if (root->parent) return 0;

  int count = map->nodeRootCount;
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
      map->currentHUD = node;
      break;
    default:
      npPostMsg("Err 6842 - node type unknown", kNPmsgErr, data);
      break;
  }
}
