/*
 * Fills and draws the column of text boxes that reports the current node's values, the pick mode
 * and the tool buttons. npInitHUD builds the boxes as children of one root and sets the starting
 * mouse mode and tool. Each npDrawHUDItems call first has npUpdateHUDItems rewrite titles and
 * colours from the node, mouse and axis locks, then draws the tags from top to bottom. Items are
 * looked up by child index, and the setters ignore a null item, so a missing box is skipped
 * without stopping the rest.
 */
#include "render/hud.h"

#include <GL/glew.h>
#include <cstdio>

#include "core/npdata.h"
#include "render/tag_draw.h"

namespace {

const NPubyteRGBA kBlack = {0, 0, 0, 85};
const NPubyteRGBA kGreen = {0, 100, 0, 127};
const NPubyteRGBA kGrey = {127, 127, 127, 127};
const NPubyteRGBA kRed = {255, 0, 0, 200};
const NPubyteRGBA kYellow = {255, 255, 0, 220};

// Indexed by item number minus kNPhudCreate, so the order must follow the kNPhud numbers from
// Create (14) to Tag (25). Titles are padded to 15 characters, like the formatted readouts.
const char* const kToolButtonTitles[] = {
    "Create         ", "Link           ", "Combo          ", "Move           ",
    "Rotate         ", "Size           ", "Topo           ", "Geometry       ",
    "Color          ", "Texture        ", "Hide           ", "Text Tag       "};

// The format must consume exactly one double. The text is cut to the title array, and the layout
// is redone because the title has changed.
void setTitle(NPnode* item, const char* format, double value) {
  if (!item || !item->textTag) return;
  snprintf(item->textTag->title, sizeof item->textTag->title, format, value);
  npLayoutTag(item->textTag);
}

void setBox(NPnode* item, NPubyteRGBA color) {
  if (item && item->textTag) item->textTag->boxColor = color;
}

// The border takes the node's own colour, while the box takes its tag's boxColor.
void setBorder(NPnode* item, NPubyteRGBA color) {
  if (item) item->color = color;
}

// The node the HUD describes: the current node, or the camera when there is none.
const NPnode* hudNode(NPdata* data) {
  static const NPnode kNoNode = {};
  const NPmap* map = &data->map;
  if (map->currentNode) return map->currentNode;
  if (map->currentCam) return map->currentCam;
  return &kNoNode;
}

}  // namespace

// Takes the fourth root as the HUD root. Returns null while that root or the child does not exist.
NPnode* npHUDItem(NPdata* data, int hudType) {
  const NPmap* map = &data->map;
  NPnode* root = map->roots && map->nodeRootCount > 3 ? map->roots[3] : nullptr;
  if (!root || !root->children || hudType < 0 || hudType >= root->childCount ||
      hudType >= root->childCapacity)
    return nullptr;
  return root->children[hudType];
}

// The text goes through "%s", so a percent sign in it is shown as it is. It must not be null.
void npHUDSetText(NPnode* item, const char* text) {
  if (!item || !item->textTag) return;
  snprintf(item->textTag->title, sizeof item->textTag->title, "%s", text);
  npLayoutTag(item->textTag);
}

// Returns the last item made, not the root, or null as soon as one node cannot be made; nodes made
// before that stay.
NPnode* npInitHUD(NPdata* data) {
  NPnode* root = npNodeNew(kNodeHUD, nullptr, data);
  if (!root) return nullptr;
  root->hudType = 0;
  NPnode* item = nullptr;
  for (int i = 0; i < kNPhudItemCount; i++) {
    item = npNodeNew(kNodeHUD, root, data);
    if (!item) return nullptr;
    item->hudType = i;
    if (i == kNPhudMode) {
      data->io.mouse.pick_mode = kNPmodePin;
      if (item->textTag) npLayoutTag(item->textTag);
    } else if (i == kNPhudTool) {
      data->io.mouse.tool = kNPtoolCombo;
      npHUDSetText(item, "Tool : Combo   ");
    }
  }
  return item;
}

