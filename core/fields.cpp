// The static field tables and the column generator.
#include "core/fields.h"

#include <cstring>

#include "core/npdata.h"

namespace {

const NPfield kNodeFields[kNPnodeFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {53, kNPtypeInt, "type", ""},
    {54, kNPtypeInt, "data", ""},
    {55, kNPtypeInt, "selected", ""},
    {56, kNPtypeNodeRef, "parent_id", ""},
    {57, kNPtypeInt, "branch_level", ""},
    {58, kNPtypeNodeRef, "child_id", ""},
    {59, kNPtypeInt, "child_index", ""},
    {60, kNPtypeInt, "child_count", ""},
    {61, kNPtypeInt, "ch_input_id", ""},
    {62, kNPtypeInt, "ch_output_id", ""},
    {63, kNPtypeInt, "ch_last_updated", ""},
    {64, kNPtypeInt, "average", ""},
    {65, kNPtypeInt, "samples", ""},
    // The node keeps floats in aux_a and aux_b; the type only names their columns.
    {66, kNPtypeIntXYZ, "aux_a", ""},
    {67, kNPtypeIntXYZ, "aux_b", ""},
    {68, kNPtypeFloat, "color_shift", ""},
    {69, kNPtypeFloatXYZS, "rotate_vec", ""},
    {70, kNPtypeFloatXYZ, "scale", ""},
    {71, kNPtypeFloatXYZ, "translate", ""},
    {72, kNPtypeFloatXYZ, "tag_offset", ""},
    {73, kNPtypeFloatXYZ, "rotate_rate", ""},
    {74, kNPtypeFloatXYZ, "rotate", ""},
    {75, kNPtypeFloatXYZ, "scale_rate", ""},
    {76, kNPtypeFloatXYZ, "translate_rate", ""},
    {77, kNPtypeFloatXYZ, "translate_vec", ""},
    {78, kNPtypeInt, "shader", ""},
    {79, kNPtypeInt, "geometry", ""},
    {80, kNPtypeFloat, "line_width", ""},
    {81, kNPtypeFloat, "point_size", ""},
    {82, kNPtypeFloat, "ratio", ""},
    {83, kNPtypeInt, "color_index", ""},
    {84, kNPtypeUbyteRGBA, "color", ""},
    {85, kNPtypeInt, "color_fade", ""},
    {86, kNPtypeInt, "texture_id", ""},
    {87, kNPtypeBool, "hide", ""},
    {88, kNPtypeBool, "freeze", ""},
    {89, kNPtypeInt, "topo", ""},
    {90, kNPtypeInt, "facet", ""},
    {91, kNPtypeIntXYZ, "auto_zoom", ""},
    {92, kNPtypeIntXYZ, "trigger_hi", ""},
    {93, kNPtypeIntXYZ, "trigger_lo", ""},
    {94, kNPtypeFloatXYZ, "set_hi", ""},
    {95, kNPtypeFloatXYZ, "set_lo", ""},
    {96, kNPtypeFloatXYZ, "proximity", ""},
    {97, kNPtypeIntXYZ, "proximity_mode", ""},
    {98, kNPtypeIntXYZ, "segments", ""},
    {99, kNPtypeInt, "tag_mode", ""},
    {100, kNPtypeInt, "format_id", ""},
    {101, kNPtypeInt, "table_id", ""},
    {102, kNPtypeInt, "record_id", ""},
    {171, kNPtypeInt, "size", ""},
};

const NPfield kCameraFields[kNPcameraFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {53, kNPtypeInt, "type", ""},
    {103, kNPtypeInt, "format", ""},
    {104, kNPtypeInt, "interlaced", ""},
    {105, kNPtypeInt, "stereo_3d", ""},
    {106, kNPtypeFloat, "aspect_ratio", ""},
    {107, kNPtypeFloat, "fps", ""},
    {108, kNPtypeInt, "color_space", ""},
    {109, kNPtypeInt, "width", ""},
    {110, kNPtypeInt, "height", ""},
    {112, kNPtypeFloat, "fov", ""},
    {113, kNPtypeFloat, "clip_near", ""},
    {114, kNPtypeFloat, "clip_far", ""},
    {115, kNPtypeFloat, "aperture", ""},
    {116, kNPtypeFloat, "exposure", ""},
    {117, kNPtypeInt, "sensor_type", ""},
    {171, kNPtypeInt, "size", ""},
};

const NPfield kPinFields[kNPpinFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {53, kNPtypeInt, "type", ""},
    {119, kNPtypeFloat, "inner_radius", ""},
    {120, kNPtypeFloat, "outer_radius", ""},
    {121, kNPtypeInt, "radius_ratio", ""},
    {122, kNPtypeInt, "screen_size", ""},
    {123, kNPtypeInt, "slices", ""},
    {124, kNPtypeInt, "stacks", ""},
    {125, kNPtypeFloatXYZ, "translate_tex", ""},
    {126, kNPtypeFloatXYZ, "scale_tex", ""},
    {127, kNPtypeFloatXYZS, "rotate_tex", ""},
    {171, kNPtypeInt, "size", ""},
};

const NPfield kGridFields[kNPgridFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {53, kNPtypeInt, "type", ""},
    {98, kNPtypeIntXYZ, "segments", ""},
    {118, kNPtypeBool, "overlay", ""},
    {171, kNPtypeInt, "size", ""},
};

const NPfield kTagFields[kNPtagFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {102, kNPtypeInt, "record_id", ""},
    {101, kNPtypeInt, "table_id", ""},
    {128, kNPtypeText, "title", ""},
    {129, kNPtypeText, "description", ""},
};

const NPfield kChMapFields[kNPchMapFieldCount] = {
    {52, kNPtypeInt, "id", ""},
    {130, kNPtypeInt, "channel_id", ""},
    {131, kNPtypeInt, "track_id", ""},
    {132, kNPtypeText, "attribute", ""},
    {133, kNPtypeInt, "track_table_id", ""},
    {134, kNPtypeInt, "ch_map_table_id", ""},
    {102, kNPtypeInt, "record_id", ""},
};

const char* const kSuffixXYZ[] = {"_x", "_y", "_z"};
const char* const kSuffixXYZS[] = {"_x", "_y", "_z", "_s"};
const char* const kSuffixXYZA[] = {"_x", "_y", "_z", "_a"};
const char* const kSuffixRGB[] = {"_r", "_g", "_b"};
const char* const kSuffixRGBA[] = {"_r", "_g", "_b", "_a"};

// Appends text at *length while it fits below size; false once it does not.
bool append(char* buffer, int size, int* length, const char* text) {
  int n = static_cast<int>(strlen(text));
  if (buffer) {
    if (*length + n >= size) return false;
    memcpy(buffer + *length, text, static_cast<size_t>(n));
    buffer[*length + n] = '\0';
  }
  *length += n;
  return true;
}

}  // namespace

