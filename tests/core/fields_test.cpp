/*
 * Checks the field tables, the column headers generated from them and the table that maps node
 * columns to places in NPnode. A table row is one field, and its value type decides how many
 * columns it becomes and with which suffixes, so row and column counts differ. The node columns
 * are compared with a list written by hand, which serves both the header test and the column table
 * test at the end. Other tests cover short buffers, unknown table codes, a text added per column,
 * and ids that must mean the same name across tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/fields.h"
#include "core/node.h"
#include "core/npdata.h"

namespace {

// The node table's columns, written out by hand so a wrong suffix or order shows.
const char* const kNodeColumns[] = {
    "id", "type", "data", "selected", "parent_id", "branch_level", "child_id", "child_index",
    "child_count", "ch_input_id", "ch_output_id", "ch_last_updated", "average", "samples",
    "aux_a_x", "aux_a_y", "aux_a_z", "aux_b_x", "aux_b_y", "aux_b_z", "color_shift",
    "rotate_vec_x", "rotate_vec_y", "rotate_vec_z", "rotate_vec_s",
    "scale_x", "scale_y", "scale_z", "translate_x", "translate_y", "translate_z",
    "tag_offset_x", "tag_offset_y", "tag_offset_z", "rotate_rate_x", "rotate_rate_y",
    "rotate_rate_z", "rotate_x", "rotate_y", "rotate_z", "scale_rate_x", "scale_rate_y",
    "scale_rate_z", "translate_rate_x", "translate_rate_y", "translate_rate_z",
    "translate_vec_x", "translate_vec_y", "translate_vec_z", "shader", "geometry",
    "line_width", "point_size", "ratio", "color_index", "color_r", "color_g", "color_b",
    "color_a", "color_fade", "texture_id", "hide", "freeze", "topo", "facet",
    "auto_zoom_x", "auto_zoom_y", "auto_zoom_z", "trigger_hi_x", "trigger_hi_y", "trigger_hi_z",
    "trigger_lo_x", "trigger_lo_y", "trigger_lo_z", "set_hi_x", "set_hi_y", "set_hi_z",
    "set_lo_x", "set_lo_y", "set_lo_z", "proximity_x", "proximity_y", "proximity_z",
    "proximity_mode_x", "proximity_mode_y", "proximity_mode_z", "segments_x", "segments_y",
    "segments_z", "tag_mode", "format_id", "table_id", "record_id", "size",
};

// Puts commas between the names and none at the end, the same form the header writer produces.
std::string joined(const char* const* names, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    if (i) s += ",";
    s += names[i];
  }
  return s;
}

TEST(Fields, NodeHeaderMatchesTheColumnList) {
  const size_t n = sizeof kNodeColumns / sizeof kNodeColumns[0];
  // A name added to or dropped from the list by mistake stops the test here, before the texts are
  // compared.
  ASSERT_EQ(94u, n);
  const std::string expected = joined(kNodeColumns, n);

  char buffer[4096];
  int length = npWriteNodeHeaderText(buffer, sizeof buffer, false);
  EXPECT_EQ(expected, std::string(buffer));
  // The returned length leaves out the terminating zero; the variant with a line end counts one
  // more for it.
  EXPECT_EQ(static_cast<int>(expected.size()), length);
  EXPECT_EQ(0, expected.compare(0, 28, "id,type,data,selected,parent"));

  length = npWriteNodeHeaderText(buffer, sizeof buffer, true);
  EXPECT_EQ(expected + "\n", std::string(buffer));
  EXPECT_EQ(static_cast<int>(expected.size()) + 1, length);

  EXPECT_EQ(94, npNodeColumnCount());
  EXPECT_EQ(kNPnodeColumnCount, npNodeColumnCount());
}

TEST(Fields, HeaderIsBounded) {
  // A null buffer of size 0 asks just for the length. It includes the line end but not the
  // terminating zero, hence the extra byte in the exact buffer.
  const int needed = npWriteNodeHeaderText(nullptr, 0, true);
  ASSERT_GT(needed, 0);
  std::vector<char> exact(static_cast<size_t>(needed) + 1, 'x');
  EXPECT_EQ(needed, npWriteNodeHeaderText(exact.data(), needed + 1, true));
  EXPECT_EQ('\n', exact[static_cast<size_t>(needed) - 1]);
  EXPECT_EQ('\0', exact[static_cast<size_t>(needed)]);

  // One byte short: nothing half-written, and nothing past the buffer.
  std::vector<char> small(static_cast<size_t>(needed), 'x');
  // The text would fit but its terminating zero would not, and that already counts as a failure:
  // -1 with an empty string.
  EXPECT_EQ(-1, npWriteNodeHeaderText(small.data(), needed, true));
  EXPECT_EQ('\0', small[0]);
  std::vector<char> tiny(10, 'x');
  EXPECT_EQ(-1, npWriteNodeHeaderText(tiny.data(), 10, false));
  EXPECT_EQ('\0', tiny[0]);
}

// Expected row count and column count for a table code. A null header skips the text comparison,
// as the node table's header has its own test.
struct TableCase {
  int code;
  int rows;
  int columns;
  const char* header;
};

TEST(Fields, OtherTablesRowsColumnsAndHeaders) {
  // The pin table shows how rows become columns: nine single fields give 9, two three-part fields
  // give 6 and the four-part rotate_tex gives 4, so 12 rows make 19 columns.
  const TableCase cases[] = {
      {kNPtableTag, 5, 5, "id,record_id,table_id,title,description"},
      {kNPtableChMap, 7, 7, "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id"},
      {kNPtableGrid, 5, 7, "id,type,segments_x,segments_y,segments_z,overlay,size"},
      {kNPtablePin, 12, 19,
       "id,type,inner_radius,outer_radius,radius_ratio,screen_size,slices,stacks,"
       "translate_tex_x,translate_tex_y,translate_tex_z,scale_tex_x,scale_tex_y,scale_tex_z,"
       "rotate_tex_x,rotate_tex_y,rotate_tex_z,rotate_tex_s,size"},
      {kNPtableCamera, 17, 17,
       "id,type,format,interlaced,stereo_3d,aspect_ratio,fps,color_space,width,height,fov,"
       "clip_near,clip_far,aperture,exposure,sensor_type,size"},
      {kNPtableNode, 52, 94, nullptr},
  };
  for (const auto& c : cases) {
    int rows = -1;
    const NPfield* table = npFieldTable(c.code, &rows);
    ASSERT_NE(nullptr, table) << c.code;
    EXPECT_EQ(c.rows, rows) << c.code;
    EXPECT_EQ(c.columns, npFieldColumnCount(table, rows)) << c.code;
    if (c.header) {
      char buffer[1024];
      EXPECT_EQ(static_cast<int>(strlen(c.header)), npWriteFieldHeader(buffer, sizeof buffer, table, rows, false));
      EXPECT_STREQ(c.header, buffer) << c.code;
    }
  }
  // An unknown code gives a null table and sets the row count to 0, so a loop over the rows does
  // nothing. The count starts at -1 to show that it is really written.
  for (int code : {0, 12, 22, 27, -1}) {
    int rows = -1;
    EXPECT_EQ(nullptr, npFieldTable(code, &rows)) << code;
    EXPECT_EQ(0, rows) << code;
  }
}

struct SuffixCase {
  int type;
  const char* columns;  // columns of a field named "v"
};

TEST(Fields, SuffixesByValueType) {
  // The two-part XY types get no suffix and stay a single column, and so does a type the generator
  // does not know, such as 99.
  const SuffixCase cases[] = {
      {kNPtypeBoolXYZ, "v_x,v_y,v_z"},
      {kNPtypeIntXYZ, "v_x,v_y,v_z"},
      {kNPtypeFloatXYZ, "v_x,v_y,v_z"},
      {kNPtypeBoolXYZS, "v_x,v_y,v_z,v_s"},
      {kNPtypeFloatXYZS, "v_x,v_y,v_z,v_s"},
      {kNPtypeFloatXYZA, "v_x,v_y,v_z,v_a"},
      {43, "v_r,v_g,v_b"},
      {kNPtypeFloatRGB, "v_r,v_g,v_b"},
      {kNPtypeUbyteRGBA, "v_r,v_g,v_b,v_a"},
      {kNPtypeFloatRGBA, "v_r,v_g,v_b,v_a"},
      {kNPtypeFloatXY, "v"},
      {kNPtypeIntXY, "v"},
      {kNPtypeInt, "v"},
      {kNPtypeFloat, "v"},
      {kNPtypeText, "v"},
      {kNPtypeNodeRef, "v"},
      {kNPtypeBool, "v"},
      {99, "v"},
  };
  for (const auto& c : cases) {
    NPfield field = {1, c.type, "v", ""};
    char buffer[64];
    // With no text callback the output is just the column names.
    npWriteFieldColumns(buffer, sizeof buffer, &field, 1, nullptr, nullptr);
    EXPECT_STREQ(c.columns, buffer) << "type " << c.type;
  }
}

// The generator with a per-column text, as the database column definitions use it.
TEST(Fields, ColumnTextFollowsEachColumn) {
  // Called back for each column with the field, the index of the part within it and the caller's
  // context, here a counter. The index runs from 0, so 3 is the s part. The lambda captures
  // nothing, which lets it be passed as a plain function pointer.
  auto typeText = [](const NPfield* field, int component, void* context) -> const char* {
    ++*static_cast<int*>(context);
    if (field->type == kNPtypeText) return " VARCHAR(250)";
    if (field->type == kNPtypeFloat || field->type == kNPtypeFloatXYZS) {
      return component == 3 ? " float /*s*/" : " float";
    }
    return " int(10)";
  };
  int calls = 0;
  char buffer[512];
  int rows = 0;
  const NPfield* tags = npFieldTable(kNPtableTag, &rows);
  int length = npWriteFieldColumns(buffer, sizeof buffer, tags, rows, typeText, &calls);
  EXPECT_STREQ("id int(10),record_id int(10),table_id int(10),title VARCHAR(250),description VARCHAR(250)", buffer);
  EXPECT_EQ(static_cast<int>(strlen(buffer)), length);
  // Five single-column fields make five calls, so the callback runs once per column.
  EXPECT_EQ(5, calls);

  // A field made on the spot instead of a table row, to show that the part index reaches 3 at the
  // s column and nowhere earlier.
  const NPfield vec = {69, kNPtypeFloatXYZS, "rotate_vec", ""};
  npWriteFieldColumns(buffer, sizeof buffer, &vec, 1, typeText, &calls);
  EXPECT_STREQ("rotate_vec_x float,rotate_vec_y float,rotate_vec_z float,rotate_vec_s float /*s*/", buffer);
}

