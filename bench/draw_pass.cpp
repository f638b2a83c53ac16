// Draw-pass time per frame for 10k, 100k and 1M pins under the software renderer, against a bare
// loop that makes the same transforms and the same display-list calls and nothing else. The
// ratio is what the scene pass costs over the GL floor.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"
#include "render/nodes.h"

namespace {

const int kChildren = 9;  // every root carries nine children around its ring

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Roots in a square lattice, each a pin with its children on the default ring.
void buildScene(int pins, NPdata* data) {
  const int side = 320;
  int roots = pins / (kChildren + 1);
  for (int k = 0; k < roots; k++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) {
      fprintf(stderr, "node limit at %d roots\n", data->map.nodeRootCount);
      exit(1);
    }
    int r = data->map.nodeRootCount - 5;
    root->translate.x = (r % side - side / 2) * 3.0f;
    root->translate.y = (r / side) * 3.0f;
    for (int c = 0; c < kChildren; c++) npNodeNew(kNodePin, root, data);
  }
}

inline void rotateNode(const NPnode* n) {
  glRotatef(n->rotate.y, 0.0f, 0.0f, -1.0f);
  glRotatef(n->rotate.x, -1.0f, 0.0f, 0.0f);
  glRotatef(n->rotate.z, 0.0f, 0.0f, -1.0f);
}

// The floor: the pass's transforms for a pin root and its torus children, one list call each.
void bareLoop(NPdata* data) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  NPnode* cam = data->map.currentCam;
  glLoadIdentity();
  gluLookAt(cam->translate.x, cam->translate.y, cam->translate.z,
            cam->translate.x + cam->rotate_vec.x, cam->translate.y + cam->rotate_vec.y + 1e-10,
            cam->translate.z + cam->rotate_vec.z, 0, 0, 1);
  npGLLighting(data);
  for (int i = 4; i < data->map.nodeRootCount; i++) {
    NPnode* root = data->map.roots[i];
    glColor4ub(root->color.r, root->color.g, root->color.b, root->color.a);
    glPushMatrix();
    glTranslatef(root->translate.x, root->translate.y, root->translate.z);
    rotateNode(root);
    glScalef(root->scale.x, root->scale.y, root->scale.z);
    glCallList(gGeoListBase + root->geometry);
    for (int c = 0; c < root->childCount; c++) {
      NPnode* n = root->children[c];
      const NPfloatXYZ& t = n->translate;
      const NPfloatXYZ& s = n->scale;
      glColor4ub(n->color.r, n->color.g, n->color.b, n->color.a);
      glPushMatrix();
      glTranslatef(0.0f, 0.0f, t.x / 37.22f + 5.0f);
      glScalef(s.x, s.y, s.z);
      glTranslatef(t.z * 0.008333333f, 0.0f, 0.0f);
      rotateNode(n);
      glCallList(gGeoListBase + n->geometry);
      glPopMatrix();
    }
    glPopMatrix();
  }
}

double timeFrame(void (*draw)(NPdata*), NPdata* data) {
  double t0 = now();
  draw(data);
  glFinish();
  return now() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void ourPass(NPdata* data) { npGLDrawScene(data); }

}  // namespace

int main(int argc, char** argv) {
  int counts[] = {10000, 100000, 1000000};
  int runs = 5;  // pairs for 1M pins; 3x and 10x as many for the smaller scenes
  if (argc > 1) runs = atoi(argv[1]) > 0 ? atoi(argv[1]) : 5;

  FILE* sink = fopen("/dev/null", "w");
  npSetOutput(sink);  // start-up chatter stays out of the report
  static char name[] = "bench_draw_pass";
  static char* args[] = {name, nullptr};
  NPdata* data = npInitData(1, args);

  int gargc = 1;
  glutInit(&gargc, args);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(320, 240);
  int win = glutCreateWindow("bench");
  glutDisplayFunc([] {});
  glewExperimental = GL_TRUE;
  glewInit();
  for (int i = 0; i < 10; i++) glutMainLoopEvent();
  glutSetWindow(win);
  npClaimGLThread();
  npInitGLPrimitive();
  data->io.gl.fullscreen = 0;
  data->io.gl.overlay.console.level = 0;
  npGLResizeScene(320, 240);
  npSetOutput(nullptr);

  NPnode* cam = data->map.currentCam;
  cam->translate = NPfloatXYZ{0, -400, 300};
  cam->rotate_vec = NPfloatXYZS{0, 0.8f, -0.6f, 0};

  printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));
  printf("%10s %14s %14s %8s %8s\n", "pins", "pass ms/frame", "bare ms/frame", "ratio", "pairs");
  int built = 0;
  for (int pins : counts) {
    npSetOutput(sink);
    buildScene(pins - built, data);
    npSetOutput(nullptr);
    built = pins;
    // Paired frames, the order swapped every round, so a change in the machine's load hits both
    // sides of a pair alike; the ratio is the median of the pairs' ratios.
    int rounds = pins >= 1000000 ? runs : (pins >= 100000 ? 3 * runs : 10 * runs);
    ourPass(data);
    bareLoop(data);
    glFinish();
    std::vector<double> pass, bare, ratio;
    for (int r = 0; r < rounds; r++) {
      double a, b;
      if (r % 2) {
        b = timeFrame(bareLoop, data);
        a = timeFrame(ourPass, data);
      } else {
        a = timeFrame(ourPass, data);
        b = timeFrame(bareLoop, data);
      }
      pass.push_back(a);
      bare.push_back(b);
      ratio.push_back(a / b);
    }
    printf("%10d %14.2f %14.2f %8.3f %8d\n", pins, median(pass) * 1000.0, median(bare) * 1000.0,
           median(ratio), rounds);
    fflush(stdout);
  }
  fclose(sink);
  return 0;
}
