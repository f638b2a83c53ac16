// Time of one npUpdateMap over 1,000,000 moving pins, per node, for a few tree shapes and for
// the Select tool's rectangle and a drag of every pin.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/init.h"
#include "core/motion.h"
#include "core/node.h"
#include "core/msg.h"
#include "core/npdata.h"

namespace {

// The list holds the nodes in creation order, so freeScene can release them without walking the
// tree, and its size is the divisor of the per-node times. Scenes from newScene also list their
// four roots that are not pins.
struct Scene {
  NPdata* data;
  std::vector<NPnode*> nodes;
};

// The children array is sized once and not grown here, so a parent must be made with a capacity
// that covers all the children it will get; less than 4 is raised to 4. A node without a parent is
// not yet a root: the caller passes it to addRoot.
NPnode* newNode(Scene* s, int type, NPnode* parent, int capacity) {
  NPnode* n = (NPnode*)calloc(1, sizeof(NPnode));
  if (!n) {
    fprintf(stderr, "out of memory\n");
    exit(1);
  }
  n->id = (int)s->nodes.size() + 1;
  n->type = type;
  n->scale = {1, 1, 1};
  n->ratio = 0.1f;
  n->trigger_lo = {0, 0, 1};
  n->topo = kNPtopoPin;
  n->geometry = kNPgeoPin;
  n->childCapacity = capacity > 4 ? capacity : 4;
  n->children = (NPnode**)calloc(n->childCapacity, sizeof(NPnode*));
  // Every pin is on the move, so none of the arithmetic is skipped.
  n->translate_rate = {0.01f, -0.02f, 0.005f};
  n->rotate_rate = {0.5f, 1.0f, -1.5f};
  n->scale_rate = {0.0001f, 0.0f, -0.0001f};
  n->rotate = {90, 180, 0};
  // Ids start at 1 and spread the pins over an 800 by 500 area: id 1250 lands at (450, 250).
  n->screen = {(float)(n->id % 800), (float)(n->id % 500), 0.5f};
  if (parent) {
    n->parent = parent;
    n->branch_level = parent->branch_level + 1;
    parent->children[parent->childCount++] = n;
  }
  s->nodes.push_back(n);
  return n;
}

// The roots array has kNPnodeRootMax slots and does not grow, so the four roots of newScene and
// the pin roots must fit in it together.
void addRoot(Scene* s, NPnode* n) { s->data->map.roots[s->data->map.nodeRootCount++] = n; }

Scene* newScene() {
  Scene* s = new Scene;
  s->data = (NPdata*)calloc(1, sizeof(NPdata));
  gData = s->data;
  s->data->map.roots = (NPnode**)calloc(kNPnodeRootMax, sizeof(NPnode*));
  // A fixed step of one sixtieth of a second gives each measured frame the same motion, however
  // long the frame really took.
  s->data->io.deltaTime = 1.0 / 60.0;
  s->data->io.axisLock[0] = s->data->io.axisLock[1] = s->data->io.axisLock[2] = 1;
  s->data->io.mouse.tool = kNPtoolCombo;
  s->data->io.mouse.pick_mode = kNPmodePin;
  NPtool* tool = (NPtool*)calloc(1, sizeof(NPtool));
  tool->regionNode = (NPnode*)calloc(1, sizeof(NPnode));
  // The rectangle starts hidden; the Select run in main shows it and sets its corners.
  tool->regionNode->hide = 1;
  s->data->ctrl.toolRecord[0] = tool;
  addRoot(s, newNode(s, kNodeDefault, nullptr, 4));
  NPnode* cam = newNode(s, kNodeCamera, nullptr, 4);
  cam->trigger_lo.z = 0;
  cam->proximity.x = 50;
  addRoot(s, cam);
  addRoot(s, newNode(s, kNodeGrid, nullptr, 4));
  addRoot(s, newNode(s, kNodeHUD, nullptr, 4));
  s->data->map.currentCam = cam;
  s->data->map.currentNode = cam;
  // The camera was the second root added, so its index is 1. Four roots exist when this function
  // ends, which puts the first pin root at index 4.
  s->data->map.currentRootIndex = 1;
  return s;
}

void freeScene(Scene* s) {
  // Children are also in this list, so a recursive free through the children arrays would release
  // them twice.
  for (NPnode* n : s->nodes) {
    free(n->children);
    free(n);
  }
  free(s->data->ctrl.toolRecord[0]->regionNode);
  free(s->data->ctrl.toolRecord[0]);
  free(s->data->map.roots);
  free(s->data);
  gData = nullptr;
  delete s;
}

// roots pin roots, each with `perRoot` children, each of those with `perChild` children.
Scene* buildForest(int roots, int perRoot, int perChild, int parentTopo) {
  Scene* s = newScene();
  for (int r = 0; r < roots; r++) {
    NPnode* root = newNode(s, kNodePin, nullptr, perRoot);
    // Only the roots take parentTopo; their descendants keep the pin shape from newNode.
    root->topo = parentTopo;
    addRoot(s, root);
    for (int c = 0; c < perRoot; c++) {
      NPnode* ch = newNode(s, kNodePin, root, perChild);
      ch->facet = 1;
      for (int g = 0; g < perChild; g++) newNode(s, kNodePin, ch, 4);
    }
  }
  return s;
}

// One long chain: the walk's own stack at its deepest.
Scene* buildChain(int length) {
  Scene* s = newScene();
  NPnode* n = newNode(s, kNodePin, nullptr, 4);
  addRoot(s, n);
  // Each new node becomes the parent of the next, so branch_level ends at length - 1.
  for (int i = 1; i < length; i++) n = newNode(s, kNodePin, n, 4);
  return s;
}

// The mean shows the typical cost and the best frame the cost with the least disturbance. For
// 1,000,000 nodes, 20 frames taking 0.2 s in total give a mean of 10 ms and 10 ns per node.
void measure(const char* name, Scene* s, int frames) {
  npUpdateMap(s->data);  // the walk's stack grows once, on the first frame
  double best = 1e30, total = 0;
  for (int f = 0; f < frames; f++) {
    auto t0 = std::chrono::steady_clock::now();
    npUpdateMap(s->data);
    auto t1 = std::chrono::steady_clock::now();
    double sec = std::chrono::duration<double>(t1 - t0).count();
    total += sec;
    if (sec < best) best = sec;
  }
  double n = (double)s->nodes.size();
  printf("%-44s nodes %8.0f  frame mean %7.2f ms  best %7.2f ms  per node %5.2f ns (best %5.2f)\n",
         name, n, total / frames * 1e3, best * 1e3, total / frames / n * 1e9, best / n * 1e9);
}

}  // namespace

