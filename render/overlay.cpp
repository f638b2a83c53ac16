#include "render/overlay.h"

#include <GL/glew.h>
#include <cstdio>

#include "core/npdata.h"
#include "render/hud_text.h"
#include "render/hud.h"
#include "render/tag_draw.h"

namespace {

enum {
  kTagsFlag = 0,  // text tags
  kHUDFlag = 1,   // HUD items
  kFPSFlag = 3,   // frame rate
  kGroupFlag = 4  // frame rate, console and HUD items
};

}  // namespace

void npDrawHUD(NPdata* data) {
  NPgl* gl = &data->io.gl;
  NPoverlay* overlay = &gl->overlay;
  const bool pick = gl->pickPass != 0;

  // A load thread asks for the tool text; only this thread writes the HUD titles.
  npPostToolDrain(data);

  // No drawing area: nothing to draw, and no scale to draw it at.
  if (gl->height <= 0 || gl->width <= 0) {
    overlay->tags.textTagCount = 0;
    return;
  }

  // The overlay's own state ends with it; the next pass starts from what the draw pass set.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glPushMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glLineWidth(1.0f);
  if (pick) {
    glDisable(GL_BLEND);  // ids must reach the buffer unmixed
  } else if (gl->alpha_mode != 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }

  const float scale = kNPhudScale / (float)gl->height;
  glScalef(scale, scale, scale);

  if (overlay->displayFlags[kTagsFlag])
    npDrawTextTags();
  else
    overlay->tags.textTagCount = 0;

  // The region is a drag rectangle, not a thing to pick: a pick frame leaves it out.
  if (data->io.mouse.tool == kNPtoolSelect && !pick) npDrawSelectRegion();

  const NPconsole* console = &overlay->console;
  if (overlay->displayFlags[kGroupFlag]) {
    if (overlay->displayFlags[kFPSFlag] && console->level > 1) npDrawFPS(data);
    npDrawConsole(data);
    if (overlay->displayFlags[kHUDFlag] && console->level > 1 && console->mode != kNPconsoleModeDB)
      npDrawHUDItems(data);
  }
  glPopMatrix();
  glPopAttrib();
}

void npDrawSelectRegion(void) {
  NPdata* data = gData;
  if (!data) return;
  NPtool* tool = data->ctrl.toolRecord[0];
  NPnode* region = tool ? tool->regionNode : nullptr;
  if (!region || region->hide) return;
  const NPgl* gl = &data->io.gl;

  // stays for the rest of this frame's overlay
  glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);

  glPushMatrix();
  glTranslatef(-gl->width / 2.0f, -gl->height / 2.0f, 0.0f);
  glTranslatef(region->translate.x, region->translate.y, 0.0f);
  const float w = region->translate_vec.x, h = region->translate_vec.y;

  // the overlay culls no faces, so a rectangle dragged up or left (wound the other way) shows
  glColor4ub(64, 32, 0, 100);
  npDrawRect(0.0f, 0.0f, w, h);
  glColor4ub(255, 255, 0, 100);
  npDrawBoxBorder(w, h);
  glPopMatrix();
}

void npUpdateFPSTag(NPdata* data) {
  NPtextTag* tag = &data->io.gl.overlay.fpsTag;
  double dt = data->io.deltaTime;
  snprintf(tag->title, sizeof tag->title, "FPS:%6.2f", dt != 0.0 ? 1.0 / dt : 0.0);
  npLayoutTag(tag);
}

void npDrawFPS(NPdata* data) {
  const NPgl* gl = &data->io.gl;
  if (gl->pickPass) return;
  npUpdateFPSTag(data);
  glPushMatrix();
  glTranslatef(gl->width / 2.0f - 105.0f, gl->height / 2.0f - 25.0f, 0.0f);
  npDrawTag(&data->io.gl.overlay.fpsTag);
  glPopMatrix();
}

int npConsoleRows(const NPdata* data) {
  const NPconsole* console = &data->io.gl.overlay.console;
  if (console->mode == kNPconsoleModeDB) return kNPconsoleLines;
  switch (console->level) {
    case 1: return 1;
    case 2: return 3;
    case 3: return kNPconsoleLines;
    default: return 0;
  }
}

void npDrawConsole(NPdata* data) {
  const NPgl* gl = &data->io.gl;
  const NPconsole* console = &gl->overlay.console;
  if ((console->level == 0 && console->mode == 0) || gl->pickPass) return;

  const int rows = npConsoleRows(data);
  const float rowHeight = (float)kNPconsoleRowHeight;
  glColor4ub(console->boxColor.r, console->boxColor.g, console->boxColor.b, console->boxColor.a);
  glPushMatrix();
  glTranslatef(console->screenX, console->screenY, 0.0f);
  npDrawRect(0.0f, 0.0f, console->boxWidth, rows * rowHeight + 8.0f);

  const NPubyteRGBA& text = console->textColor;
  glColor4ub(text.r, text.g, text.b, text.a);
  glTranslatef(4.0f, 7.0f, 0.0f);
  int newest = console->lineIndex % kNPconsoleLines;
  if (newest < 0) newest += kNPconsoleLines;
  for (int i = 0; i < rows; i++) {
    int line = (newest - i) % kNPconsoleLines;
    if (line < 0) line += kNPconsoleLines;
    glRasterPos2f(0.0f, rowHeight * i);
    npDrawBitmapTextN(console->lines[line], kNPconsoleLineLength);
  }

  if (console->active) {
    const float column = (float)kNPconsoleColumnWidth;
    if (data->io.blink) {
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
      glRasterPos2f(console->cursorColumn * column, console->cursorLine * rowHeight);
      npDrawBitmapText("_");
      glDisable(GL_COLOR_LOGIC_OP);
    } else if (console->selectAll) {
      const float right = console->cursorColumn * column;
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
      npDrawRect(7.0f, -4.0f, right, 12.0f);
      glDisable(GL_COLOR_LOGIC_OP);
      glColor4ub(0, 0, 0, 64);
      npDrawRect(7.0f, -4.0f, right, 12.0f);
    }
  }
  glPopMatrix();
}
