#include "render/links.h"

#include <GL/glew.h>
#include <cmath>
#include <vector>

#include "core/msg.h"
#include "render/geometry.h"
#include "render/nodes.h"
#include "render/pass.h"

namespace {

// The link's line from A to B, its stretched shape and its marks, from both ends' world
// positions of this pass.
void drawLink(NPnode* link, NPdata* data) {
  NPnode* a = link->parent;
  NPnode* b = (link->children && link->childCapacity > 0) ? link->children[0] : nullptr;
  if (!a || !b) {
    npPostMsg("err 7422 - link parent missing", kNPmsgErr, data);
    return;
  }
  if (link->hide || a->hide || b->hide) return;

  const float dx = a->world.x - b->world.x;
  const float dy = a->world.y - b->world.y;
  const float dz = a->world.z - b->world.z;
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);

  link->world.x = a->world.x - dx * 0.5f;
  link->world.y = a->world.y - dy * 0.5f;
  link->world.z = a->world.z - dz * 0.5f;

  NPmat f = gPass.view;
  npMatTranslate(f, a->world.x, a->world.y, a->world.z);

  // Two ends at one place have no direction: the link has no line or shape to orient, and its
  // tag sits on the ends.
  if (!(len > 1e-6f) || !std::isfinite(len)) {
    npPassProject(f, &link->tag_offset.x, &link->screen.x);
    if (link->tag_mode) npTagListAdd(link, data);
    return;
  }

  const float far[3] = {-dx, -dy, -dz};
  npPassItem(kNPitemLinkLine, link, f, 0, far, data);

  const float ux = dx / len, uy = dy / len;
  float uz = dz / len;
  if (uz > 1.0f) uz = 1.0f;
  if (uz < -1.0f) uz = -1.0f;
  npMatRotate(f, std::atan2(uy, ux) * 57.29578f - 90.0f, 0.0f, 0.0f, 1.0f);
  npMatRotate(f, std::asin(uz) * 57.29578f + 90.0f, 1.0f, 0.0f, 0.0f);
  npMatScale(f, link->ratio, link->ratio, len * 0.5f);
  npMatTranslate(f, 0.0f, 0.0f, 1.0f);

  npPassProject(f, &link->tag_offset.x, &link->screen.x);
  npPassShape(link, f, data, false);
  if (link->tag_mode) npTagListAdd(link, data);

  if (!gPass.pick && (link->selected || link == data->map.currentNode)) {
    npMatScale(f, 1.1f, 1.1f, 1.4142f);
    npPassItem(kNPitemLinkMarks, link, f, 0, nullptr, data);
  }
}

