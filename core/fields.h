// Field tables and value types: the saved records' columns, their order and their types.
// The node table header and the database column definitions are both generated from here.
#pragma once
#include <cstring>

#include "core/parse.h"

struct NPmap;

// One row of a field table.
struct NPfield {
  int id;
  int type;  // a kNPtype code
  const char* name;
  const char* desc;
};

// Value type codes.
enum {
  kNPtypeCommand = 1,      // NPcommand: a map item that runs a command
  kNPtypeNodeRef = 3,      // NPnodeRef: the id of another node
  kNPtypeFloat = 27,       // float
  kNPtypeInt = 28,         // int
  kNPtypeBool = 30,        // bool: one byte, 0 or 1
  kNPtypeUbyte = 32,       // ubyte
  kNPtypeText = 33,        // NPtext
  kNPtypeBoolXYZ = 34,     // NPboolXYZ
  kNPtypeBoolXYZS = 35,    // NPboolXYZS
  kNPtypeIntXY = 36,       // NPintXY (map items)
  kNPtypeIntXYZ = 37,      // NPintXYZ
  kNPtypeFloatXY = 39,     // NPfloatXY
  kNPtypeFloatXYZ = 40,    // NPfloatXYZ
  kNPtypeFloatXYZA = 41,   // NPfloatXYZA
  kNPtypeFloatXYZS = 42,   // NPfloatXYZS
  kNPtypeUbyteRGBA = 44,   // NPubyteRGBA
  kNPtypeFloatRGB = 45,    // NPfloatRGB
  kNPtypeFloatRGBA = 46,   // NPfloatRGBA
  kNPtypeString = 47,      // NPstring (map items)
  kNPtypeGLboolean = 48,
  kNPtypeGLubyte = 49,
  kNPtypeGLint = 50,
  kNPtypeGLfloat = 51
};

// Vector value types: the components in the order their columns are written (_x, _y, _z, _s or _a;
// _r, _g, _b, _a). Plain data, so a zero-filled record holds zero vectors.
struct NPintXY { int x, y; };
struct NPintXYZ { int x, y, z; };
struct NPfloatXY { float x, y; };
struct NPfloatXYZ { float x, y, z; };
struct NPfloatXYZA { float x, y, z, a; };
struct NPfloatXYZS { float x, y, z, s; };
struct NPboolXYZ { unsigned char x, y, z; };
struct NPboolXYZS { unsigned char x, y, z, s; };
struct NPubyteRGBA { unsigned char r, g, b, a; };
struct NPfloatRGB { float r, g, b; };
struct NPfloatRGBA { float r, g, b, a; };

// Rows of the six field tables.
enum {
  kNPnodeFieldCount = 52,
  kNPcameraFieldCount = 17,
  kNPpinFieldCount = 12,
  kNPgridFieldCount = 5,
  kNPtagFieldCount = 5,
  kNPchMapFieldCount = 7
};

// Table codes by which the database layer asks for a field table.
enum {
  kNPtableNode = 10,
  kNPtableTag = 11,
  kNPtableCamera = 23,
  kNPtableGrid = 24,
  kNPtablePin = 25,
  kNPtableChMap = 26
};

// The columns of the node table: 52 fields expanded by their value types.
enum { kNPnodeColumnCount = 94 };

// The field table of a table code and its row count; NULL (count 0) for any other code.
const NPfield* npFieldTable(int tableCode, int* count);

// Stores the field table pointers in the map and clears its map item members.
void npInitMapTables(NPmap* map);

// The column suffixes of a value type ("_x", "_y", ... or "_r", "_g", ...) and their count;
// 0 (suffixes NULL) for a type that stays one column.
int npTypeSuffixes(int type, const char* const** suffixes);

// Columns a field table expands into.
int npFieldColumnCount(const NPfield* fields, int count);

// Called for each generated column; returns the text written right after the column's name
// (a database column type, say), or NULL for nothing. component is the suffix index, 0 for a
// single-column field.
typedef const char* (*NPcolumnTextFn)(const NPfield* field, int component, void* context);

// The column generator: the names of a field table's columns in table order, a field whose type
// has suffixes giving one column per suffix (name + suffix), joined by "," and each followed by
// textFn's text (textFn may be NULL). Writes at most size bytes including the terminator and
// returns the text's length. A NULL buffer writes nothing and returns the length needed; when
// the text does not fit, the buffer holds an empty text and the result is -1.
int npWriteFieldColumns(char* buffer, int size, const NPfield* fields, int count,
                        NPcolumnTextFn textFn, void* context);

