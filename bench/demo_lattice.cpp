// How long the lattice demo (key '7') takes to build its 32 x 32 x 24 trees in one command.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ctrl/command.h"
#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"

int main(void) {
  // The record is built by hand without npInitData, so the few fields that must not be zero are
  // set below.
  NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
  if (!data) return 1;
  gData = data;
  data->io.hideLevel = -1;
  data->io.axisLock[0] = data->io.axisLock[1] = data->io.axisLock[2] = 1;
  data->io.mouse.pick_mode = kNPmodePin;
  data->io.mouse.tool = kNPtoolCombo;
  npInitTags(&data->io.gl.overlay.tags);
  npInitScene(data);
  npNodeNew(kNodeHUD, nullptr, data);
  // Commands run only once this is set, as main does after start-up.
  gCtrlInitialized = 1;
  FILE* quiet = fopen("/dev/null", "w");
  if (quiet) npSetOutput(quiet);  // the per-node notices are not what is measured

  const int runs = 5;
  double best = 1e9, total = 0;
  int pins = 0;
  // The scene is not emptied between runs, so each command adds its trees to a larger scene than
  // the last.
  for (int run = 0; run < runs; run++) {
    int before = data->map.nodeTotal;
    auto start = std::chrono::steady_clock::now();
    npCtrlCommand(kNPcmdDemoGrid, data);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
    pins = data->map.nodeTotal - before;
    total += ms;
    if (ms < best) best = ms;
  }
  // Output is switched back before the file is closed, so no notice can go to a closed stream.
  npSetOutput(nullptr);
  if (quiet) fclose(quiet);
  printf("lattice demo: %d trees, %d pins per command\n", 32 * 32 * 24, pins);
  printf("  best %.1f ms, mean %.1f ms over %d commands (%.0f ns per pin, best)\n", best,
         total / runs, runs, best * 1e6 / pins);
  printf("  scene after the runs: %d nodes, %d roots\n", data->map.nodeTotal,
         data->map.nodeRootCount);
  return 0;
}
