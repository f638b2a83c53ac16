// The scene part of start-up: the node tables and the fixed roots 0 to 2.
#include <cstdlib>
#include <cstring>

#include "core/camera_preset.h"
#include "core/scene_init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/select.h"

namespace {

// The program cannot run without its fixed roots.
NPnode* fixedNode(int type, NPnode* parent, NPdata* data) {
  NPnode* node = npNodeNew(type, parent, data);
  if (!node) {
    npPrintf("err 4222 - could not create the fixed root nodes, cannot run app\n");
    exit(1);
  }
  return node;
}

}  // namespace

void npInitScene(NPdata* data) {
  NPmsgQue* msg = &data->io.msg;
  msg->queIndex = 0;
  memset(msg->que, 0, sizeof(msg->que));

  npInitMapNodes(&data->map);
  NPnode** roots = data->map.roots;

  fixedNode(kNodeDefault, nullptr, data);  // roots[0], the world root, id 1

  NPnode* camera = fixedNode(kNodeCamera, nullptr, data);  // roots[1], the main camera
  camera->translate = {-27.0f, -25.0f, 9.0f};
  camera->rotate = {75.0f, 30.0f, 0.0f};
  for (int preset = 1; preset <= 3; preset++)  // top, front, side
    npSetCameraPreset(preset, fixedNode(kNodeCamera, camera, data));

  NPnode* grid = fixedNode(kNodeGrid, nullptr, data);  // roots[2], the main grid
  grid->texture_id = 1;

  npSelectNode(roots[1], data);
}