// The header line of a field table's CSV file (names only), with a line feed when asked.
// Same size and result rules as npWriteFieldColumns.
int npWriteFieldHeader(char* buffer, int size, const NPfield* fields, int count, bool lineFeed);

// The node table header from the built-in node field table, and its column count (94).
int npWriteNodeHeaderText(char* buffer, int size, bool lineFeed);
int npNodeColumnCount(void);

// ---- The node table's columns ----
// One entry per column of a node row, in row order: its name as the header writes it, the field
// it comes from, where it lives in the node and how it is read and written. The node table
// writer, the file and database row readers and the load-update all go by this table.

struct NPnode;

// How a column's text becomes a value, the same for a file row and a database row.
enum NPcolumnRule : unsigned char {
  kNPruleInt,     // a non-negative integer as npCSVtoInt reads it (a "-" gives 0); int field
  kNPruleSigned,  // an integer with its sign, the digits up to the first other character (so a
                  // fraction is cut toward zero); int field
  kNPruleFloat,   // npCSVtoFloat; float field
  kNPruleByte     // an integer as kNPruleInt, of which the low byte is kept; byte field
};

// What a column is written from.
enum NPcolumnWrite : unsigned char {
  kNPwriteField,      // the node field at the column's offset, by its rule
  kNPwriteId,         // the node's id (the data column)
  kNPwriteParentId,   // the parent's id, 0 for a root
  kNPwriteLinkTarget, // a link's first child's id, 0 for any other node
  kNPwriteRecordSize  // always 420
};

// What a read column is used for.
enum NPcolumnRead : unsigned char {
  kNPreadField,       // stored into the node field at the column's offset
  kNPreadId,          // given to npMapNodeAdd
  kNPreadType,
  kNPreadParentId,
  kNPreadBranchLevel,
  kNPreadLinkTarget,  // a link's child_index: the target id until npMapSort attaches it
  kNPreadSize,        // a file row is refused unless it holds 420
  kNPreadNone         // not read (data, child_count: the loaded tree gives it)
};

struct NPnodeColumn {
  const char* name;       // "rotate_vec_x"
  int fieldId;            // of the node field table
  int type;               // the field's value type code
  int component;          // 0, 1, 2, 3 within a vector field
  unsigned short offset;  // of the value in NPnode (kNPwriteField and kNPreadField columns)
  NPcolumnRule rule;
  NPcolumnWrite write;
  NPcolumnRead read;
};

union NPcolumnValue {
  int i;    // kNPruleInt, kNPruleSigned, kNPruleByte
  float f;  // kNPruleFloat
};

struct NPnodeColumnTable {
  NPnodeColumn columns[kNPnodeColumnCount];
  NPcolumnRule rules[kNPnodeColumnCount];  // the columns' rules in row order, for the row readers
  // The columns of the values a reader needs before the node is made, and the size check's.
  int id, type, parentId, branchLevel, linkTarget, size;
};

// The table, built from the node field table on first use.
const NPnodeColumnTable* npNodeColumns(void);

// The column of a header name, or -1.
int npNodeColumnIndex(const char* name);

// Reads the field at the cursor by the rule and moves the cursor past the field and its comma
// (it stops on a line end or the terminator).
inline NPcolumnValue npNodeColumnRead(NPcolumnRule rule, const char** cursor) {
  NPcolumnValue value;
  switch (rule) {
    case kNPruleFloat: value.f = npCSVtoFloat(cursor); break;
    case kNPruleSigned: value.i = npCSVtoSigned(cursor); break;
    case kNPruleByte: value.i = npCSVtoInt(cursor) & 0xff; break;
    default: value.i = npCSVtoInt(cursor); break;
  }
  return value;
}

// Stores the values of every kNPreadField column into the node; values holds all 94 columns.
void npNodeStoreColumns(NPnode* node, const NPcolumnValue* values);

// A kNPreadField or kNPwriteField column's value in the node, and storing one.
inline NPcolumnValue npNodeColumnGet(const NPnode* node, const NPnodeColumn* column) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(node) + column->offset;
  NPcolumnValue value;
  if (column->rule == kNPruleByte)
    value.i = *at;
  else
    memcpy(&value, at, sizeof value);
  return value;
}
inline void npNodeColumnSet(NPnode* node, const NPnodeColumn* column, NPcolumnValue value) {
  unsigned char* at = reinterpret_cast<unsigned char*>(node) + column->offset;
  if (column->rule == kNPruleByte)
    *at = static_cast<unsigned char>(value.i);
  else
    memcpy(at, &value, sizeof value);
}
