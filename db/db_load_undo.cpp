// Taking back a database load that did not end: the nodes it made are removed and the nodes it
// wrote into that existed before (the roots and cameras a row finds) get their values back.
#include <vector>

#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "db/db_load.h"

namespace {

struct Kept {
  NPnode* node;
  NPnode before;  // its values as they were
};

// Loads run one at a time, on the main thread.
struct Undo {
  bool active = false;
  int lastId = 0;  // nodes with higher ids were made by the load
  NPnode* current = nullptr;
  NPnode* previous = nullptr;
  std::vector<Kept> kept;
};
Undo& undo() {
  static Undo* u = new Undo;
  return *u;
}

}  // namespace

void npdbLoadUndoBegin(NPdata* data) {
  Undo& u = undo();
  u.active = true;
  u.lastId = gLastNodeID;
  u.current = data->map.currentNode;
  u.previous = data->map.previousNode;
  u.kept.clear();
}

void npdbLoadUndoKeep(NPnode* node) {
  Undo& u = undo();
  if (!u.active || !node || node->id > u.lastId) return;
  for (const Kept& k : u.kept)
    if (k.node == node) return;
  u.kept.push_back(Kept{node, *node});
}

void npdbLoadUndoEnd(void) {
  Undo& u = undo();
  u.active = false;
  u.kept.clear();
}

void npdbLoadUndoRollback(NPdata* data) {
  Undo& u = undo();
  if (!u.active) return;
  NPmap* map = &data->map;
  npMapSortClear(data);  // the rows that waited for their parents go with their nodes
  // a walk over many nodes: their removals go unannounced, as a branch command's do
  int quiet = data->io.cmdMsgCount;
  data->io.cmdMsgCount = 6;
  // newest first, so a subtree goes with its first node and no id is looked at twice
  if (map->nodeID)
    for (int id = gLastNodeID; id > u.lastId && id > 0; id--)
      if (id < kNPnodeMax && map->nodeID[id]) npNodeRemove(map->nodeID[id], true, data);
  data->io.cmdMsgCount = quiet;
  // the values come back; what links the node into the tree is as the removals left it
  for (const Kept& k : u.kept) npNodeRestoreValues(k.node, &k.before);
  map->currentNode = u.current;
  map->previousNode = u.previous;
  npdbLoadUndoEnd();
}
