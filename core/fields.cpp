// The static field tables and the column generator.
#include "core/fields.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/node.h"
#include "core/npdata.h"
#include "core/parse.h"

namespace {

// Describes the columns of each table and maps the node table's columns onto NPnode members.
// npTypeSuffixes decides how many columns a field has, and the header writer, the column counter
// and the column table builder share it, so names, counts and positions agree. kNodeFieldPlaces
// runs parallel to kNodeFields; the builder joins them once, on first use, into a flat column
// table. If the two do not match, npNodeColumns returns null and npNodeStoreColumns does nothing.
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

// Ids such as 52, 53 and 171 recur from the node table: an id stands for the same field name in
// whichever table holds it. No vector fields here, so the 17 rows give 17 columns.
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

// The three texture vectors widen these 12 rows to 19 columns: two of them add 2 each and the one
// with four components adds 3.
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

// Row order is column order, not id order: record_id comes before table_id here although its id is
// higher. Sorting the rows would change the header.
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

// Suffixes are listed in component order. The position in the list is also the component number
// from which the node column offsets are computed.
const char* const kSuffixXYZ[] = {"_x", "_y", "_z"};
const char* const kSuffixXYZS[] = {"_x", "_y", "_z", "_s"};
const char* const kSuffixXYZA[] = {"_x", "_y", "_z", "_a"};
const char* const kSuffixRGB[] = {"_r", "_g", "_b"};
const char* const kSuffixRGBA[] = {"_r", "_g", "_b", "_a"};

// Appends text at *length while it fits below size; false once it does not.
bool append(char* buffer, int size, int* length, const char* text) {
  // The test leaves room for the terminator: with size 10 and 6 characters written, 3 more fit and
  // 4 do not. On failure neither the buffer nor the length changes. A null buffer only counts and
  // cannot fail.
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
  // An unknown code gives a null table together with a count of 0, so a loop over the rows runs
  // zero times.
  if (count) *count = rows;
  return table;
}

void npInitMapTables(NPmap* map) {
  if (!map) return;
  // These point at static constant tables shared by every map set up here; they must not be freed
  // or written through.
  map->nodeFields = kNodeFields;
  map->cameraFields = kCameraFields;
  map->pinFields = kPinFields;
  map->gridFields = kGridFields;
  map->tagFields = kTagFields;
  map->chMapFields = kChMapFields;

  // A null pointer with a count of 0 marks these maps as empty. Earlier pointers are overwritten
  // without being freed, so call this before anything is attached to them.
  map->typeMapName = nullptr;
  map->typeMapCount = 0;
  map->globalsMap = nullptr;
  map->globalsMapCount = 0;
  map->oscMap = nullptr;
  map->oscMapCount = 0;
}

int npTypeSuffixes(int type, const char* const** suffixes) {
  // A count of 0 with a null list means a plain value. Callers turn that into one column without a
  // suffix.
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
    // An int, an XYZ vector and an RGBA colour together give 1 + 3 + 4 = 8 columns.
    columns += n ? n : 1;
  }
  return columns;
}

