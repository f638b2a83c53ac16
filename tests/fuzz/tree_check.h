// Whole-tree checks shared by the fuzz targets and the tests: after any load the scene must be
// one tree that the program can draw, save and delete.
#pragma once
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "files/node_csv.h"

// Empty when the tree is whole, else what is wrong: every root is a parentless node, every child
// listed names the list as its parent (a link is listed under its parent and under its target,
// and its target lists it), no node is reached twice or loops back, the world root lists nothing,
// every node reached is in the id table, and the nodes reached are exactly nodeTotal.
inline std::string npCheckTree(NPdata* data) {
  char what[256];
  NPmap* map = &data->map;
  std::unordered_set<const NPnode*> seen;
  std::vector<NPnode*> stack;
  auto reach = [&](NPnode* node) -> bool {
    if (!seen.insert(node).second) {
      snprintf(what, sizeof what, "id %d reached twice (a loop or a node listed twice)", node->id);
      return false;
    }
    if (node->id <= 0 || node->id >= kNPnodeMax || map->nodeID[node->id] != node) {
      snprintf(what, sizeof what, "id %d is not in the id table", node->id);
      return false;
    }
    stack.push_back(node);
    return true;
  };
  if (map->nodeRootCount > 0 && map->roots[0] && map->roots[0]->childCount != 0)
    return "the world root lists children";
  for (int i = 0; i < map->nodeRootCount; i++) {
    NPnode* root = map->roots[i];
    if (!root) {
      snprintf(what, sizeof what, "root %d is empty", i);
      return what;
    }
    if (root->parent) {
      snprintf(what, sizeof what, "root %d (id %d) has a parent, id %d", i, root->id,
               root->parent->id);
      return what;
    }
    if (!reach(root)) return what;
    while (!stack.empty()) {
      NPnode* node = stack.back();
      stack.pop_back();
      if (node->type == kNodeLink) {
        NPnode* target = node->children ? node->children[0] : nullptr;
        if (!target) {
          snprintf(what, sizeof what, "link id %d has no target", node->id);
          return what;
        }
        bool listed = false;
        for (int k = 0; k < target->childCount; k++) listed |= target->children[k] == node;
        if (!listed) {
          snprintf(what, sizeof what, "link id %d is not listed by its target id %d", node->id,
                   target->id);
          return what;
        }
        continue;
      }
      if (node->childCount < 0 || node->childCount > node->childCapacity) {
        snprintf(what, sizeof what, "id %d lists %d children in %d slots", node->id,
                 node->childCount, node->childCapacity);
        return what;
      }
      for (int k = 0; k < node->childCount; k++) {
        NPnode* child = node->children[k];
        if (!child) {
          snprintf(what, sizeof what, "id %d has an empty child slot %d", node->id, k);
          return what;
        }
        if (child->type == kNodeLink && child->parent != node) {
          if (!child->children || child->children[0] != node) {
            snprintf(what, sizeof what, "link id %d listed by id %d, neither its end", child->id,
                     node->id);
            return what;
          }
          continue;  // listed here as its target; reached from its parent
        }
        if (child->parent != node) {
          snprintf(what, sizeof what, "id %d listed by id %d names id %d as parent", child->id,
                   node->id, child->parent ? child->parent->id : 0);
          return what;
        }
        if (child->branch_level != node->branch_level + 1) {
          snprintf(what, sizeof what, "id %d at level %d under id %d at level %d", child->id,
                   child->branch_level, node->id, node->branch_level);
          return what;
        }
        if (!reach(child)) return what;
      }
    }
  }
  if ((int)seen.size() != map->nodeTotal) {
    snprintf(what, sizeof what, "%d nodes reached, nodeTotal %d", (int)seen.size(),
             map->nodeTotal);
    return what;
  }
  return "";
}

// What a load made, in a form that does not depend on the node ids it was given: every node with
// an id above firstId (its row but for the id columns, its parent's and link target's place among
// the new nodes), then every record tag from tag index firstTag on. Two loads of the same file
// give the same text.
inline std::string npDumpLoad(NPdata* data, int firstId, int firstTag) {
  std::string text;
  char row[kNPnodeRowMax];
  auto place = [firstId](NPnode* n) -> std::string {
    if (!n) return "-";
    return n->id > firstId ? "n" + std::to_string(n->id - firstId) : "old" + std::to_string(n->id);
  };
  for (int id = firstId + 1; id <= gLastNodeID && id < kNPnodeMax; id++) {
    NPnode* node = data->map.nodeID[id];
    if (!node) continue;
    int n = npWriteNodeRow(row, node, data);
    // past the id, type, data, selected, parent_id, branch_level and child_id columns
    const char* rest = row;
    for (int c = 0; c < 7 && rest < row + n; rest++)
      if (*rest == ',') c++;
    NPnode* target = node->type == kNodeLink && node->children ? node->children[0] : nullptr;
    text += place(node) + " type " + std::to_string(node->type) + " under " +
            place(node->parent) + " level " + std::to_string(node->branch_level) + " to " +
            place(target) + ": " + std::string(rest, (size_t)(row + n - rest));
  }
  NPtags* tags = &data->io.gl.overlay.tags;
  for (int i = firstTag; i < tags->recordCount; i++) {
    NPrecordTag* tag = tags->recordList[i];
    if (!tag) continue;
    text += "tag " + std::to_string(tag->id) + " " + std::to_string(tag->record_id) + " " +
            std::to_string(tag->table_id) + " [" + std::string(tag->title, tag->titleSize) + "]\n";
  }
  return text;
}
