#include "input/input.h"

#include "core/npdata.h"
#include "input/hud_action.h"
#include "input/key.h"
#include "input/mouse.h"
#include "render/glut.h"

int npInputDrain(NPdata* data) {
  if (!data) data = gData;
  if (!data) return 0;
  npOnGLThread();  // names the frame thread the main one when start-up has not
  npKeyFlushReleases(data);
  int moves = npMouseDrainMotion(data);
  npPostToolDrain(data);
  return moves;
}