// One grid in its parent's frame f; f becomes the frame its child grids are placed in. False in
// a pick render that does not pick grids (nothing of it or below it is drawn).
bool drawOneGrid(NPnode* grid, NPmat& f, NPdata* data) {
  const bool pick = data->io.gl.pickPass != 0;
  if (pick) {
    if (data->io.mouse.pick_mode != kNPmodeGrid) return false;
    const int id = grid->id;
    npPrintf("r: %d   g: %d   b: %d\n", (id >> 16) & 0xFF, (id >> 8) & 0xFF, id & 0xFF);
    npSetPickColor(id);
  }

  const bool nested = grid->branch_level > 0;
  if (nested) glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);

  // The counts come from files and commands: held to what one frame can draw.
  const int cellsX = npGridCount(grid->segments.x, kNPgridCellsMax);
  const int cellsY = npGridCount(grid->segments.y, kNPgridCellsMax);
  const int layers = npGridCount(grid->segments.z, kNPgridLayersMax);
  const float w = cellsX * grid->aux_a.x;
  const float h = cellsY * grid->aux_a.y;

  npMatTranslate(f, grid->translate.x, grid->translate.y, grid->translate.z);
  npMatRotate(f, grid->rotate.y, 0.0f, 0.0f, -1.0f);
  npMatRotate(f, grid->rotate.x, -1.0f, 0.0f, 0.0f);
  npMatRotate(f, grid->rotate.z, 0.0f, 0.0f, -1.0f);
  npMatScale(f, grid->scale.x, grid->scale.y, grid->scale.z);
  npMatTranslate(f, -w / 2.0f, -h / 2.0f, 0.0f);
  glLoadMatrixf(f.m);
  // A texture name that names no texture yet (no image loaded) would paint a blank white sheet
  // over the grid, so the quad waits for a real texture; a pick always fills it.
  const bool textured = !pick && npNodeTextured(grid);
  if (textured || pick) {
    if (textured) {
      glColor4ub(255, 255, 255, nested ? grid->color.a : 255);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, grid->texture_id);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      // the quad carries its own coordinates; a textured node may have left generation on
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, -0.4f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(w, 0.0f, -0.4f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(w, h, -0.4f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(0.0f, h, -0.4f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }

  if (!grid->hide) {
    if (!pick) glColor4ub(grid->color.r, grid->color.g, grid->color.b, grid->color.a);
    npLineWidth(grid->line_width);
    const bool current = grid == data->map.currentNode;
    glBegin(GL_LINES);
    for (int k = 0; k <= layers; k++) {
      const float z = k * grid->aux_a.z;
      if (current) {
        if (!pick) glColor4ub(255, 255, 0, 192);
        glVertex3f(0, 0, z); glVertex3f(w, 0, z);
        glVertex3f(w, 0, z); glVertex3f(w, h, z);
        glVertex3f(w, h, z); glVertex3f(0, h, z);
        glVertex3f(0, h, z); glVertex3f(0, 0, z);
        glVertex3f(w / 2, 0, z); glVertex3f(w / 2, h, z);
        glVertex3f(0, h / 2, z); glVertex3f(w, h / 2, z);
        if (!pick) glColor4ub(grid->color.r, grid->color.g, grid->color.b, grid->color.a);
      }
      for (int i = 0; i <= cellsX; i++) {
        const float x = i * grid->aux_a.x;
        glVertex3f(x, 0, z);
        glVertex3f(x, h, z);
      }
      for (int j = 0; j <= cellsY; j++) {
        const float y = j * grid->aux_a.y;
        glVertex3f(0, y, z);
        glVertex3f(w, y, z);
      }
    }
    glEnd();
    glLineWidth(1.0f);
  }

  if (nested) glEnable(GL_CULL_FACE);
  if (!pick) glEnable(GL_LIGHTING);

  npMatTranslate(f, w / 2.0f, h / 2.0f, 0.0f);
  return true;
}

struct GridWalk {
  NPnode* grid;
  int next;
  NPmat frame;
};
std::vector<GridWalk> gGridWalk;

}  // namespace

void npQueueLink(NPnode* link, NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (link->linkQueued) {
    if (gl->linkQueCount >= kNPlinkQueMax) {
      npPostMsg("err 6289 - kNPlinkQueMax exceeded", kNPmsgErr, data);
      return;
    }
    gl->linkQue[gl->linkQueCount++] = link;
  } else {
    if (gl->linkPreQueCount >= kNPlinkQueMax) {
      npPostMsg("err 6290 - kNPlinkQueMax exceeded", kNPmsgErr, data);
      return;
    }
    gl->linkPreQue[gl->linkPreQueCount++] = link;
    link->linkQueued = 1;
  }
}

void npDrawLinkItem(int kind, NPnode* link, const float* extra, NPdata* data) {
  if (kind == kNPitemLinkLine) {
    npLineWidth(link->line_width);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(extra[0], extra[1], extra[2]);
    glEnd();
    glLineWidth(1.0f);
  } else if (kind == kNPitemLinkMarks) {
    if (link->selected) {
      glPushMatrix();
      glColor4ub(255, 255, 0, 204);
      npDrawTorusRing(kNPgeoCubeWire, 0.0f);
      glPopMatrix();
    }
    if (link == data->map.currentNode) {
      glPushMatrix();
      glColor4ub(255, 0, 0, 255);
      glRotatef(22.0f, 0.0f, 0.0f, 1.0f);
      npDrawTorusRing(kNPgeoCubeWire, 0.0f);
      glPopMatrix();
    }
  }
}

void npDrawLinks(NPdata* data) {
  NPgl* gl = &data->io.gl;
  const bool own = npPassBegin(false, data);
  for (int i = 0; i < gl->linkQueCount; i++)
    if (gl->linkQue[i]) drawLink(gl->linkQue[i], data);
  gl->linkQueCount = 0;
  if (own) npPassEnd(data);
}

int npGridCount(int count, int max) {
  if (count > max) return max;
  if (count < -max) return -max;
  return count;
}

void npDrawGrid(NPnode* grid, NPdata* data) {
  if (!grid) return;
  const bool own = npPassBegin(false, data);
  NPmat f = gPass.view;
  if (drawOneGrid(grid, f, data)) {
    NPnode* mainGrid = data->map.nodeRootCount > 2 ? data->map.roots[2] : nullptr;
    // the main grid's children are drawn after the trees, in world coordinates
    if (grid != mainGrid && grid->childCount > 0) {
      gGridWalk.clear();
      gGridWalk.push_back(GridWalk{grid, 0, f});
      while (!gGridWalk.empty()) {
        GridWalk& w = gGridWalk.back();
        if (w.next >= w.grid->childCount) {
          gGridWalk.pop_back();
          continue;
        }
        NPnode* child = w.grid->children[w.next++];
        // a link hung on a grid is not a grid
        if (!child || child->type == kNodeLink) continue;
        if ((int)gGridWalk.size() > gPass.depthLimit) {
          gPass.depthHit = true;
          continue;
        }
        NPmat cf = w.frame;  // w is not used past the push below
        if (drawOneGrid(child, cf, data) && child != mainGrid)
          gGridWalk.push_back(GridWalk{child, 0, cf});
      }
    }
  }
  glLoadMatrixf(gPass.view.m);
  if (own) npPassEnd(data);
}
