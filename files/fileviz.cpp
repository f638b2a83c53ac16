// FileViz: folders and files as pins.
#include "files/fileviz.h"

#include <cstdio>
#include <cstring>

#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "files/file_ext.h"
#include "platform/os.h"
#include "core/palette.h"

namespace {

// The link markup around path and name takes 15 characters and the terminator one more, which the
// slack of 17 covers.
enum { kImageSmall = 1048576, kTagSlack = 17 };

// folder + "/" + name; a folder given with its trailing '/' (the program folder) gets no second one
int joinPath(char* out, int size, const char* folder, const char* name) {
  size_t n = strlen(folder);
  const char* separator = (n > 0 && folder[n - 1] == '/') ? "" : "/";
  // The result is the length the whole path needs, even when out was too small, so a result of
  // size or more tells the caller that the path was cut.
  return snprintf(out, (size_t)size, "%s%s%s", folder, separator, name);
}

// The RGB value is derived from color_index, so the index has to be final before this runs.
void colorNode(NPnode* node) {
  npColorIndexToRGB(&node->color, &node->color_index);
  npSetTagOffset(node);
}

}  // namespace

void npFileVizSetTag(NPnode* node, const char* path, NPdata* data) {
  if (!node || !path) return;
  // A node without a record takes its own id as the record, in table 0; the tag then copies both
  // fields, so node and tag name the same record.
  if (node->record_id == 0) {
    node->record_id = node->id;
    node->table_id = 0;
  }
  NPtextTag* tag = node->textTag;
  if (!tag) return;
  tag->record_id = node->record_id;
  tag->table_id = node->table_id;

  // the name follows the last separator; a separator as the last character is not looked for
  size_t length = strlen(path);
  const char* name = path;
  // The bound keeps a final separator in the name: "src/core/" gives "core/". Writing it as i + 1
  // also keeps an empty path from wrapping the unsigned length.
  for (size_t i = 0; i + 1 < length; i++)
    if (path[i] == '/' || path[i] == '\\') name = path + i + 1;
  size_t nameLength = strlen(name);

  // A path of 40 characters ending in a name of 8 counts as 65. A link cut short would be broken
  // markup, so a longer one gives way to the bare name.
  if (length + nameLength + kTagSlack > kNPtagTitleMax) {
    snprintf(tag->title, sizeof tag->title, "%.*s", (int)kNPtagTitleMax, name);
    npPostMsg("warn 7502 - file tag exceeds kNPtagTitleMax", kNPmsgWarn, data);
  } else {
    snprintf(tag->title, sizeof tag->title, "<a href=\"%s\">%s</a>", path, name);
  }
  npLayoutTag(tag);
}

