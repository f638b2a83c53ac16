// Applying one OSC message on the main thread: map item by address, commands, the XY pad,
// setting writes and the rows of the track loader's line source.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "channels/ch_types.h"
#include "core/fields.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/palette.h"
#include "ctrl/cmd_types.h"
#include "files/map_item.h"
#include "input/input_types.h"
#include "net/osc.h"

namespace {

// The last XY pad position; a pad that jumps further than these starts a new drag.
float gOscLastX = 0.5f;
float gOscLastY = 0.5f;
const float kPadJump = 0.1f;
const float kPadJumpUp = 0.15f;
const double kPadScale = 1.5;  // window sizes per unit of the pad

// The command dispatcher and the pointer drag sit above this layer; start-up hands them over.
NPoscCommandFn gOscCommand = nullptr;
NPoscMotionFn gOscMotion = nullptr;

// A message that arrived while start-up had not yet enabled commands keeps its settings but not
// its command, as a command run at that time would have been refused.
bool gOscRefuse = false;

void dispatchCommand(int code, NPdata* data) {
  if (gOscRefuse) {
    npPrintf("err 6238 -  npCtrlCommand called before initialized\n");
    return;
  }
  if (gOscCommand) gOscCommand(code, data);
}

// The numeric value of an argument; false for strings and types without a value.
bool argNumber(char tag, const void* argument, double* value) {
  if (!argument) return false;
  if (tag == 'f') {
    float f;
    memcpy(&f, argument, sizeof f);
    *value = f;
    return true;
  }
  if (tag == 'i') {
    int32_t i;
    memcpy(&i, argument, sizeof i);
    *value = i;
    return true;
  }
  return false;
}

// Window coordinates from a pad position; saturates instead of overflowing.
int toPixel(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return (int)v;
}

// A button sends 1 on press and 0 on release: select-all deselects and a motion stops on 0.
void runCommand(int code, double v, NPdata* data) {
  bool on = v != 0.0;
  if (code == kNPcmdSelectAll) {
    dispatchCommand(on ? kNPcmdSelectAll : kNPcmdSelectNone, data);
    return;
  }
  if (code >= kNPcmdMoveXPos && code <= kNPcmdScaleRate && (code - kNPcmdMoveXPos) % 2 == 0) {
    dispatchCommand(on ? code : code + 1, data);  // code + 1 is the matching stop
    return;
  }
  if (on) dispatchCommand(code, data);
}

// Two numbers: hue and lightness of the background, and a drag of the pointer.
void applyPad(NPmapItem* item, const char* typeTags, const void* const* arguments, NPdata* data) {
  double x = 0.0, y = 0.0;
  // a pad needs two numbers; anything else is not a pad position
  if (!argNumber(typeTags[0], arguments[0], &x) || !argNumber(typeTags[1], arguments[1], &y))
    return;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  float fx = (float)x, fy = (float)y;
  float dx = fx - gOscLastX;
  float dy = fy - gOscLastY;
  gOscLastX = fx;
  gOscLastY = fy;

  npPostMsgf(kNPmsgStatus, data, "%s: %d", item->elementA ? item->elementA : "",
             data->io.gl.subsample);

  // hue and lightness outside the pad's 0 to 1 give no colour (far out, an infinite one)
  float r = 0.0f, g = 0.0f, b = 0.0f;
  npHSLtoRGB(std::clamp(fx, 0.0f, 1.0f), 1.0f, std::clamp(fy, 0.0f, 1.0f), &r, &g, &b);
  data->io.background_rgba[0] = r;
  data->io.background_rgba[1] = g;
  data->io.background_rgba[2] = b;
  data->io.background_rgba[3] = 1.0f;

  NPmouse* mouse = &data->io.mouse;
  if (mouse->cam_mode == kNPmouseModeNull) mouse->cam_mode = kNPmouseModeDragXY;

  int px = toPixel((double)data->io.gl.width * fx * kPadScale);
  int py = toPixel((double)data->io.gl.height * fy * kPadScale);
  if (dx < -kPadJump || dx > kPadJump || dy < -kPadJump || dy > kPadJumpUp) {
    // a jump starts a new drag instead of swinging the view, as a button press does
    mouse->previous = {px, py};
    mouse->deltaAvg = {0.0f, 0.0f};
    mouse->flySpeed = 0.0f;
  }
  if (gOscMotion) gOscMotion(px, py);
}

// The arguments into the item's value, converted component by component to the item's own
// type letters; strings into text values, bounded by the setting.
void writeValue(NPmapItem* item, int count, const char* typeTags, const void* const* arguments) {
  if (!item->mapRef) return;  // the null item has no setting
  const char* letters = item->typeTagA ? item->typeTagA : "";
  int components = (int)strlen(letters);
  for (int i = 0; i < count; i++) {
    if (typeTags[i] == 's') {
      if (item->valueType == kNPtypeString && arguments[i])
        npMapItemSetText(item, (const char*)arguments[i], -1);
      continue;
    }
    double v = 0.0;
    if (!argNumber(typeTags[i], arguments[i], &v) || !std::isfinite(v)) continue;
    if (i >= components) continue;
    if (letters[i] == 'f') {
      float f = (float)v;
      if (std::isfinite(f)) npMapItemSetWord(item, i, &f);
    } else if (letters[i] == 'i') {
      if (v < -2147483648.0 || v > 2147483647.0) continue;
      long long rounded = llround(v);
      if (!npMapItemIntInRange(item, i, rounded)) continue;
      int n = (int)rounded;
      npMapItemSetWord(item, i, &n);
    }
  }
}

// One row of the track loader's OSC line source: the arguments joined by commas, with the
// spare last character that every track line carries.
void trackRow(int count, const char* typeTags, const void* const* arguments, NPdata* data) {
  if (count <= 0) return;
  char line[kNPchLineMax + 1];
  int used = 0;
  for (int i = 0; i < count && used < kNPchLineMax; i++) {
    int room = kNPchLineMax - used;
    double v = 0.0;
    int n = 0;
    if (typeTags[i] == 's' && arguments[i])
      n = snprintf(line + used, (size_t)room + 1, "%s,", (const char*)arguments[i]);
    else if (typeTags[i] == 'i' && argNumber('i', arguments[i], &v))
      n = snprintf(line + used, (size_t)room + 1, "%d,", (int)v);
    else if (typeTags[i] == 'f' && argNumber('f', arguments[i], &v))
      n = snprintf(line + used, (size_t)room + 1, "%.9g,", v);
    else
      n = snprintf(line + used, (size_t)room + 1, ",");
    used += n < room ? n : room;
  }
  line[used] = '\0';
  npOscPushLine(line, data);
}

}  // namespace

