// Application commands. Only the channel file set (6) is built so far; every other code reaches
// here and does nothing.
#include "core/cmd_app.h"

#include <cstdio>

#include "channels/channel.h"
#include "core/command.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "input/hud_action.h"

void npCtrlAppCommand(int code, NPdata* data) {
  switch (code) {
    case kNPcmdChannelFiles:
      if (data->io.key.shift) {
        // always set 0001, whatever set is current
        char path[kNPpathMax];
        if (npChFilePath(path, sizeof path, data->io.file.csvPath, "qarochmap", "0001"))
          npSaveChMap(path, data);
        else
          npPostMsg("warn 7249 - invalid fileName", kNPmsgFile, data);
      } else {
        npLoadChSet(data);
      }
      npPostTool(nullptr, data);
      break;
    default:
      break;
  }
}