// An id may occur in several tables but has to carry the same name in each, and a name the same
// id. The first table to use an id or a name sets the pair, and later tables are compared with it.
TEST(Fields, IdsStandForOneNameAcrossTables) {
  std::map<int, std::string> nameOfId;
  std::map<std::string, int> idOfName;
  for (int code : {kNPtableNode, kNPtableTag, kNPtableCamera, kNPtableGrid, kNPtablePin, kNPtableChMap}) {
    int rows = 0;
    const NPfield* table = npFieldTable(code, &rows);
    std::map<int, int> seenInTable;
    for (int i = 0; i < rows; i++) {
      const NPfield& f = table[i];
      // The old count is compared and then raised, so a second use of an id within one table finds
      // 1 and fails.
      EXPECT_EQ(0, seenInTable[f.id]++) << "id " << f.id << " twice in table " << code;
      EXPECT_NE(111, f.id) << "table " << code;
      EXPECT_STREQ("", f.desc);
      // emplace keeps an entry that is already there and returns it, so the next line compares
      // with the name seen first.
      auto byId = nameOfId.emplace(f.id, f.name);
      EXPECT_EQ(byId.first->second, f.name) << "id " << f.id << " in table " << code;
      auto byName = idOfName.emplace(f.name, f.id);
      EXPECT_EQ(byName.first->second, f.id) << "name " << f.name << " in table " << code;
      if (f.id == 171) {
        EXPECT_EQ(rows - 1, i) << "size not last in table " << code;
      }
    }
  }
  // Reading a missing id with [] adds an empty name, so an id that has gone missing fails the
  // comparison here instead of throwing.
  EXPECT_EQ("id", nameOfId[52]);
  EXPECT_EQ("type", nameOfId[53]);
  EXPECT_EQ("table_id", nameOfId[101]);
  EXPECT_EQ("record_id", nameOfId[102]);
  EXPECT_EQ("size", nameOfId[171]);
}

