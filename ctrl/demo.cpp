// Demo scenes: a figure, a lattice of trees, spinning trees and a single tree.
#include "ctrl/demo.h"

#include "ctrl/command.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/select.h"
#include "render/geometry.h"

namespace {

// A demo pin under parent (NULL: a new root) with its palette colour. NULL when refused.
NPnode* demoPin(NPnode* parent, int colorIndex, NPdata* data) {
  NPnode* node = npNodeNew(kNodePin, parent, data);
  if (!node) return nullptr;
  node->color_index = colorIndex;
  // the colour shows at once, whatever is current when the demo is built
  npColorIndexToRGB(&node->color, &node->color_index);
  return node;
}

// Colours and rates that vary between the demo trees.
struct TreeStyle {
  float rootSpinZ;    // root rotate_rate z
  int colorB;         // the root's child
  int colorEChild;    // E's first child
  float spinE, spinG; // rotate_rate x of E and of G
};
const TreeStyle kTreePlain = {0.0f, 14, 1, 0.0f, 0.0f};

// The demo tree: a root R, its child B; under B three leaves and E; under E a leaf and G; under
// G a leaf. Returns the root, or NULL when a node was refused.
NPnode* demoTree(const TreeStyle& style, const NPfloatXYZ* at, NPdata* data) {
  NPnode* root = demoPin(nullptr, 0, data);
  if (!root) return nullptr;
  if (at) root->translate = *at;
  root->rotate_rate.z = style.rootSpinZ;

  NPnode* b = demoPin(root, style.colorB, data);
  if (!b) return nullptr;
  if (!demoPin(b, 1, data) || !demoPin(b, 14, data) || !demoPin(b, 1, data)) return nullptr;
  NPnode* e = demoPin(b, 2, data);
  if (!e) return nullptr;
  e->rotate_rate.x = style.spinE;
  if (!demoPin(e, style.colorEChild, data)) return nullptr;
  NPnode* g = demoPin(e, 3, data);
  if (!g) return nullptr;
  g->rotate_rate.x = style.spinG;
  if (!demoPin(g, 4, data)) return nullptr;
  return root;
}

// The figure: twelve pins, a body with a jointed chain below it.
bool demoFigure(NPdata* data) {
  NPnode* a = demoPin(nullptr, 0, data);
  if (!a) return false;
  a->translate.x -= 3.0f;
  a->translate.y -= 22.0f;
  a->rotate.z = 1.7f;
  a->scale = {1.5f, 1.5f, 1.5f};
  NPnode* b = demoPin(a, 14, data);
  if (!b) return false;
  if (!demoPin(b, 0, data) || !demoPin(b, 0, data)) return false;
  NPnode* e = demoPin(b, 1, data);
  if (!e) return false;
  if (!demoPin(e, 14, data)) return false;
  NPnode* g = demoPin(e, 4, data);
  if (!g) return false;

  struct Link {
    int color;
    float rotateX;
  };
  static const Link chain[] = {{3, -0.7f}, {3, 0.7f}, {4, 0.7f}, {2, 0.7f}, {1, 1.5f}};
  NPnode* parent = g;
  for (const Link& link : chain) {
    NPnode* node = demoPin(parent, link.color, data);
    if (!node) return false;
    node->rotate.x = link.rotateX;
    parent = node;
  }
  return true;
}

bool demoLattice(NPdata* data) {
  NPmap* map = &data->map;
  NPfloatXYZ origin = {0.0f, 0.0f, 0.0f};
  int r = map->currentRootIndex;
  if (!data->io.key.alt && r != 4 && r >= 0 && r < map->nodeRootCount && map->roots[r])
    origin = map->roots[r]->translate;

  for (int i = -16; i < 16; i++)
    for (int j = -16; j < 16; j++)
      for (int k = 0; k < 24; k++) {
        NPfloatXYZ at = {origin.x + 5.0f * i, origin.y + 5.0f * j, origin.z + 10.0f * k};
        if (!demoTree(kTreePlain, &at, data)) return false;
      }
  return true;
}

bool demoSpin(NPdata* data) {
  static const TreeStyle styles[] = {
      {0.001f, 14, 1, 0.0f, 0.0f},
      {-0.001f, 14, 1, 0.0f, 0.0f},
      {0.0f, 0, 1, 0.001f, 0.005f},
      {0.005f, 14, 2, 0.0f, 0.0f},
      {0.001f, 14, 1, 0.0f, 0.0f},
  };
  for (const TreeStyle& style : styles)
    if (!demoTree(style, nullptr, data)) return false;
  return true;
}

}  // namespace

void npCtrlDemo(int code, NPdata* data) {
  NPmap* map = &data->map;
  bool built = true;
  switch (code) {
    case kNPcmdDemoFigure: built = demoFigure(data); break;
    case kNPcmdDemoGrid: built = demoLattice(data); break;
    case kNPcmdDemoSpin: built = demoSpin(data); break;
    case kNPcmdDemoTree: built = demoTree(kTreePlain, nullptr, data) != nullptr; break;
    default: break;  // 4273 to 4276 build nothing
  }

  if (built && (code == kNPcmdDemoFigure || code == kNPcmdDemoSpin || code == kNPcmdDemoTree)) {
    npCtrlCommand(kNPcmdSelectAll, data);
    npCtrlCommand(kNPcmdColorNext, data);
    npCtrlCommand(kNPcmdColorPrev, data);
    npCtrlCommand(kNPcmdSelectAll, data);
  }
  if (code >= kNPcmdDemoFigure && code <= kNPcmdDemoTree && map->nodeRootCount > 0)
    npSelectNode(map->roots[map->nodeRootCount - 1], data);
  npCtrlCommand(kNPcmdCamera, data);
}
