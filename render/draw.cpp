/*
 * Draws one frame: npGLDrawScene chooses the camera and the draw buffer, clears, draws the nodes
 * through drawView and then the overlay under a fixed view of its own. The same path serves the
 * window, a thumbnail's framebuffer and a pick render, where pickPass turns off lighting, blending
 * and dithering so that ids keep their exact colours. The steps share GL state and data->io.gl, so
 * their order matters.
 */
#include "render/draw.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>

#include "core/msg.h"
#include "render/glut.h"
#include "render/nodes.h"
#include "render/overlay.h"
#include "render/xform.h"
#include "video/capture.h"

namespace {

// Mode 1 lasts for one call: that view goes without normalization and the mode moves on to 2,
// which enables it from the next call on.
void setNormalize(NPgl* gl) {
  if (gl->normalizeMode == 1) {
    glDisable(GL_NORMALIZE);
    gl->normalizeMode = 2;
  } else if (gl->normalizeMode == 2) {
    glEnable(GL_NORMALIZE);
  } else {
    glDisable(GL_NORMALIZE);
  }
}

// The camera's view, its matrices, the lights and the scene pass.
void drawView(NPnode* camNode, NPdata* data) {
  NPgl* gl = &data->io.gl;
  glLoadIdentity();
  const NPfloatXYZ& eye = camNode->translate;
  const NPfloatXYZS& dir = camNode->rotate_vec;
  // The 1e-10 keeps a camera looking straight up or down from being parallel to the z up vector,
  // which would leave gluLookAt no sideways axis. The sum is made in double because a float near
  // 100 would lose so small a step.
  gluLookAt(eye.x, eye.y, eye.z, (double)eye.x + dir.x, (double)eye.y + dir.y + 1e-10,
            (double)eye.z + dir.z, 0.0, 0.0, 1.0);

  NPcamera* cam = (NPcamera*)camNode->data;
  if (cam) {
    glGetFloatv(GL_MODELVIEW_MATRIX, cam->modelView);
    npInvertMatrixf(cam->modelView, cam->inverseModelView);  // singular: the last inverse stays
  }

  npGLLighting(data);
  glEnable(GL_CULL_FACE);
  glShadeModel(gl->shadeModel == 1 ? GL_SMOOTH : GL_FLAT);
  setNormalize(gl);
  npDrawNodes(data);
}

}  // namespace

void npGLLighting(NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (gl->pickPass) {
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    const float* bg = data->io.background_rgba;
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
  }

  // This runs in a pick too, but no case enables blending, so it stays off there.
  switch (gl->alpha_mode) {
    case 0: glDisable(GL_BLEND); break;
    case 2: glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR); break;
    case 3: glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
    default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  }

  static const GLfloat pos0[4] = {-1500.0f, 1200.0f, -1800.0f, 1.0f};
  static const GLfloat pos1[4] = {1500.0f, -1200.0f, 1800.0f, 1.0f};
  static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  static const GLfloat dark[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  // GL multiplies a light position by the current model-view matrix. drawView has just loaded the
  // camera there, so the lights stay fixed in the world while the camera moves.
  glLightfv(GL_LIGHT0, GL_POSITION, pos0);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, dark);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT1, GL_POSITION, pos1);
  glLightfv(GL_LIGHT1, GL_SPECULAR, white);
  glLightfv(GL_LIGHT1, GL_AMBIENT, dark);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
}

void npGLDrawScene(NPdata* data) {
  if (!npOnGLThread()) {
    npGLThreadRefused("npGLDrawScene");
    return;
  }
  NPgl* gl = &data->io.gl;
  NPmap* map = &data->map;
  const bool pick = gl->pickPass != 0;

  // The fallback root can itself be null; the camera view is then skipped below and the overlay is
  // still drawn.
  if (!map->currentCam) {
    map->currentCam = map->roots[1];
    npPostMsg("err 2354 - currentCam is NULL", kNPmsgErr, data);
  }
  NPnode* camNode = map->currentCam;

  if (data->io.mouse.cursorUpdate) {
    glutSetCursor(data->io.mouse.tool == kNPtoolSelect ? GLUT_CURSOR_CROSSHAIR
                                                        : GLUT_CURSOR_INHERIT);
    data->io.mouse.cursorUpdate = 0;
  }

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_NORMALIZE);

  // Everything goes to the back buffer, which the swap shows (a pick is never seen), or to the
  // framebuffer a thumbnail bound.
  GLint offscreen = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &offscreen);
  glDrawBuffer(offscreen ? GL_COLOR_ATTACHMENT0 : GL_BACK);

  // A pick needs a clean id 0 background and the nearest node in front, whatever the mode.
  const bool accumulate = data->io.backgroundMode == 2 && !pick;
  if (pick) {
    glDisable(GL_DITHER);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glEnable(GL_DITHER);
    if (!accumulate) {
      const float* bg = data->io.background_rgba;
      glClearColor(bg[0], bg[1], bg[2], bg[3]);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
  }

  npUpdateVideoTextures();

  // Accumulating leaves the depth buffer uncleared, so a depth test would let shapes of earlier
  // frames hide new ones.
  if (!accumulate) glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glEnable(GL_NORMALIZE);

  glViewport(0, 0, gl->width, gl->height);
  glMatrixMode(GL_MODELVIEW);

  if (camNode) {
    if (gl->stereo && !pick && !offscreen) {
      glDrawBuffer(GL_BACK_RIGHT);
      drawView(camNode, data);
      glMatrixMode(GL_MODELVIEW);
      glDrawBuffer(GL_BACK_LEFT);
    }
    drawView(camNode, data);
  }

  glPushMatrix();
  glLoadIdentity();
  // Looks down -z from z 100. The 1e-10 in y again avoids a view parallel to the up vector, and it
  // makes +y point up and +x point right on the screen.
  gluLookAt(0.0, 0.0, 100.0, 0.0, 1e-10, 99.0, 0.0, 0.0, 1.0);
  npDrawHUD(data);
  glPopMatrix();

  GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    npPrintf("err: 2388 - OpenGL error: %d\n", (int)err);
    // GL can hold several error flags; emptying them keeps this frame's errors out of the next
    // report.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
}