// Eight sectors of 45 degrees, each centred on its direction. North spans the wrap at 360, so it
// is tested first from both ends: 350 and 22.5 give N, 23 gives NE. Nothing here wraps h, so it
// should already lie within 0 to 360.
void npHUDCompassText(float h, char* out, int size) {
  const char* format;
  if (h > 337.5f || h <= 22.5f)
    format = "   %6.2f N    ";
  else if (h <= 67.5f)
    format = "   %6.2f NE   ";
  else if (h <= 112.5f)
    format = "   %6.2f E    ";
  else if (h <= 157.5f)
    format = "   %6.2f SE   ";
  else if (h <= 202.5f)
    format = "   %6.2f S    ";
  else if (h <= 247.5f)
    format = "   %6.2f SW   ";
  else if (h <= 292.5f)
    format = "   %6.2f W    ";
  else
    format = "   %6.2f NW   ";
  snprintf(out, size, format, (double)h);
}

int npHUDDisplayKind(NPdata* data) {
  const NPnode* node = hudNode(data);
  const NPmouse* mouse = &data->io.mouse;
  const bool isCam = node == data->map.currentCam;
  const bool isRoot = node->parent == nullptr;
  const int tool = mouse->tool;
  const bool comboOrCreate = tool == kNPtoolCombo || tool == kNPtoolCreate;
  const NPfloatXYZ& rate = node->scale_rate;

  // Scale is tested first, so a node with a scale rate shows it under any tool, even a camera.
  // With Combo on a child node in pin mode, holding the right button switches the readout from
  // move to scale.
  if (rate.x != 0.0f || rate.y != 0.0f || rate.z != 0.0f || (tool == kNPtoolSize && !isCam) ||
      (!isRoot && mouse->buttonR && mouse->pick_mode == kNPmodePin && comboOrCreate))
    return kNPhudShowScale;
  if (tool == kNPtoolRotate && !isCam) return kNPhudShowRotate;
  if ((comboOrCreate || tool == kNPtoolMove) && !isCam) return kNPhudShowMove;
  return kNPhudShowPlain;
}

