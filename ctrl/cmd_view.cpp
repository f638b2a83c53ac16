// The console, HUD level, background, playback pause, GL modes, full screen and draw stride.
#include "ctrl/cmd_view.h"


#include "channels/channel.h"
#include "ctrl/command.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "render/glut.h"

namespace {

NPctrlConsoleFn gConsoleHook = nullptr;

// Mode 1 gives white; modes 0 and 2 both give black with alpha 0, so accumulate differs from black
// by the mode value alone, not by the colour written here.
void setBackground(NPdata* data) {
  float* rgba = data->io.background_rgba;
  float level = data->io.backgroundMode == 1 ? 1.0f : 0.0f;
  rgba[0] = rgba[1] = rgba[2] = level;
  rgba[3] = 0.0f;
}

}  // namespace

// Keeps one hook: a later call replaces the earlier one, and null turns the console command off
// again.
void npCtrlSetConsoleHook(NPctrlConsoleFn open) { gConsoleHook = open; }

void npCtrlViewCommand(int code, NPdata* data) {
  NPgl* gl = &data->io.gl;

  switch (code) {
    case kNPcmdConsole:
      if (gConsoleHook) gConsoleHook(data);
      break;

    case kNPcmdHudLevel: {
      NPconsole* console = &gl->overlay.console;
      console->level++;
      // Steps up one level and wraps to 0 past the maximum; a negative level also lands on 0. The
      // wrap comes before the resize, so the console is never resized with a level out of range.
      if (console->level > kNPconsoleLevelMax || console->level < 0) console->level = 0;
      npResizeConsole(data);
      break;
    }

    case kNPcmdSpareToggle:
      break;

    case kNPcmdBackground: {
      int mode = data->io.backgroundMode;
      // Alt switches accumulate on and off: 0 or 1 goes to 2, and 2 goes to 0. Without Alt black
      // and white alternate: 0 goes to 1, 1 to 0.
      if (data->io.key.alt)
        mode = mode == 2 ? 0 : 2;
      else
        mode = (mode >= 1 || mode < 0) ? 0 : 1;  // from accumulate back to black
      data->io.backgroundMode = mode;
      setBackground(data);
      npPostStatus(mode == 0   ? "Background Black"
                   : mode == 1 ? "Background White"
                               : "Background Accumulate",
                   data);
      break;
    }

    case kNPcmdPause:
      npChPause(data);
      break;

    case kNPcmdNormalize:
      gl->normalizeMode++;
      // Runs 0, 1, 2, 0. Modes 1 and 2 share one message, so the status line does not tell them
      // apart.
      if (gl->normalizeMode >= 3 || gl->normalizeMode < 0) gl->normalizeMode = 0;
      npPostStatus(gl->normalizeMode == 0 ? "Disable Normalize: no rescaling"
                                          : "Enable Normalize: rescale normals",
                   data);
      break;

    case kNPcmdShadeModel:
      gl->shadeModel++;
      // Runs 1, 2, 1; a value of 0 or less, or above 2, also comes back to 1.
      if (gl->shadeModel >= 3 || gl->shadeModel < 1) gl->shadeModel = 1;
      npPostMsgf(kNPmsgStatus, data, "shader mode: %d", gl->shadeModel);
      break;

    case kNPcmdAlphaMode: {
      static const char* const names[] = {"OFF", "Subtractive", "Additive", "Dark"};
      gl->alpha_mode++;
      // The wrap must come before the message, because alpha_mode indexes the four names: 3 steps
      // to 4 and becomes 0, "OFF".
      if (gl->alpha_mode >= 4 || gl->alpha_mode < 0) gl->alpha_mode = 0;
      npPostMsgf(kNPmsgStatus, data, "alpha mode: %d Transparency %s", gl->alpha_mode,
                 names[gl->alpha_mode]);
      break;
    }

    case kNPcmdFullscreen:
      npGlutFullScreen(data);
      break;

    case kNPcmdSubsample: {
      // Worked out in long long so that doubling a large stored int cannot overflow before the
      // clamp. The result stays in 1 to 4096: 4096 doubled is 8192 and is cut to 4096, while 1
      // halved with Shift is 0 and is raised to 1.
      long long stride = gl->subsample;
      stride = data->io.key.shift ? stride / 2 : stride * 2;
      if (stride < 1) stride = 1;
      if (stride > 4096) stride = 4096;
      gl->subsample = (int)stride;
      npPostMsgf(kNPmsgStatus, data, "subsample nodes: %d", gl->subsample);
      break;
    }

    default:
      break;
  }
}
