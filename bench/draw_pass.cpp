// Draw-pass time per frame under the software renderer.
//
//   bench_draw_pass [RUNS]            10k, 100k and 1M pins in a lattice at 320x240: the pass
//                                     against a bare loop that makes the same transforms on the
//                                     GL matrix stack and one display-list call per node and
//                                     nothing else (the floor of drawing node by node), and
//                                     against the pass at full detail
//   bench_draw_pass file PATH [RUNS]  a node table loaded into a fresh scene, drawn at 1280x720
//                                     from the default camera: the pass at full detail and the
//                                     fast pass, with the mean difference between their pictures
//                                     and what the fast pass drew at each detail level; with
//                                     QARO_BENCH_SHOTS=DIR the two pictures and their difference
//                                     go to DIR as PPM files
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/camera_motion.h"
#include "app/init.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "render/batch.h"
#include "render/draw.h"
#include "render/geometry.h"
#include "render/glut.h"
#include "render/nodes.h"
#include "bench/bench_util.h"

namespace {

const int kChildren = 9;  // every root carries nine children around its ring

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

// The floor: the transforms of a pin root and its torus children on the GL matrix stack, one
// list call each.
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

double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double gLastCpu = 0;  // processor time of the last timed frame on this thread

double timeFrame(void (*draw)(NPdata*), NPdata* data) {
  double t0 = now(), c0 = cpuNow();
  draw(data);
  glFinish();
  gLastCpu = cpuNow() - c0;
  return now() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void fastPass(NPdata* data) {
  npSetFullDetail(0);
  npGLDrawScene(data);
}

void fullPass(NPdata* data) {
  npSetFullDetail(1);
  npGLDrawScene(data);
  npSetFullDetail(0);
}

NPdata* startGL(int width, int height, FILE* sink) {
  npSetOutput(sink);  // start-up chatter stays out of the report
  static char name[] = "bench_draw_pass";
  static char* args[] = {name, nullptr};
  NPdata* data = npInitData(1, args);

  int gargc = 1;
  glutInit(&gargc, args);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(width, height);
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
  npGLResizeScene(width, height);
  npSetOutput(nullptr);
  return data;
}

std::vector<unsigned char> readFrame(int width, int height) {
  std::vector<unsigned char> px((size_t)width * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// Mean of |a - b| over every channel of every pixel, in percent of full scale.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) sum += std::abs((int)a[i] - (int)b[i]);
  return a.empty() ? 0.0 : 100.0 * sum / (255.0 * (double)a.size());
}

int lattice(int runs) {
  int counts[] = {10000, 100000, 1000000};
  FILE* sink = fopen("/dev/null", "w");
  NPdata* data = startGL(320, 240, sink);

  NPnode* cam = data->map.currentCam;
  cam->translate = NPfloatXYZ{0, -400, 300};
  cam->rotate_vec = NPfloatXYZS{0, 0.8f, -0.6f, 0};

  printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));
  printf("%10s %14s %14s %8s %14s %8s\n", "pins", "pass ms/frame", "bare ms/frame", "ratio",
         "full ms/frame", "pairs");
  int built = 0;
  for (int pins : counts) {
    npSetOutput(sink);
    buildScene(pins - built, data);
    npSetOutput(nullptr);
    built = pins;
    // Paired frames, the order swapped every round, so a change in the machine's load hits both
    // sides of a pair alike; the ratio is the median of the pairs' ratios.
    int rounds = pins >= 1000000 ? runs : (pins >= 100000 ? 3 * runs : 10 * runs);
    fastPass(data);
    bareLoop(data);
    glFinish();
    std::vector<double> pass, bare, ratio, full;
    for (int r = 0; r < rounds; r++) {
      double a, b;
      if (r % 2) {
        b = timeFrame(bareLoop, data);
        a = timeFrame(fastPass, data);
      } else {
        a = timeFrame(fastPass, data);
        b = timeFrame(bareLoop, data);
      }
      pass.push_back(a);
      bare.push_back(b);
      ratio.push_back(a / b);
      if (r < 3) full.push_back(timeFrame(fullPass, data));
    }
    printf("%10d %14.2f %14.2f %8.3f %14.2f %8d\n", pins, median(pass) * 1000.0,
           median(bare) * 1000.0, median(ratio), median(full) * 1000.0, rounds);
    fflush(stdout);
  }
  fclose(sink);
  return 0;
}

int file(const char* path, int runs) {
  const int width = 1280, height = 720;
  FILE* sink = fopen("/dev/null", "w");
  NPdata* data = startGL(width, height, sink);
  npSetOutput(sink);
  double t0 = now();
  npLoadFileByType(path, data);
  npFileLoadWait();
  double loaded = now() - t0;
  npUpdateCamera(data->map.currentCam, data);  // the view direction from the camera's heading
  npSetOutput(nullptr);
  printf("renderer: %s\n", (const char*)glGetString(GL_RENDERER));
  printf("%s: %d nodes loaded in %.2f s, drawn at %dx%d from the default camera\n", path,
         data->map.nodeTotal, loaded, width, height);

  std::vector<double> fast, full, fastCpu, fullCpu;
  fastPass(data);
  for (int r = 0; r < runs; r++) {
    fast.push_back(timeFrame(fastPass, data));
    fastCpu.push_back(gLastCpu);
    full.push_back(timeFrame(fullPass, data));
    fullCpu.push_back(gLastCpu);
  }
  fastPass(data);
  glFinish();
  NPbatchCounts counts = npBatchLastCounts();
  std::vector<unsigned char> a = readFrame(width, height);
  fullPass(data);
  glFinish();
  std::vector<unsigned char> b = readFrame(width, height);
  if (const char* dir = getenv("QARO_BENCH_SHOTS")) {
    auto ppm = [&](const char* name, const std::vector<unsigned char>& px) {
      std::string p = std::string(dir) + "/" + name;
      FILE* f = fopen(p.c_str(), "wb");
      if (!f) return;
      fprintf(f, "P6\n%d %d\n255\n", width, height);
      for (int y = height - 1; y >= 0; y--) fwrite(&px[(size_t)y * width * 3], 1, width * 3, f);
      fclose(f);
    };
    ppm("fast.ppm", a);
    ppm("full.ppm", b);
    std::vector<unsigned char> d(a.size());
    for (size_t i = 0; i < a.size(); i++)
      d[i] = (unsigned char)std::min(255, 4 * std::abs((int)a[i] - (int)b[i]));
    ppm("diff.ppm", d);
  }
  printf("fast pass %8.1f ms/frame, full detail %8.1f ms/frame (median of %d)\n",
         median(fast) * 1000.0, median(full) * 1000.0, runs);
  // with LP_NUM_THREADS=0 the renderer works on this thread: its processor time is the frame's
  // whole cost, whatever else the machine runs
  printf("this thread's processor time: fast %8.1f ms, full detail %8.1f ms (least %.1f, %.1f)\n",
         median(fastCpu) * 1000.0, median(fullCpu) * 1000.0,
         *std::min_element(fastCpu.begin(), fastCpu.end()) * 1000.0,
         *std::min_element(fullCpu.begin(), fullCpu.end()) * 1000.0);
  printf("batched: %d coarse, %d coarsest, %d points in %d calls; mean pixel difference %.3f %%\n",
         counts.shapes[kNPlodCoarse], counts.shapes[kNPlodCoarsest], counts.points, counts.calls,
         meanDifference(a, b));
  fclose(sink);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "file") == 0)
    return file(argv[2], argc > 3 && atoi(argv[3]) > 0 ? atoi(argv[3]) : 3);
  if (argc > 1 && atoi(argv[1]) <= 0) {
    fprintf(stderr, "usage: %s [RUNS] | file PATH [RUNS]\n", argv[0]);
    return 2;
  }
  return lattice(argc > 1 ? atoi(argv[1]) : 5);
}
