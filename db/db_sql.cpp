// SQL text: identifier quoting, literal escaping, the statement builders and the column
// definitions of the scene tables.
#include "db/db_sql.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fields.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"

// Turns names, column lists and literals into SQL text; nothing here sends a statement. The
// builders put an identifier through Quoted, a stack buffer filled by the quoting functions, and
// npdbNewText then formats the statement in heap memory. Column lists and row values are inserted
// as given, so their callers must hand over finished SQL. Column lists come from field tables
// through columnType, and the same text later serves to recognise tables on the server.
int npdbQuoteName(char* out, int size, const char* name) {
  if (!out || size <= 0) return -1;
  out[0] = '\0';
  if (!name) name = "";
  int n = 0;
  if (n + 1 >= size) return -1;
  out[n++] = '`';
  for (const char* p = name; *p; p++) {
    int need = (*p == '`') ? 2 : 1;
    // A doubled backtick is written whole or not at all. The name a`b becomes six characters with
    // its quotes, so it needs a size of 7; with 6 the check fails at the b.
    if (n + need + 1 >= size) {  // room for the closing backtick and the terminator
      out[0] = '\0';
      return -1;
    }
    out[n++] = *p;
    if (*p == '`') out[n++] = '`';
  }
  out[n++] = '`';
  out[n] = '\0';
  return n;
}

int npdbQuoteTable(char* out, int size, const char* db, const char* table) {
  if (!out || size <= 0) return -1;
  int n = 0;
  // Without a database the name stays unqualified and the server looks it up in the connection's
  // current database.
  if (db && db[0]) {
    n = npdbQuoteName(out, size, db);
    if (n < 0 || n + 2 >= size) {
      out[0] = '\0';
      return -1;
    }
    out[n++] = '.';
    out[n] = '\0';
  }
  int t = npdbQuoteName(out + n, size - n, table);
  if (t < 0) {
    // The database part may already be in out, so all of it is cleared; a caller never sees a
    // prefix without its table.
    out[0] = '\0';
    return -1;
  }
  return n + t;
}

char* npdbNewText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring call below uses up args, so the writing call needs its own copy.
  va_copy(again, args);
  int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  char* text = nullptr;
  if (length >= 0) {
    text = (char*)malloc((size_t)length + 1);
    if (text) vsnprintf(text, (size_t)length + 1, format, again);
  }
  va_end(again);
  return text;
}

int npdbEscape(NPdbHost* host, char* out, int size, const char* text, int length) {
  if (!out || size <= 0) return -1;
  out[0] = '\0';
  // A null text counts as an empty literal and succeeds even without a connection.
  if (!text) return 0;
  // For 250 bytes the next check asks for 501: 500 for the worst case and one for the terminator.
  // It is computed in long long so that a large length cannot overflow.
  if (length < 0) length = (int)strlen(text);
  // the escaped text takes at most two bytes per byte
  if ((long long)length * 2 + 1 > size) return -1;
  NPdbFuncSet* set = host ? host->funcSet : nullptr;
  if (!set || !set->realEscapeString || !host->conn) return -1;
  // Escaping reads the connection's character set, so it needs the host's lock like any other use
  // of conn.
  NPdbHostGuard hold(host);
  return (int)set->realEscapeString(host->conn, out, text, (unsigned long)length);
}

// ---- Statement builders: each gives heap text that the caller frees, or NULL. ----

namespace {

// A quoted identifier on the stack: names are at most 64 characters, doubled backticks at most
// twice that.
struct Quoted {
  // With kNPdbNameMax at 64 this is 264 bytes. Two names of 64 backticks take 256, and four
  // quotes, the dot and the terminator bring that to 262.
  char text[2 * kNPdbNameMax * 2 + 8];
  bool ok;
  Quoted(const char* db, const char* name) {
    ok = npdbQuoteTable(text, (int)sizeof text, db, name) >= 0;
  }
};

}  // namespace