int npWriteFieldColumns(char* buffer, int size, const NPfield* fields, int count,
                        NPcolumnTextFn textFn, void* context) {
  // A null buffer asks for the length only, and size is then ignored. The result excludes the
  // terminator: an int "id" followed by an XYZ "scale" gives "id,scale_x,scale_y,scale_z", which
  // is 26 characters and needs a buffer of 27.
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
      // The extra text is copied before textFn is called again, so it may reuse one buffer. If the
      // length is measured first and the text written in a second pass, textFn has to return the
      // same texts both times.
      const char* extra = textFn ? textFn(&fields[i], c, context) : nullptr;
      // The && chain stops at the first piece that does not fit. The comma goes before each column
      // except the first, so there is none at the end.
      bool ok = (first || append(buffer, size, &length, ",")) &&
                append(buffer, size, &length, fields[i].name ? fields[i].name : "") &&
                (!n || append(buffer, size, &length, suffixes[c])) &&
                (!extra || append(buffer, size, &length, extra));
      if (!ok) {
        // Reached only with a real buffer, since counting cannot fail. The partial text is dropped
        // so that a cut-off header is not mistaken for a whole one.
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
  // If only the line feed does not fit, the whole header is given up as well. With a null buffer
  // this just adds 1 to the length.
  if (!append(buffer, size, &length, "\n")) {
    buffer[0] = '\0';
    return -1;
  }
  return length;
}

int npWriteNodeHeaderText(char* buffer, int size, bool lineFeed) {
  // Writes the names in the same order as the column table, so a name's position in this header
  // equals its index in npNodeColumns.
  return npWriteFieldHeader(buffer, size, kNodeFields, kNPnodeFieldCount, lineFeed);
}

// The 52 rows come to 94 columns: the vector and colour fields add 42 to one column per row.
int npNodeColumnCount(void) { return npFieldColumnCount(kNodeFields, kNPnodeFieldCount); }

// ---- The node table's columns ----

namespace {

// Where each node field lives and how its columns are read and written, in the order of the
// node field table (the field id checks the order). Vector fields give their columns from the
// offset on, one value after another.
struct NodeFieldPlace {
  // Only used to check that this row stands at the same index as its field in kNodeFields.
  int fieldId;
  // Byte offset of the first component in NPnode. It is 0 for columns that have no member of their
  // own; their write and read codes say how they are handled instead.
  size_t offset;
  NPcolumnRule rule;
  NPcolumnWrite write;
  NPcolumnRead read;
};

#define AT(member) offsetof(NPnode, member)
// A new node field needs a row at the same index here and in kNodeFields, and the field and column
// counts must be raised to match. The rule has to fit the member's real type, because it sets the
// spacing between components and the number of bytes stored.
const NodeFieldPlace kNodeFieldPlaces[kNPnodeFieldCount] = {
    {52, AT(id), kNPruleInt, kNPwriteField, kNPreadId},
    {53, AT(type), kNPruleInt, kNPwriteField, kNPreadType},
    {54, 0, kNPruleInt, kNPwriteId, kNPreadNone},  // the data column carries the id
    {55, AT(selected), kNPruleInt, kNPwriteField, kNPreadField},
    {56, 0, kNPruleInt, kNPwriteParentId, kNPreadParentId},
    {57, AT(branch_level), kNPruleInt, kNPwriteField, kNPreadBranchLevel},
    {58, 0, kNPruleInt, kNPwriteLinkTarget, kNPreadLinkTarget},
    {59, AT(child_index), kNPruleInt, kNPwriteField, kNPreadField},
    {60, AT(childCount), kNPruleInt, kNPwriteField, kNPreadNone},
    {61, AT(ch_input_id), kNPruleInt, kNPwriteField, kNPreadField},
    {62, AT(ch_output_id), kNPruleInt, kNPwriteField, kNPreadField},
    {63, AT(ch_last_updated), kNPruleInt, kNPwriteField, kNPreadField},
    {64, AT(average), kNPruleInt, kNPwriteField, kNPreadField},
    {65, AT(samples), kNPruleInt, kNPwriteField, kNPreadField},
    {66, AT(aux_a), kNPruleFloat, kNPwriteField, kNPreadField},  // floats, whatever the type says
    {67, AT(aux_b), kNPruleFloat, kNPwriteField, kNPreadField},
    {68, AT(color_shift), kNPruleFloat, kNPwriteField, kNPreadField},
    {69, AT(rotate_vec), kNPruleFloat, kNPwriteField, kNPreadField},
    {70, AT(scale), kNPruleFloat, kNPwriteField, kNPreadField},
    {71, AT(translate), kNPruleFloat, kNPwriteField, kNPreadField},
    {72, AT(tag_offset), kNPruleFloat, kNPwriteField, kNPreadField},
    {73, AT(rotate_rate), kNPruleFloat, kNPwriteField, kNPreadField},
    {74, AT(rotate), kNPruleFloat, kNPwriteField, kNPreadField},
    {75, AT(scale_rate), kNPruleFloat, kNPwriteField, kNPreadField},
    {76, AT(translate_rate), kNPruleFloat, kNPwriteField, kNPreadField},
    {77, AT(translate_vec), kNPruleFloat, kNPwriteField, kNPreadField},
    {78, AT(shader), kNPruleSigned, kNPwriteField, kNPreadField},
    {79, AT(geometry), kNPruleSigned, kNPwriteField, kNPreadField},
    {80, AT(line_width), kNPruleFloat, kNPwriteField, kNPreadField},
    {81, AT(point_size), kNPruleFloat, kNPwriteField, kNPreadField},
    {82, AT(ratio), kNPruleFloat, kNPwriteField, kNPreadField},
    {83, AT(color_index), kNPruleInt, kNPwriteField, kNPreadField},
    {84, AT(color), kNPruleByte, kNPwriteField, kNPreadField},
    {85, AT(color_fade), kNPruleInt, kNPwriteField, kNPreadField},
    {86, AT(texture_id), kNPruleInt, kNPwriteField, kNPreadField},
    {87, AT(hide), kNPruleByte, kNPwriteField, kNPreadField},
    {88, AT(freeze), kNPruleByte, kNPwriteField, kNPreadField},
    {89, AT(topo), kNPruleInt, kNPwriteField, kNPreadField},
    {90, AT(facet), kNPruleInt, kNPwriteField, kNPreadField},
    {91, AT(auto_zoom), kNPruleInt, kNPwriteField, kNPreadField},
    {92, AT(trigger_hi), kNPruleInt, kNPwriteField, kNPreadField},
    {93, AT(trigger_lo), kNPruleInt, kNPwriteField, kNPreadField},
    {94, AT(set_hi), kNPruleFloat, kNPwriteField, kNPreadField},
    {95, AT(set_lo), kNPruleFloat, kNPwriteField, kNPreadField},
    {96, AT(proximity), kNPruleFloat, kNPwriteField, kNPreadField},
    {97, AT(proximity_mode), kNPruleSigned, kNPwriteField, kNPreadField},
    {98, AT(segments), kNPruleSigned, kNPwriteField, kNPreadField},
    {99, AT(tag_mode), kNPruleInt, kNPwriteField, kNPreadField},
    {100, AT(format_id), kNPruleInt, kNPwriteField, kNPreadField},
    {101, AT(table_id), kNPruleInt, kNPwriteField, kNPreadField},
    {102, AT(record_id), kNPruleInt, kNPwriteField, kNPreadField},
    // the record size, whatever the node keeps (FileViz keeps a file size there)
    {171, 0, kNPruleInt, kNPwriteRecordSize, kNPreadSize},
};
#undef AT

// Gives the spacing between the components of a vector. npNodeStoreColumns copies the same sizes,
// 4 bytes or 1, so the two have to change together.
size_t valueSize(NPcolumnRule rule) { return rule == kNPruleByte ? 1 : 4; }

// Each column's name points into the names array of the same object, so a copy would still point
// into the original. That is why the one instance is static and handed out by reference.
struct ColumnTableBuild {
  NPnodeColumnTable table;
  char names[kNPnodeColumnCount][32];
  bool ok = true;
  // The kNPreadField columns by the size of their values, for storing a row's values at once.
  int words = 0;
  // Parallel lists: wordColumn is the index into a row's values and wordOffset the place in the
  // node. The byte lists below work the same way.
  unsigned short wordColumn[kNPnodeColumnCount], wordOffset[kNPnodeColumnCount];
  int bytes = 0;
  unsigned short byteColumn[kNPnodeColumnCount], byteOffset[kNPnodeColumnCount];

  ColumnTableBuild() {
    int c = 0;
    for (int f = 0; f < kNPnodeFieldCount; f++) {
      const NPfield& field = kNodeFields[f];
      const NodeFieldPlace& place = kNodeFieldPlaces[f];
      // A mismatch only clears ok and building goes on; the accessors check the flag afterwards.
      if (place.fieldId != field.id) ok = false;
      const char* const* suffixes = nullptr;
      int n = npTypeSuffixes(field.type, &suffixes);
      // Expands a vector into consecutive columns, so c runs ahead of f. The bound on c keeps the
      // writes inside the column arrays.
      for (int k = 0; k < (n ? n : 1) && c < kNPnodeColumnCount; k++, c++) {
        NPnodeColumn& column = table.columns[c];
        snprintf(names[c], sizeof names[c], "%s%s", field.name, n ? suffixes[k] : "");
        column.name = names[c];
        column.fieldId = field.id;
        column.type = field.type;
        column.component = k;
        // Component 2 of a float vector lies 8 bytes after its start, and component 2 of the byte
        // colour lies 2 after. The cast requires offsets below 65536.
        column.offset = (unsigned short)(place.offset + (size_t)k * valueSize(place.rule));
        column.rule = place.rule;
        table.rules[c] = place.rule;
        column.write = place.write;
        column.read = place.read;
        // Only plain member columns enter the bulk lists. The id, type, parent, branch level, link
        // target and size columns have read codes of their own and are left out, so storing a row
        // does not overwrite those members.
        if (place.read == kNPreadField) {
          if (place.rule == kNPruleByte) {
            byteColumn[bytes] = (unsigned short)c;
            byteOffset[bytes++] = column.offset;
          } else {
            wordColumn[words] = (unsigned short)c;
            wordOffset[words++] = column.offset;
          }
        }
        // Remembers where the columns with special handling are, so a reader can pick them out of
        // a row without searching by name.
        switch (place.read) {
          case kNPreadId: table.id = c; break;
          case kNPreadType: table.type = c; break;
          case kNPreadParentId: table.parentId = c; break;
          case kNPreadBranchLevel: table.branchLevel = c; break;
          case kNPreadLinkTarget: table.linkTarget = c; break;
          case kNPreadSize: table.size = c; break;
          default: break;
        }
      }
    }
    // Too few columns would leave the end of the table unfilled, so such a table is rejected.
    if (c != kNPnodeColumnCount) ok = false;
  }
};

const ColumnTableBuild& columnBuild() {
  // A function-local static is built on the first call, and the language makes concurrent first
  // calls wait for it.
  static const ColumnTableBuild build;
  return build;
}

}  // namespace

const NPnodeColumnTable* npNodeColumns(void) {
  const ColumnTableBuild& build = columnBuild();
  return build.ok ? &build.table : nullptr;
}

// Expects the expanded name, in exact case: "scale_x" is found and "scale" is not. The search is
// linear, so look an index up once and keep it instead of calling this for each row.
int npNodeColumnIndex(const char* name) {
  const NPnodeColumnTable* table = npNodeColumns();
  if (!table || !name) return -1;
  for (int c = 0; c < kNPnodeColumnCount; c++)
    if (strcmp(table->columns[c].name, name) == 0) return c;
  return -1;
}

// The values array needs an entry for every column, in column order and already converted to that
// column's rule, because nothing is parsed or range-checked here.
void npNodeStoreColumns(NPnode* node, const NPcolumnValue* values) {
  const ColumnTableBuild& build = columnBuild();
  if (!node || !values || !build.ok) return;
  unsigned char* base = reinterpret_cast<unsigned char*>(node);
  // Copies the raw 4 bytes, which serves int and float members alike without looking at the rule.
  for (int k = 0; k < build.words; k++)
    memcpy(base + build.wordOffset[k], &values[build.wordColumn[k]], 4);
  // Only the low byte is kept, so 300 would be stored as 44; values have to be brought into 0 to
  // 255 beforehand.
  for (int k = 0; k < build.bytes; k++)
    base[build.byteOffset[k]] = static_cast<unsigned char>(values[build.byteColumn[k]].i);
}
