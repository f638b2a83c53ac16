// Node table files: how fast a scene is saved and loaded (nodes and their text tags made).
//
//   bench_scene_files                  100k nodes: build, save, load, save again, in one process
//   bench_scene_files save N PATH      builds a scene of N nodes and saves it to PATH
//   bench_scene_files load PATH        loads PATH into a fresh scene, then saves it to PATH.out
//   bench_scene_files create N         only makes N nodes (the scene graph's share of a load)
//
// scripts/bench-scene-files runs these for 100k and 1M nodes beside pandas and wc -l.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "files/node_csv.h"
#include "bench/bench_util.h"

namespace {

double fileMB(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size / 1e6 : 0.0;
}

FILE* gQuiet = nullptr;

NPdata* start() {
  gQuiet = fopen("/dev/null", "w");
  if (gQuiet) npSetOutput(gQuiet);  // the per-block notices are not what is measured
  char name[] = "bench_scene_files";
  char* argv[] = {name, nullptr};
  return npInitData(1, argv);
}

void report(const char* what, double seconds, const std::string& path, long long nodes) {
  npSetOutput(nullptr);
  double mb = fileMB(path);
  printf("%-6s %9lld nodes  %8.1f MB  %7.3f s  %7.1f MB/s  %6.0f ns/node  peak %.0f MiB\n", what,
         nodes, mb, seconds, mb / seconds, seconds * 1e9 / (double)nodes, peakMiB());
  fflush(stdout);
  if (gQuiet) npSetOutput(gQuiet);
}

// A scene like a loaded data set: pin roots, each with 6 children of 6 children, values set.
void build(NPdata* data, long long count) {
  long long made = 0;
  int tree = 0;
  while (made < count) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) break;
    made++;
    root->record_id = ++tree;
    for (int c = 0; c < 6 && made < count; c++) {
      NPnode* child = npNodeNew(kNodePin, root, data);
      made++;
      child->record_id = (int)made;
      child->translate = NPfloatXYZ{(float)c * 15.0f, 30.0f, 0.25f};
      for (int g = 0; g < 6 && made < count; g++) {
        NPnode* leaf = npNodeNew(kNodePin, child, data);
        made++;
        leaf->record_id = (int)made;
        leaf->scale = NPfloatXYZ{0.5f, 0.5f, 1.5f};
        leaf->color = NPubyteRGBA{(unsigned char)(made % 256), 128, 64, 255};
      }
    }
  }
}

double save(NPdata* data, const std::string& path) {
  double t0 = now();
  if (!npWriteNodeFile(path.c_str(), data)) {
    npSetOutput(nullptr);
    fprintf(stderr, "save of %s failed\n", path.c_str());
    exit(1);
  }
  return now() - t0;
}

double load(NPdata* data, const std::string& path, long long* nodes) {
  int before = data->map.nodeTotal;
  double t0 = now();
  npLoadFileByType(path.c_str(), data);
  npFileLoadWait();
  double seconds = now() - t0;
  *nodes = data->map.nodeTotal - before;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "save" && argc > 3) {
    long long count = atoll(argv[2]);
    NPdata* data = start();
    double t0 = now();
    build(data, count);
    double built = now() - t0;
    npSetOutput(nullptr);
    printf("build  %9lld nodes  %7.3f s (npNodeNew and field writes)\n", count, built);
    if (gQuiet) npSetOutput(gQuiet);
    report("save", save(data, argv[3]), argv[3], data->map.nodeTotal);
    return 0;
  }
  if (mode == "load" && argc > 2) {
    NPdata* data = start();
    long long nodes = 0;
    double seconds = load(data, argv[2], &nodes);
    report("load", seconds, argv[2], nodes);
    std::string again = std::string(argv[2]) + ".out";
    report("resave", save(data, again), again, data->map.nodeTotal);
    return 0;
  }
  if (mode == "create" && argc > 2) {
    long long count = atoll(argv[2]);
    NPdata* data = start();
    double t0 = now();
    build(data, count);
    double seconds = now() - t0;
    npSetOutput(nullptr);
    printf("create %9lld nodes  %7.3f s  %6.0f ns/node  peak %.0f MiB (scene graph alone)\n",
           count, seconds, seconds * 1e9 / (double)count, peakMiB());
    return 0;
  }
  if (!mode.empty()) {
    fprintf(stderr, "usage: %s [save N PATH | load PATH | create N]\n", argv[0]);
    return 2;
  }

  // The quick run of `make bench`: 100k nodes in one process.
  std::string path = "/tmp/qaro_bench_scene_files_100k.csv";
  NPdata* data = start();
  build(data, 100000);
  report("save", save(data, path), path, data->map.nodeTotal);
  long long nodes = 0;
  double seconds = load(data, path, &nodes);
  report("load", seconds, path, nodes);
  remove(path.c_str());
  npSetOutput(nullptr);
  printf("(scripts/bench-scene-files compares 100k and 1M nodes with pandas and wc -l)\n");
  return 0;
}