NPnode* npFileVizNewNode(NPnode* parent, const char* path, NPfileInfo* info, NPdata* data) {
  if (!info || !info->entryName) return nullptr;
  NPnode* node = npNodeNew(kNodePin, parent, data);
  if (!node) return nullptr;

  // The cast comes before the shift because a 32-bit half cannot be shifted by 32. Size decisions
  // below use this value, since node->size holds only the low half.
  unsigned long long bytes = ((unsigned long long)info->sizeHigh << 32) | info->sizeLow;
  node->size = (int)info->sizeLow;

  char entryPath[kNPpathMax];
  joinPath(entryPath, (int)sizeof entryPath, path, info->entryName);
  npFileVizSetTag(node, entryPath, data);
  // Depth gives the default colour; code and text files replace it below, while folders and the
  // other kinds keep it.
  node->color_index = node->branch_level;

  if (info->isDirectory) {
    if (node->branch_level > 0 && node->parent && node->parent->childCount > 1) {
      node->rotate.x = 35.0f;
      // The angle grows by 140 per id and is not reduced, so id 3 gives 420 and neighbouring ids
      // point apart.
      node->rotate.y = node->id * 140.0f;
    }
    node->topo = kNPtopoRod;
    node->geometry = kNPgeoCylinder;
    node->tag_mode = 1;
    colorNode(node);
    return node;
  }

  node->color.a = 180;
  int category = kNPfileCatNone;
  int format = npGetFileType(&category, info->entryName, data);
  switch (category) {
    case kNPfileCatCode:
      if (format == kNPfileH) {
        node->geometry = kNPgeoTetrahedronWire;
        node->color_index = 2;
      } else if (format == kNPfileC) {
        node->geometry = kNPgeoDodecahedron;
        node->color_index = 1;
        // 20000 bytes give a scale of 0.5 and 100000 give 1.3, which passes the 1.1 limit at the
        // end and becomes -1.3 in z.
        float s = (float)((double)bytes / 100000.0 + 0.3);
        node->scale = {s, s, s};
      } else if (format == kNPfileCPP) {
        node->geometry = kNPgeoOctahedron;
        node->color_index = 1;
      } else {
        node->geometry = kNPgeoOctahedronWire;
        node->color_index = 3;
      }
      break;
    case kNPfileCatImage:
      node->topo = kNPtopoCube;
      node->geometry = kNPgeoCube;
      // An image at level 0 keeps its size and stays still. Deeper ones move, and even and odd ids
      // spin in opposite directions.
      if (node->branch_level > 0) {
        if (bytes < kImageSmall) node->scale = {0.5f, 0.5f, 0.5f};
        node->translate_rate.x = 0.1f;
        node->translate_rate.y = 0.05f;
        node->rotate_rate.z = (node->id % 2 == 0) ? 0.125f : -0.125f;
      }
      break;
    case kNPfileCatTable:
      node->geometry = kNPgeoSphere;
      break;
    case kNPfileCatText:
      node->geometry = kNPgeoCube;
      node->color_index = 0;
      node->scale = {0.5f, 0.5f, 0.5f};
      break;
    default:
      break;
  }
  colorNode(node);
  if (node->scale.z > 1.1f) node->scale.z = -node->scale.z;  // a large .c file points the other way
  return node;
}

// count is passed by value: a subfolder continues from its parent's number, but what it counts
// does not advance the parent's. It only steers the progress output.
int npFileVizScanDir(const char* path, NPnode* parent, int count, NPdata* data) {
  if (!path || !data) return 0;
  if (data->map.roots && data->map.roots[2]) data->map.roots[2]->texture_id = 0;

  NPfileInfo* info = nposNewFileInfo(data);
  if (!info) return 0;
  if (nposFindFirstFile(info, path, "*.*") != 1) {
    nposDeleteFileInfo(info);
    return 0;
  }

  // Each level of the recursion holds its own buffer on the stack, so kNPfileVizLevelMax also
  // bounds the stack used.
  char subPath[kNPpathMax];
  do {
    count++;
    NPnode* node = npFileVizNewNode(parent, path, info, data);
    if (!node) break;  // the node limit: the pins made so far stay
    if (count <= 5)
      npPrintf("id: %7d level: %2d name: %.50s\n", node->id, node->branch_level, info->entryName);
    else if (count % 100 == 0)
      npPrintf(".");

    // the listing never marks a symbolic link as a folder, so links to folders are not entered
    if (info->isDirectory && node->branch_level < kNPfileVizLevelMax) {
      // A cut path could name a different folder, so it is reported and not scanned.
      int n = joinPath(subPath, (int)sizeof subPath, path, info->entryName);
      if (n > 0 && n < (int)sizeof subPath)
        npFileVizScanDir(subPath, node, count, data);
      else
        npPrintf("warn 7503 - path too long, folder not entered: %.80s\n", info->entryName);
    }
  } while (nposFindNextFile(info) == 1 && data->map.nodeTotal < kNPnodeMax);

  // The break at the node limit ends here too, so the listing is released on that way out as well.
  nposDeleteFileInfo(info);
  return 1;
}
