// OSC datagrams: the listener's walk, then oscpack's parse and the unpacking of every message
// that passes, then the frame's applying of what was handed over (settings, commands, the pad,
// track rows). Nothing a peer sends may crash, hang or break the scene.
#include <cmath>
#include <cstdlib>

#include "core/npdata.h"
#include "fuzz/fuzz_common.h"
#include "net/osc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > 65536) return 0;  // no UDP datagram is longer
  NPdata* data = npFuzzData();
  data->ctrl.startupPrint = 0;
  npOscProcessPacket((const char*)bytes, (int)size);
  npOscDrain(data);
  while (char* line = npOscReadLine(data, 0.0)) free(line);
  for (int i = 0; i < 4; i++)
    npFuzzCheck(std::isfinite(data->io.background_rgba[i]), "background component %d is %g", i,
                data->io.background_rgba[i]);
  npFuzzCheckTree(data, "after the datagram");
  npFuzzRestore(data);
  return 0;
}