float npOscLastX(void) { return gOscLastX; }
float npOscLastY(void) { return gOscLastY; }

void npOscSetHooks(NPoscCommandFn command, NPoscMotionFn motion) {
  gOscCommand = command;
  gOscMotion = motion;
}

void npOscRefuseCommands(bool refuse) { gOscRefuse = refuse; }

void npOscReceiveMessage(const char* address, const char* typeTags, const void* const* arguments,
                         NPdata* data) {
  if (!data) data = gData;
  if (!data || !address) return;
  int count = typeTags && arguments ? (int)strnlen(typeTags, kNPoscArgMax) : 0;
  if (!typeTags) typeTags = "";

  if (strcmp(address, kNPoscTrackRowAddress) == 0) {
    trackRow(count, typeTags, arguments, data);
  } else {
    NPmapItem* item = npMapOscAddressToItem(address, data);
    if (!item) return;  // the lookup has printed the address

    double v = 0.0;
    if (count == 1 && (!argNumber(typeTags[0], arguments[0], &v) || !std::isfinite(v))) v = 0.0;
    // a message without arguments runs nothing
    if (item->elementID == kNPelementCommand && count > 0) runCommand(item->itemA, v, data);

    if (count == 2)
      applyPad(item, typeTags, arguments, data);
    else
      writeValue(item, count, typeTags, arguments);
  }

  int echo = data->io.osc.echoLevel;
  if (echo != 0) npPostMsgf(echo, data, "RX OSC : %s", address);
}
