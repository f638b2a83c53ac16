// The tool, pick mode and axis texts on the HUD items and in the console.
#include "render/hud_text.h"

#include <cstdio>

#include "core/msg.h"
#include "core/npdata.h"
#include "render/glut.h"
#include "render/hud.h"

namespace {

// Help lines share one message level, kNPmsgTool, while the "tool:" and "mode:" lines go through
// npPostStatus instead.
void postHelp(const char* text, NPdata* data) { npPostMsg(text, kNPmsgTool, data); }

// Posts the help of one tool, in reading order, through postHelp. It touches neither the HUD nor
// any state of its own, so npPostTool can call it for whatever value the mouse state holds.
void postToolHelp(int tool, NPdata* data) {
  switch (tool) {
    case kNPtoolSelect:
      postHelp("", data);
      postHelp("L-click picks object, R-click group, Drag Region", data);
      break;
    case kNPtoolCreate:
      postHelp("L-drag or R-drag objects (same as Combo Tool), mouse-drag background for Camera",
               data);
      postHelp("L-click creates New node, R-click to Delete", data);
      break;
    case kNPtoolLink:
      postHelp("", data);
      postHelp("L-click to Select A then Select B, R-click to Cancel (re-select A)", data);
      break;
    case kNPtoolCombo:
      postHelp("L-drag background for Camera Examiner XY, L+R-drag for XZ, R-drag for Fly", data);
      postHelp("L-click Pin select, R-click multiple, L/R/L+R-drag to move, rotate, scale, ratio",
               data);
      break;
    case kNPtoolMove:
      postHelp("", data);
      postHelp("L-drag Move in XY, R-drag for XZ", data);
      break;
    case kNPtoolRotate:
      postHelp("", data);
      postHelp("L-drag Rotate XY, R-drag for Z", data);
      break;
    case kNPtoolSize:
      postHelp("", data);
      postHelp("L-drag Scale XYZ axes or R-drag for torus Ratio", data);
      break;
    case kNPtoolTopo:
      postHelp("", data);
      postHelp("L-click next Topo type, R-click previous", data);
      break;
    case kNPtoolGeometry:
      postHelp("Geometry does not effect Topology", data);
      postHelp("L-click next Geometry type, R-click previous", data);
      break;
    case kNPtoolColor:
      postHelp("", data);
      postHelp("L-click next Color index, R-click previous", data);
      break;
    case kNPtoolTexture:
      postHelp("", data);
      break;
    case kNPtoolHide:
      postHelp("", data);
      postHelp("'~' key to Show ALL, '4' Hide ALL at branch level > 1", data);
      postHelp("L-click Show branches, R-click Hide branches", data);
      break;
    case kNPtoolTag:
      postHelp("", data);
      postHelp("L-click selects tag to edit, R-click hides Tag", data);
      break;
    case kNPtoolAlpha:
      postHelp("", data);
      postHelp("L-click reduces Alpha tranparency color, R-click increases opacity", data);
      break;
    case kNPtoolChannel:
      postHelp("", data);
      postHelp("L-click next Channel, R-click previous", data);
      break;
    case kNPtoolFreeze:
      postHelp("", data);
      postHelp("L-click Freezes node, R-click un-Freezes", data);
      break;
    case kNPtoolSetHigh:
      postHelp("", data);
      postHelp("L-click to Set Upper Limit, R-click clears Setpoint", data);
      break;
    case kNPtoolSetLow:
      postHelp("", data);
      postHelp("L-click to Set Lower Limit, R-click clears Setpoint", data);
      break;
    // A tool without a case posts no help, yet npPostTool still shows its name, or "Other" when
    // the value is outside the table.
    default:
      break;
  }
}

}  // namespace