TEST(Fields, InitMapTablesSetsEveryTable) {
  NPmap map{};
  npInitMapTables(&map);
  // Compares pointers, not contents: the map has to refer to the shared tables. Passing null for
  // the row count is allowed.
  EXPECT_EQ(npFieldTable(kNPtableNode, nullptr), map.nodeFields);
  EXPECT_EQ(npFieldTable(kNPtableCamera, nullptr), map.cameraFields);
  EXPECT_EQ(npFieldTable(kNPtablePin, nullptr), map.pinFields);
  EXPECT_EQ(npFieldTable(kNPtableGrid, nullptr), map.gridFields);
  EXPECT_EQ(npFieldTable(kNPtableTag, nullptr), map.tagFields);
  EXPECT_EQ(npFieldTable(kNPtableChMap, nullptr), map.chMapFields);
  EXPECT_EQ(nullptr, map.globalsMap);
  EXPECT_EQ(nullptr, map.oscMap);
}

}  // namespace

namespace {

// The column table is the header's columns in order, and each value column has a place of its
// own in the node: no two columns write the same bytes.
TEST(Fields, NodeColumnTableFollowsTheHeaderAndPlacesEveryValueApart) {
  const NPnodeColumnTable* table = npNodeColumns();
  ASSERT_NE(table, nullptr);
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    EXPECT_STREQ(table->columns[c].name, kNodeColumns[c]);
    // Looking up a name has to lead back to its own position, which also rules out two columns
    // with the same name.
    EXPECT_EQ(npNodeColumnIndex(kNodeColumns[c]), c);
  }
  EXPECT_EQ(npNodeColumnIndex("nothing"), -1);
  EXPECT_EQ(table->id, 0);
  EXPECT_EQ(table->type, 1);
  EXPECT_EQ(table->parentId, 4);
  EXPECT_EQ(table->branchLevel, 5);
  // The link target is read from the column named child_id, at position 6.
  EXPECT_EQ(table->linkTarget, 6);
  EXPECT_EQ(table->size, 93);