void npUpdateHUDItems(NPdata* data) {
  const NPnode* node = hudNode(data);
  const NPmouse* mouse = &data->io.mouse;
  const bool R = mouse->buttonR != 0;
  const bool x = data->io.axisLock[0] != 0, y = data->io.axisLock[1] != 0,
             z = data->io.axisLock[2] != 0;
  const bool isRoot = node->parent == nullptr;
  const int parentTopo = node->parent ? node->parent->topo : 0;
  // Under a pin or rod parent the move colours below differ.
  const bool pinOrRod = parentTopo == kNPtopoPin || parentTopo == kNPtopoRod;
  const bool pinMode = mouse->pick_mode == kNPmodePin;

  NPnode* heading = npHUDItem(data, kNPhudHeading);
  NPnode* tilt = npHUDItem(data, kNPhudTilt);
  NPnode* coordX = npHUDItem(data, kNPhudCoordX);
  NPnode* coordY = npHUDItem(data, kNPhudCoordY);
  NPnode* coordZ = npHUDItem(data, kNPhudCoordZ);

  if (heading) {
    // A nonzero child_index on this item selects the plain number over the compass text; on the
    // tilt item it selects roll over tilt.
    if (heading->child_index) {
      setTitle(heading, "Heading: %6.2f", node->rotate.y);
    } else if (heading->textTag) {
      npHUDCompassText(node->rotate.y, heading->textTag->title, sizeof heading->textTag->title);
      npLayoutTag(heading->textTag);
    }
  }

  const int kind = npHUDDisplayKind(data);
  if (kind == kNPhudShowScale) {
    setTitle(tilt, "Ratio:  %7.2f", node->ratio);
  } else if (tilt && tilt->child_index) {
    setTitle(tilt, "Roll:   %7.2f", node->rotate.z);
  } else {
    setTitle(tilt, "Tilt:   %7.2f", node->rotate.x);
  }

  switch (kind) {
    case kNPhudShowScale:
      setTitle(coordX, "Scale X:%7.2f", node->scale.x);
      setTitle(coordY, "Scale Y:%7.2f", node->scale.y);
      setTitle(coordZ, "Scale Z:%7.2f", node->scale.z);
      setBox(tilt, R ? kGreen : kGrey);
      // The right button swaps the emphasis: without it the set axes are green and the ratio grey,
      // with it the ratio is green and the set axes grey.
      setBox(coordX, x ? (R ? kGrey : kGreen) : kBlack);
      setBox(coordY, y ? (R ? kGrey : kGreen) : kBlack);
      setBox(coordZ, z ? (R ? kGrey : kGreen) : kBlack);
      break;
    case kNPhudShowRotate:
      setTitle(coordX, "RotateX:%7.2f", node->rotate.x);
      setTitle(coordY, "RotateY:%7.2f", node->rotate.y);
      setTitle(coordZ, "RotateZ:%7.2f", node->rotate.z);
      setBox(tilt, kBlack);
      setBox(coordX, x ? (R ? kGrey : kGreen) : kBlack);
      setBox(coordY, y ? (R ? kGrey : kGreen) : kBlack);
      // Z runs opposite to X and Y. With all three set, X and Y are green and Z grey; pressing the
      // right button makes X and Y grey and Z green.
      setBox(coordZ, z ? ((!R && x && y) ? kGrey : kGreen) : (R ? kGreen : kBlack));
      break;
    case kNPhudShowMove:
    case kNPhudShowPlain:
      setTitle(coordX, "Coord X:%7.2f", node->translate.x);
      setTitle(coordY, "Coord Y:%7.2f", node->translate.y);
      setTitle(coordZ, "Coord Z:%7.2f", node->translate.z);
      setBox(tilt, kBlack);
      if (kind == kNPhudShowMove) {
        setBox(coordX, x ? kGreen : kBlack);
        // With all three axes set, a child of a pin or rod shows only X green; under another
        // parent X and Y are green and Z is grey.
        setBox(coordY, y ? ((x && pinOrRod) ? kGrey : kGreen) : kBlack);
        if (z)
          setBox(coordZ, ((x && y) || pinOrRod || (isRoot && y)) ? kGrey : kGreen);
        else
          setBox(coordZ, (R && !pinOrRod && !isRoot) ? kGreen : kBlack);
      } else {
        setBox(coordX, x ? kGreen : kBlack);
        setBox(coordY, y ? kGreen : kBlack);
        setBox(coordZ, z ? kGreen : kBlack);
      }
      break;
  }

  NPnode* mode = npHUDItem(data, kNPhudMode);
  if (mouse->pick_mode == kNPmodeCamera) {
    npHUDSetText(mode, "mode: Camera   ");
    setBorder(mode, kRed);
  } else if (mouse->pick_mode == kNPmodeGrid) {
    npHUDSetText(mode, "mode: Grid     ");
    setBorder(mode, kYellow);
  } else {
    npHUDSetText(mode, "mode: Pin      ");
    setBorder(mode, kGrey);
  }

  if (mouse->pick_mode == kNPmodeCamera) npHUDSetText(npHUDItem(data, kNPhudTool), "tool: Target   ");

  NPnode* select = npHUDItem(data, kNPhudSelect);
  npHUDSetText(select, "Select Region  ");
  setBorder(select, (mouse->tool == kNPtoolSelect && pinMode) ? kYellow : kGrey);

  NPnode* save = npHUDItem(data, kNPhudSave);
  if (save && save->textTag) {
    if (data->io.file.saveSelect) {
      // Only the red channel changes, so the box keeps its other channels and its alpha.
      save->textTag->boxColor.r = 255;
      npHUDSetText(save, "Saving.....    ");
    } else {
      save->textTag->boxColor.r = 127;
      npHUDSetText(save, "Save Selected  ");
    }
  }

  for (int i = kNPhudCreate; i <= kNPhudTag; i++) {
    NPnode* button = npHUDItem(data, i);
    npHUDSetText(button, kToolButtonTitles[i - kNPhudCreate]);
    // Item 14 stands for tool 2 and item 25 for tool 13, so the tool numbers must keep the order
    // of the items. Outside pin mode no button is highlighted.
    setBorder(button, (mouse->tool == i - 12 && pinMode) ? kYellow : kGrey);
  }
}

void npDrawHUDItems(NPdata* data) {
  npUpdateHUDItems(data);
  const NPgl* gl = &data->io.gl;
  glPushMatrix();
  // The origin is the window's centre, so this moves to 5 units inside the top left corner. At
  // 1000 by 600 that is (-495, 295).
  glTranslatef(5.0f - gl->width / 2.0f, gl->height / 2.0f - 5.0f, 0.0f);
  for (int i = kNPhudHeading; i < kNPhudItemCount; i++) {
    // The step comes before the lookup, so a missing item leaves its row empty and the rows below
    // keep their places. At height 600 the first item lands at 274.
    glTranslatef(0.0f, -(float)kNPhudRowHeight, 0.0f);
    NPnode* item = npHUDItem(data, i);
    if (item) npDrawNodeTag(item, data);
  }
  glPopMatrix();
}