// Returns a static string, so callers must not free it.
const char* npToolName(int tool) {
  // The tool value is the index, so the order here must follow the kNPtool constants. A list
  // shorter than kNPtoolCount still compiles and leaves null entries, which the range test below
  // lets through: add a name with each new tool.
  static const char* const names[kNPtoolCount] = {
      "None     ", "Select   ", "Create   ", "Link     ", "Combo    ", "Move     ", "Rotate   ",
      "Size     ", "Topo     ", "Geometry ", "Color    ", "Texture  ", "Hide     ", "Text Tag ",
      "Alpha    ", "Channel  ", "Freeze   ", "Set High ", "Set Low  "};
  if (tool < 0 || tool >= kNPtoolCount) return "Other    ";
  return names[tool];
}

// Names are padded to nine characters like those of npToolName, so the text keeps its length when
// the mode changes.
const char* npPickModeName(int mode) {
  switch (mode) {
    case 0: return "None     ";
    case kNPmodeCamera: return "Camera   ";
    case kNPmodeGrid: return "Grid     ";
    case kNPmodePin: return "Pin      ";
    default: return "Other    ";
  }
}

void npPostTool(NPnode* item, NPdata* data) {
  // This has to come before the thread test, because the request flag set there lives in data.
  if (!data) data = gData;
  if (!data) return;
  if (npOffGLThread()) {
    // the HUD items and the console belong to the main thread: the next frame shows it
    data->io.file.postToolRequest = 1;
    return;
  }
  NPconsole* console = &data->io.gl.overlay.console;
  int tool = data->io.mouse.tool;
  // Tag editing ends once another tool is current; with the Tag tool itself the console mode stays
  // as it is.
  if (console->mode == kNPconsoleModeTagEdit && tool != kNPtoolTag) {
    npConsoleSetMode(console, kNPconsoleModeOff);
    console->active = 0;
  }
  // The longest text is 6 characters of prefix, 9 of name and the terminator, 16 in all.
  char text[32];
  snprintf(text, sizeof text, "tool: %s", npToolName(tool));
  postToolHelp(tool, data);
  npHUDSetText(item ? item : npHUDItem(data, kNPhudTool), text);
  npPostStatus(text, data);
}

void npPostToolDrain(NPdata* data) {
  if (!data) data = gData;
  // The exchange reads and clears the flag in one step, before the post. Several requests made
  // between two drains give one post, showing the tool current at that moment, and a request
  // arriving during the post stays set for the next drain.
  if (data && data->io.file.postToolRequest.exchange(0)) npPostTool(nullptr, data);
}

// Unlike npPostTool, this has no fallback for a null data, no default item and no hand-over from
// other threads, so the caller supplies both pointers and calls it where the HUD may be written.
void npPostMode(NPnode* item, NPdata* data) {
  switch (data->io.mouse.pick_mode) {
    case kNPmodeCamera:
      postHelp("Camera mode allows navigating without effecting objects", data);
      postHelp("'N' key will create New sub-object Cameras", data);
      break;
    case kNPmodeGrid:
      postHelp("the Grid currently only responds to keyboard commands", data);
      postHelp("pressing 'Z' or Shift+Z will expand or compact entire scene height", data);
      break;
    case kNPmodePin:
      postHelp("use either the mouse or keyboard to create, delete or modify objects", data);
      postHelp("all 'tool' types effect Pin objects", data);
      break;
    default:
      break;
  }
  char text[32];
  snprintf(text, sizeof text, "mode: %s", npPickModeName(data->io.mouse.pick_mode));
  npHUDSetText(item, text);
  npPostStatus(text, data);
}

void npPostAxes(NPdata* data) {
  const unsigned char* lock = data->io.axisLock;
  char text[16] = "axes: ";
  // n is the next free index, starting just past the 6-character prefix. With X and Z locked it
  // goes 6, 7, 8 and the text is "axes: XZ"; all three locks end at index 9, well inside the 16
  // bytes.
  int n = 6;
  if (lock[0]) text[n++] = 'X';
  if (lock[1]) text[n++] = 'Y';
  if (lock[2]) text[n++] = 'Z';
  text[n] = '\0';
  // n still at 6 means no lock added a letter, so "None" is written over the terminator at index 6
  // and brings its own.
  if (n == 6) snprintf(text + 6, sizeof text - 6, "%s", "None");
  npPostStatus(text, data);
}