  // Holds for each byte of a node the column that claimed it, or -1 while it is free.
  std::vector<int> owner(sizeof(NPnode), -1);
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    const NPnodeColumn& column = table->columns[c];
    // Columns that are neither written to nor read from a field directly have no place of their
    // own to check.
    if (column.write != kNPwriteField && column.read != kNPreadField) continue;
    size_t bytes = column.rule == kNPruleByte ? 1 : 4;
    // Stops the test before the loop below could index past the end of owner.
    ASSERT_LE(column.offset + bytes, sizeof(NPnode)) << column.name;
    for (size_t b = column.offset; b < column.offset + bytes; b++) {
      EXPECT_EQ(owner[b], -1) << column.name << " and "
                              << kNodeColumns[owner[b] < 0 ? 0 : owner[b]];
      owner[b] = c;
    }
  }
  // a few places by hand
  NPnode node{};
  NPcolumnValue v;
  v.f = 2.5f;
  npNodeColumnSet(&node, &table->columns[npNodeColumnIndex("rotate_vec_s")], v);
  EXPECT_EQ(node.rotate_vec.s, 2.5f);
  v.i = 7;
  npNodeColumnSet(&node, &table->columns[npNodeColumnIndex("color_b")], v);
  // The integer value goes into a color part here, then into segments_z and freeze, so one value
  // tests places of different kinds.
  EXPECT_EQ(node.color.b, 7);
  npNodeColumnSet(&node, &table->columns[npNodeColumnIndex("segments_z")], v);
  EXPECT_EQ(node.segments.z, 7);
  npNodeColumnSet(&node, &table->columns[npNodeColumnIndex("freeze")], v);
  EXPECT_EQ(node.freeze, 7);
  // hide has to stay 0, which shows that writing freeze does not spill into it.
  EXPECT_EQ(node.hide, 0);
}

}  // namespace
