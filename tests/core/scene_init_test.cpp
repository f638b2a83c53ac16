// The scene part of start-up: the fixed roots 0 to 2 and the current camera.
#include "core/camera_preset.h"
#include "scene_util.h"
#include "support/fixture.h"

namespace {

TEST(SceneInit, BuildsTheFixedRoots) {
  SceneCapture out;
  NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
  gData = data;
  npInitTags(&data->io.gl.overlay.tags);
  data->io.msg.queIndex = 9;
  snprintf(data->io.msg.que[3], sizeof(data->io.msg.que[3]), "%s", "stale");
  npInitScene(data);
  NPmap* m = &data->map;

  EXPECT_EQ(data->io.msg.queIndex, 0);
  EXPECT_EQ(data->io.msg.que[3][0], '\0');
  EXPECT_STREQ(m->hintText, "Press '1' key to get hints!!!");
  EXPECT_EQ(m->nodeRootCount, 3);
  EXPECT_EQ(m->nodeTotal, 6);
  EXPECT_EQ(gLastNodeID, 6);

  NPnode* world = m->roots[0];
  EXPECT_EQ(world->id, 1);
  EXPECT_EQ(world->type, kNodeDefault);
  EXPECT_EQ(world->data, nullptr);
  EXPECT_EQ(world->childCount, 0);

  NPnode* cam = m->roots[1];
  EXPECT_EQ(cam->id, 2);
  EXPECT_EQ(cam->type, kNodeCamera);
  ASSERT_NE(cam->data, nullptr);
  EXPECT_EQ(((NPcamera*)cam->data)->id, 2);
  EXPECT_EQ(cam->translate.x, -27.0f);
  EXPECT_EQ(cam->translate.y, -25.0f);
  EXPECT_EQ(cam->translate.z, 9.0f);
  EXPECT_EQ(cam->rotate.x, 75.0f);
  EXPECT_EQ(cam->rotate.y, 30.0f);
  EXPECT_EQ(cam->rotate.z, 0.0f);

  // Three child cameras, ids 3 to 5, at the top, front and side presets.
  ASSERT_EQ(cam->childCount, 3);
  NPfloatXYZ t[3] = {{-0.5f, 0, 571.75f}, {0, -90, 7}, {85, 0, 7}};
  NPfloatXYZ r[3] = {{0, 0, 0}, {90, 0, 0}, {90, -90, 0}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    NPnode* c = cam->children[i];
    EXPECT_EQ(c->id, 3 + i);
    EXPECT_EQ(c->type, kNodeCamera);
    EXPECT_EQ(c->parent, cam);
    EXPECT_EQ(c->branch_level, 1);
    EXPECT_EQ(c->trigger_lo.z, 0);
    EXPECT_EQ(c->translate.x, t[i].x);
    EXPECT_EQ(c->translate.y, t[i].y);
    EXPECT_EQ(c->translate.z, t[i].z);
    EXPECT_EQ(c->rotate.x, r[i].x);
    EXPECT_EQ(c->rotate.y, r[i].y);
    EXPECT_EQ(c->rotate.z, r[i].z);
    EXPECT_EQ(m->nodeID[3 + i], c);
  }

  NPnode* grid = m->roots[2];
  EXPECT_EQ(grid->id, 6);
  EXPECT_EQ(grid->type, kNodeGrid);
  EXPECT_EQ(grid->texture_id, 1);
  EXPECT_EQ(grid->segments.x, 12);

  EXPECT_EQ(m->currentNode, cam);
  EXPECT_EQ(m->currentCam, cam);
  EXPECT_EQ(m->currentRootIndex, 1);
  EXPECT_EQ(m->currentPin, nullptr);
  EXPECT_EQ(m->currentGrid, nullptr);
  EXPECT_STREQ(world->textTag->title, "id: 1");
  EXPECT_STREQ(grid->textTag->title, "id: 6");
  EXPECT_EQ(out.text(), "");  // start-up of the scene prints nothing
}

TEST(SceneInit, AFailedFixedRootEndsTheProgram) {
  EXPECT_EXIT(
      {
        NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
        gData = data;
        npInitTags(&data->io.gl.overlay.tags);
        static int calls;
        calls = 0;
        // The five tables, then the world root's first block.
        gNodeCalloc = [](size_t n, size_t s) -> void* { return ++calls == 6 ? nullptr : calloc(n, s); };
        npSetOutput(stderr);
        npInitScene(data);
      },
      ::testing::ExitedWithCode(1), "err 4222 - could not create the fixed root nodes");
}

}  // namespace

namespace {

// The whole first start-up stage builds the same roots, prints nothing of its own about them,
// and leaves the main camera current.
TEST(SceneInit, TheFirstStartUpStageHoldsTheFixedRoots) {
  NPtestArgs args;
  std::string printed;
  NPdata* data = npTestInitData(args, &printed);
  ASSERT_NE(data, nullptr);
  NPmap* m = &data->map;
  ASSERT_GE(m->nodeRootCount, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(m->roots[i]->id, i == 0 ? 1 : i == 1 ? 2 : 6);
  EXPECT_EQ(m->roots[1]->childCount, 3);
  EXPECT_EQ(m->roots[2]->texture_id, 1);
  EXPECT_EQ(m->currentNode, m->roots[1]);
  EXPECT_EQ(m->currentRootIndex, 1);
  EXPECT_EQ(printed.find("err"), std::string::npos) << printed;
  // The record tag store is ready once the overlay is set up.
  EXPECT_NE(data->io.gl.overlay.tags.recordList, nullptr);
  EXPECT_NE(data->io.gl.overlay.tags.recordIndex, nullptr);
}

}  // namespace