int main() {
  // The facet lines of cube parents would swamp the measurement.
  FILE* devnull = fopen("/dev/null", "w");
  if (devnull) npSetOutput(devnull);
  const int kFrames = 20;
  printf("npUpdateMap, %d frames each, 1,000,000 moving pins\n", kFrames);

  Scene* s = buildForest(1000, 999, 0, kNPtopoPin);
  measure("1000 roots x 999 children (pin parents)", s, kFrames);
  freeScene(s);

  // This shape makes 100 * (1 + 100 * (1 + 99)) = 1,000,100 pins, slightly more than the other
  // forests; measure divides by the real count.
  s = buildForest(100, 100, 99, kNPtopoPin);
  measure("100 roots x 100 x 99 (three levels)", s, kFrames);
  freeScene(s);

  s = buildForest(1000, 999, 0, kNPtopoCube);
  measure("1000 roots x 999 children (cube parents)", s, kFrames);
  freeScene(s);

  s = buildForest(1000000, 0, 0, kNPtopoPin);
  measure("1,000,000 roots", s, kFrames);
  freeScene(s);

  s = buildForest(1000, 999, 0, kNPtopoPin);
  s->data->io.mouse.tool = kNPtoolSelect;
  NPnode* region = s->data->ctrl.toolRecord[0]->regionNode;
  region->hide = 0;
  region->set_lo = {100, 100, 0};
  region->set_hi = {400, 300, 0};
  measure("Select tool rectangle over 1000 x 999", s, kFrames);
  freeScene(s);

  s = buildForest(1000, 999, 0, kNPtopoSphere);
  for (NPnode* n : s->nodes)
    if (n->type == kNodePin) n->selected = 1;
  // Roots 0 to 3 come from newScene, so index 4 is the first pin root, and it is selected like the
  // other pins.
  s->data->map.currentRootIndex = 4;
  s->data->map.currentNode = s->data->map.roots[4];
  s->data->io.mouse.cam_mode = kNPmouseModeDragXY;
  s->data->io.mouse.deltaAvg = {3, 2};
  measure("every pin selected and dragged (Combo)", s, kFrames);
  freeScene(s);

  s = buildChain(1000000);
  measure("one chain 1,000,000 deep", s, kFrames);
  freeScene(s);

  // The same forest from the real start-up and npNodeNew: per-type records and text tags lie
  // between the nodes, as in a loaded scene.
  char name[] = "qaro";
  char* argv[] = {name, nullptr};
  NPdata* data = npInitData(1, argv);
  // With only three roots after start-up, a HUD root is added so that the pin roots begin at index
  // 4, as in the built scenes.
  if (data->map.nodeRootCount == 3) npNodeNew(kNodeHUD, nullptr, data);
  // This Scene lives on the stack and lists only the pins made below. It must not go to freeScene,
  // which would delete it and free nodes that npNodeNew allocated.
  Scene real;
  real.data = data;
  for (int r = 0; r < 1000; r++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) break;
    real.nodes.push_back(root);
    for (int c = 0; c < 999; c++) {
      NPnode* ch = npNodeNew(kNodePin, root, data);
      if (!ch) break;
      // Only the children are given rates here; the roots keep what npNodeNew set.
      ch->translate_rate = {0.01f, -0.02f, 0.005f};
      ch->rotate_rate = {0.5f, 1.0f, -1.5f};
      real.nodes.push_back(ch);
    }
  }
  measure("1000 x 999 made by npNodeNew", &real, kFrames);

  // The output is switched back before devnull is closed, so no later message can go to a closed
  // file.
  npSetOutput(nullptr);
  if (devnull) fclose(devnull);
  return 0;
}