char* npMysqlStatementUse(const char* dbName) {
  if (!dbName) {
    npPrintf("err 5621 - npMysqlStatementUse has null dbName \n");
    return nullptr;
  }
  Quoted name(nullptr, dbName);
  // A name that does not fit is refused, not cut, since a shortened name could be that of another
  // database.
  if (!name.ok) {
    npPrintf("err 5414 - name too long for a statement: %.64s\n", dbName);
    return nullptr;
  }
  char* text = npdbNewText("USE %s", name.text);
  if (!text)
    npPrintf("err 5622 - malloc failed dbName: %s - %d\n", dbName, (int)strlen(name.text) + 5);
  return text;
}

char* npMysqlStatementSelect(const char* table) {
  if (!table) {
    npPrintf("err 5623 - npMysqlStatementSelect has null table \n");
    return nullptr;
  }
  // The null database makes this read from whichever database the connection has in use.
  return npdbStatementSelectIn(nullptr, table);
}

char* npdbStatementSelectIn(const char* db, const char* table) {
  if (!table) {
    npPrintf("err 5623 - npMysqlStatementSelect has null table \n");
    return nullptr;
  }
  Quoted name(db, table);
  if (!name.ok) {
    npPrintf("err 5414 - name too long for a statement: %.64s\n", table);
    return nullptr;
  }
  char* text = npdbNewText("SELECT * FROM %s", name.text);
  if (!text)
    npPrintf("err 5624 - malloc failed table: %s - %d\n", table, (int)strlen(name.text) + 15);
  return text;
}

// The comparison is exact, so "tables" gives NULL. "SHOW FIELDS" is only the start of a statement;
// npdbShowFields adds the table.
char* npMysqlStatementShow(const char* what) {
  // only the statement kinds of this layer; never a name
  if (!what || (strcmp(what, "TABLES") != 0 && strcmp(what, "DATABASES") != 0 &&
                strcmp(what, "FIELDS") != 0))
    return nullptr;
  return npdbNewText("SHOW %s", what);
}

char* npMysqlStatementCreateDatabase(const char* dbName) {
  if (!dbName) return nullptr;
  Quoted name(nullptr, dbName);
  return name.ok ? npdbNewText("CREATE DATABASE %s", name.text) : nullptr;
}

char* npMysqlStatementCreateTable(const char* table, const char* definition) {
  return npdbStatementCreateTableIn(nullptr, table, definition);
}

char* npdbStatementCreateTableIn(const char* db, const char* table, const char* definition) {
  if (!table || !definition) return nullptr;
  Quoted name(db, table);
  return name.ok ? npdbNewText("CREATE TABLE %s(%s)", name.text, definition) : nullptr;
}

char* npMysqlStatementDrop(const char* kind, const char* name, NPdata* data) {
  (void)data;
  // kind goes into the text unquoted, which is why just these two exact words are let through.
  if (!kind || !name || (strcmp(kind, "DATABASE") != 0 && strcmp(kind, "TABLE") != 0))
    return nullptr;
  Quoted quoted(nullptr, name);
  return quoted.ok ? npdbNewText("DROP %s %s", kind, quoted.text) : nullptr;
}

char* npMysqlStatementInsert(const char* table, const char* values) {
  if (!table || !values) return nullptr;
  Quoted name(nullptr, table);
  // values must already be escaped and comma-separated: table t with 1,'a' gives INSERT INTO `t`
  // VALUES(1,'a') and a blank.
  return name.ok ? npdbNewText("INSERT INTO %s VALUES(%s) ", name.text, values) : nullptr;
}

char* npMysqlStatementTruncate(const char* db, const char* table) {
  if (!table) return nullptr;
  Quoted name(db, table);
  // MySQL commits implicitly on TRUNCATE, so a surrounding transaction cannot bring the rows back.
  return name.ok ? npdbNewText("TRUNCATE %s", name.text) : nullptr;
}

char* npMysqlStatementUpdate(const char* db, const char* table) {
  // the assignments and conditions are added by npdbBuildNodeUpdate, which checks every token
  if (!table) return nullptr;
  Quoted name(db, table);
  return name.ok ? npdbNewText("UPDATE %s", name.text) : nullptr;
}

