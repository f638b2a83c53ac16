// Console lines: every byte typed into the console and every line run leaves the scene whole.
// Lines are cut at line ends; the console's own keys (Esc, Tab, arrows) come from the bytes too.
#include <string>

#include "app/init.h"
#include "console/console.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  data->ctrl.startupPrint = 0;
  NPconsole* console = &data->io.gl.overlay.console;
  if (console->mode == kNPconsoleModeOff) npConsoleCmd(data);
  for (size_t i = 0; i < size; i++) {
    unsigned char c = bytes[i];
    if (c == '\n') {
      npConsoleKey(13, kNPconsoleKeyKindAscii, data);
      npUpdateIO(data);
      npUpdateMsgQue(data);
    } else if (c >= 0xF8 && i + 1 < size) {  // a special key: arrows, paging, function keys
      npConsoleKey(bytes[++i], kNPconsoleKeyKindSpecial, data);
    } else {
      npConsoleKey(c, kNPconsoleKeyKindAscii, data);
    }
  }
  npConsoleKey(13, kNPconsoleKeyKindAscii, data);
  npUpdateIO(data);
  npUpdateMsgQue(data);
  npFuzzCheckTree(data, "after the console lines");
  npFuzzRestore(data);
  return 0;
}
