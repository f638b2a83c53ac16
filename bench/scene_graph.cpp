// Scene graph benchmark: 1,000,000 pins under 1,000 roots are created, tagged and deleted.
// Prints the time of each step and the resident memory per node.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "bench/bench_util.h"

static long residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

static const int kRoots = 1000;
static const int kPins = 1000000;  // roots included

// Creates the pins and prints the time of each tenth; returns the pins made.
static int createPins(NPdata* data, double* seconds) {
  const int kChildren = kPins / kRoots - 1;
  double t0 = now(), slice = t0;
  int made = 0;
  printf("  each tenth:");
  for (int r = 0; r < kRoots; r++) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) return made;
    made++;
    for (int c = 0; c < kChildren; c++) {
      NPnode* n = npNodeNew(kNodePin, root, data);
      if (!n) return made;
      n->record_id = made;
      made++;
    }
    if ((r + 1) % (kRoots / 10) == 0) {
      double t = now();
      printf(" %.3f", t - slice);
      slice = t;
    }
  }
  printf(" s\n");
  *seconds = now() - t0;
  return made;
}

static double deleteAll(NPdata* data, FILE* quiet) {
  npSetOutput(quiet);  // every delete posts its notices
  double t0 = now();
  while (data->map.nodeRootCount > 4) {
    data->io.deleteMsgCount = 0;
    npNodeDelete(data->map.roots[data->map.nodeRootCount - 1], data);
  }
  double seconds = now() - t0;
  npSetOutput(nullptr);
  return seconds;
}

int main() {
  FILE* quiet = fopen("/dev/null", "w");
  NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
  gData = data;
  npSetOutput(quiet);
  npInitTags(&data->io.gl.overlay.tags);
  npInitScene(data);
  npNodeNew(kNodeHUD, nullptr, data);  // stands in for the HUD root, so pin roots start at 4
  npSetOutput(nullptr);

  printf("creating %d pins under %d roots (fresh memory)\n", kPins, kRoots);
  long before = residentBytes();
  double created = 0;
  int made = createPins(data, &created);
  long after = residentBytes();
  printf("created %d pins: %.3f s (%.0f ns/node)\n", made, created, created * 1e9 / made);
  printf("resident memory: %.1f MB for the nodes, %.0f bytes/node (%.0f bytes/node of the whole "
         "process)\n",
         (after - before) / 1e6, (double)(after - before) / made, (double)after / made);

  // One record tag per node: the sync matches them through the index.
  double t0 = now();
  for (int i = 1; i <= made; i++) {
    NPrecordTag* tag = npNewTag();
    if (!tag) return 1;
    tag->record_id = i;
    snprintf(tag->title, sizeof(tag->title), "record %d", i);
    npAddTag(tag, data);
  }
  double added = now() - t0;
  npSetOutput(quiet);
  t0 = now();
  npSyncTags(data);
  double synced = now() - t0;
  npSetOutput(nullptr);
  printf("%d record tags added in %.3f s; tag sync of %d nodes: %.3f s\n", made, added,
         data->map.nodeTotal, synced);

  double deleted = deleteAll(data, quiet);
  printf("deleted them: %.3f s (%.0f ns/node); nodes left %d\n", deleted, deleted * 1e9 / made,
         data->map.nodeTotal);

  printf("creating them again (memory reused)\n");
  made = createPins(data, &created);
  printf("created %d pins: %.3f s (%.0f ns/node)\n", made, created, created * 1e9 / made);
  deleted = deleteAll(data, quiet);
  printf("deleted them: %.3f s (%.0f ns/node); nodes left %d\n", deleted, deleted * 1e9 / made,
         data->map.nodeTotal);
  fclose(quiet);
  return data->map.nodeTotal == 7 ? 0 : 1;
}
