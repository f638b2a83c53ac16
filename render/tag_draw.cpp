/*
 * Paints the node tags collected for the frame, then empties the list, so it has to be filled
 * again before the next overlay. npDrawTextTags moves the origin to each node's screen position
 * and npDrawNodeTag paints box, border and text there, later parts over earlier ones. The small
 * helpers set no colour or position of their own: they use GL's current colour and raster
 * position, so callers set those first.
 */
#include "render/tag_draw.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <climits>
#include <cstring>

#include "core/msg.h"
#include "core/npdata.h"
#include "render/nodes.h"

void npDrawBitmapTextN(const char* text, int length) {
  if (!text) return;
  // The length test comes first, so text without a terminator is not read past length.
  for (int i = 0; i < length && text[i]; i++)
    glutBitmapCharacter(GLUT_BITMAP_9_BY_15, (unsigned char)text[i]);
}

void npDrawBitmapText(const char* text) { npDrawBitmapTextN(text, INT_MAX); }

int npTagVisibleSpan(const NPtextTag* tag, int* first) {
  *first = 0;
  if (!tag) return 0;
  const int length = (int)strnlen(tag->title, kNPtagTitleMax);
  int size = tag->titleSize;
  if (size < 0 || size > length) size = length;
  // Equal lengths mean the whole title is shown. Otherwise only the link text is: with linkStart 1
  // and linkEnd 4, first becomes 1 and the result is 4, as linkEnd is inclusive.
  if (size == tag->visibleLength) return size;

  // a link title: its text, from linkStart through linkEnd, kept inside the title
  int start = tag->linkStart, end = tag->linkEnd;
  if (start < 0) start = 0;
  if (end > length - 1) end = length - 1;
  // Also catches an empty title, where end has become -1, and a linkStart past the end.
  if (start > end) return 0;
  *first = start;
  return end - start + 1;
}

void npDrawRect(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

void npDrawBoxBorder(float w, float h) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(1.0f, 2.0f);
  glVertex2f(w - 2.0f, 2.0f);
  glVertex2f(w - 2.0f, h - 1.0f);
  glVertex2f(1.0f, h - 1.0f);
  glEnd();
}

void npDrawNodeTag(NPnode* node, NPdata* data) {
  if (!node || node->hide) return;
  NPtextTag* tag = node->textTag;
  if (!tag) return;
  const float w = tag->boxWidth, h = tag->boxHeight;

  // A pick frame fills the box with the id colour and leaves out the text, so a click on a letter
  // still finds the node.
  if (data->io.gl.pickPass) {
    npSetPickColor(node->id);
    npDrawRect(0.0f, 0.0f, w, h);
    return;
  }

  glColor4ub(tag->boxColor.r, tag->boxColor.g, tag->boxColor.b, tag->boxColor.a);
  npDrawRect(0.0f, 0.0f, w, h);

  // In mode 1 the node's colour goes to the border and the text keeps the tag's own; otherwise
  // there is no border and the text takes the node's colour.
  if (node->tag_mode == 1) {
    unsigned char alpha = node->type == kNodeHUD ? node->color.a : 128;
    glColor4ub(node->color.r, node->color.g, node->color.b, alpha);
    npDrawBoxBorder(w, h);
    glColor4ub(tag->textColor.r, tag->textColor.g, tag->textColor.b, tag->textColor.a);
  } else {
    glColor4ub(node->color.r, node->color.g, node->color.b, 205);
  }

  // the raster position takes the colour set before it
  glRasterPos2f((float)kNPtagTextX, (float)kNPtagTextY);
  int first = 0;
  int count = npTagVisibleSpan(tag, &first);
  npDrawBitmapTextN(tag->title + first, count);
}

void npDrawTag(NPtextTag* tag) {
  if (!tag) return;
  const float w = tag->boxWidth, h = tag->boxHeight;
  glColor4ub(tag->boxColor.r, tag->boxColor.g, tag->boxColor.b, tag->boxColor.a);
  npDrawRect(0.0f, 0.0f, w, h);
  glColor4ub(tag->borderColor.r, tag->borderColor.g, tag->borderColor.b, tag->borderColor.a);
  npDrawBoxBorder(w, h);
  glColor4ub(tag->textColor.r, tag->textColor.g, tag->textColor.b, tag->textColor.a);
  glRasterPos2f((float)kNPtagTextX, (float)kNPtagTextY);
  npDrawBitmapTextN(tag->title, kNPtagTitleMax);
}

void npDrawTextTags(void) {
  NPdata* data = gData;
  if (!data) return;
  NPgl* gl = &data->io.gl;
  NPtags* tags = &gl->overlay.tags;

  int count = tags->textTagCount;
  if (count > kNPtagListMax) count = kNPtagListMax;
  glPushMatrix();
  glTranslatef(-gl->width / 2.0f, -gl->height / 2.0f, 0.0f);
  for (int i = 0; i < count; i++) {
    NPnode* node = tags->textTagList ? tags->textTagList[i] : nullptr;
    if (!node) {
      npPrintf("err 4901 - null node in text tags list");
      continue;
    }
    glPushMatrix();
    glTranslatef(node->screen.x, node->screen.y, 0.0f);
    npDrawNodeTag(node, data);
    glPopMatrix();
  }
  // Reset after drawing, or the next frame's tags would be added behind these.
  tags->textTagCount = 0;
  glPopMatrix();
}