char* npMysqlNewShow(void) {
  char* text = (char*)calloc(20, 1);
  if (text) strcpy(text, "show");
  return text;
}

char* npMysqlNewDatabases(void) {
  char* text = (char*)calloc(20, 1);
  if (text) strcpy(text, "databases");
  return text;
}

// ---- Column definitions ----

namespace {

// The leading blank separates the type from the column name. npdbSignatureMatches compares these
// texts with what the server reports, so changing one stops existing tables from being recognised.
const char* columnType(const NPfield* field, int component, void* context) {
  (void)context;
  switch (field->type) {
    case kNPtypeFloat:
    case kNPtypeFloatXYZ:
    case kNPtypeFloatXYZA:
    case kNPtypeFloatXYZS:
      return " float";
    case kNPtypeText:
      return " VARCHAR(250)";
    case kNPtypeNodeRef:
    case kNPtypeInt:
    case 29:
    case kNPtypeBool:
    case 31:
    case kNPtypeUbyte:
    case kNPtypeBoolXYZ:
    case kNPtypeBoolXYZS:
    case kNPtypeIntXYZ:
    case 43:
    case kNPtypeUbyteRGBA:
    // Unlike the other float types above, these two are stored in integer columns.
    case kNPtypeFloatRGB:
    case kNPtypeFloatRGBA:
      return " int(10)";
    default:
      // Tied to the first component so that a field with several does not repeat the warning.
      if (component == 0) npPrintf("warn 7272 - unknown kNPtype: %d\n", field->type);
      return " int(10)";
  }
}

}  // namespace

int npdbWriteFieldsDesc(char* buffer, int size, const NPfield* fields, int count) {
  return npWriteFieldColumns(buffer, size, fields, count, columnType, nullptr);
}

char* npdbGetFieldsDesc(int tableCode, NPdata* data) {
  const NPfield* fields = nullptr;
  int count = 0;
  NPmap* map = data ? &data->map : nullptr;
  switch (tableCode) {
    case kNPtableNode: fields = map ? map->nodeFields : nullptr; count = kNPnodeFieldCount; break;
    case kNPtableTag: fields = map ? map->tagFields : nullptr; count = kNPtagFieldCount; break;
    case kNPtableCamera: fields = map ? map->cameraFields : nullptr; count = kNPcameraFieldCount; break;
    case kNPtableGrid: fields = map ? map->gridFields : nullptr; count = kNPgridFieldCount; break;
    case kNPtablePin: fields = map ? map->pinFields : nullptr; count = kNPpinFieldCount; break;
    case kNPtableChMap: fields = map ? map->chMapFields : nullptr; count = kNPchMapFieldCount; break;
    default: return nullptr;
  }
  // Without data, or when the map has no such table, npFieldTable supplies the fields and its
  // count replaces the constant set above.
  if (!fields) fields = npFieldTable(tableCode, &count);
  char* text = (char*)malloc(kNPdbFieldsDescMax);
  if (!text) {
    npPrintf("err 5408 - malloc failed npdbGetFieldsDesc \n");
    return nullptr;
  }
  // A definition that does not fit gives an empty text, not NULL; npdbSignatureMatches treats an
  // empty text as no match.
  if (npdbWriteFieldsDesc(text, kNPdbFieldsDescMax, fields, count) < 0) text[0] = '\0';
  return text;
}

char* npdbGetNodeTblDesc(NPdata* data) { return npdbGetFieldsDesc(kNPtableNode, data); }

char* npdbCreateNodeTblStatement(NPdbFuncSet* set, NPdbGetNodeTblDescFn desc, NPdata* data) {
  if (!set || !set->statementCreateTable || !desc) return nullptr;
  char* definition = desc(data);
  if (!definition) return nullptr;
  // No database is named, so the table is created in the one the connection has in use.
  char* statement = set->statementCreateTable("node_tbl", definition);
  free(definition);
  return statement;
}