const NPfield* npFieldTable(int tableCode, int* count) {
  const NPfield* table = nullptr;
  int rows = 0;
  switch (tableCode) {
    case kNPtableNode: table = kNodeFields; rows = kNPnodeFieldCount; break;
    case kNPtableTag: table = kTagFields; rows = kNPtagFieldCount; break;
    case kNPtableCamera: table = kCameraFields; rows = kNPcameraFieldCount; break;
    case kNPtableGrid: table = kGridFields; rows = kNPgridFieldCount; break;
    case kNPtablePin: table = kPinFields; rows = kNPpinFieldCount; break;
    case kNPtableChMap: table = kChMapFields; rows = kNPchMapFieldCount; break;
    default: break;
  }
  if (count) *count = rows;
  return table;
}

void npInitMapTables(NPmap* map) {
  if (!map) return;
  map->nodeFields = kNodeFields;
  map->cameraFields = kCameraFields;
  map->pinFields = kPinFields;
  map->gridFields = kGridFields;
  map->tagFields = kTagFields;
  map->chMapFields = kChMapFields;

  map->typeMapName = nullptr;
  map->typeMapCount = 0;
  map->globalsMap = nullptr;
  map->globalsMapCount = 0;
  map->oscMap = nullptr;
  map->oscMapCount = 0;
}

int npTypeSuffixes(int type, const char* const** suffixes) {
  const char* const* list = nullptr;
  int n = 0;
  switch (type) {
    case kNPtypeBoolXYZ:
    case kNPtypeIntXYZ:
    case kNPtypeFloatXYZ: list = kSuffixXYZ; n = 3; break;
    case kNPtypeBoolXYZS:
    case kNPtypeFloatXYZS: list = kSuffixXYZS; n = 4; break;
    case kNPtypeFloatXYZA: list = kSuffixXYZA; n = 4; break;
    case 43:  // an RGB code with no name of its own
    case kNPtypeFloatRGB: list = kSuffixRGB; n = 3; break;
    case kNPtypeUbyteRGBA:
    case kNPtypeFloatRGBA: list = kSuffixRGBA; n = 4; break;
    default: break;
  }
  if (suffixes) *suffixes = list;
  return n;
}

int npFieldColumnCount(const NPfield* fields, int count) {
  if (!fields) return 0;
  int columns = 0;
  for (int i = 0; i < count; i++) {
    int n = npTypeSuffixes(fields[i].type, nullptr);
    columns += n ? n : 1;
  }
  return columns;
}

int npWriteFieldColumns(char* buffer, int size, const NPfield* fields, int count,
                        NPcolumnTextFn textFn, void* context) {
  if (buffer) {
    if (size <= 0) return -1;
    buffer[0] = '\0';
  }
  if (!fields) return 0;
  int length = 0;
  bool first = true;
  for (int i = 0; i < count; i++) {
    const char* const* suffixes = nullptr;
    int n = npTypeSuffixes(fields[i].type, &suffixes);
    int columns = n ? n : 1;
    for (int c = 0; c < columns; c++) {
      const char* extra = textFn ? textFn(&fields[i], c, context) : nullptr;
      bool ok = (first || append(buffer, size, &length, ",")) &&
                append(buffer, size, &length, fields[i].name ? fields[i].name : "") &&
                (!n || append(buffer, size, &length, suffixes[c])) &&
                (!extra || append(buffer, size, &length, extra));
      if (!ok) {
        buffer[0] = '\0';
        return -1;
      }
      first = false;
    }
  }
  return length;
}

int npWriteFieldHeader(char* buffer, int size, const NPfield* fields, int count, bool lineFeed) {
  int length = npWriteFieldColumns(buffer, size, fields, count, nullptr, nullptr);
  if (length < 0 || !lineFeed) return length;
  if (!append(buffer, size, &length, "\n")) {
    buffer[0] = '\0';
    return -1;
  }
  return length;
}

int npWriteNodeHeaderText(char* buffer, int size, bool lineFeed) {
  return npWriteFieldHeader(buffer, size, kNodeFields, kNPnodeFieldCount, lineFeed);
}

int npNodeColumnCount(void) { return npFieldColumnCount(kNodeFields, kNPnodeFieldCount); }
