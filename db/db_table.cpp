// The tables of a database item, read from the server, and the recognition of the node and tag
// tables by their column signature.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fields.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_sql.h"

namespace {

// One "name type" entry of a signature or definition: [begin, end).
struct Entry {
  // Both pointers lead into the parsed text and are not terminated there; only the lengths bound
  // them.
  const char* name;
  int nameLength;
  const char* type;
  int typeLength;
};

// The entry at *p, moving *p past it and its comma; false at the end of the text or on an entry
// without a blank.
bool nextEntry(const char** p, Entry* e) {
  const char* s = *p;
  if (!*s) return false;
  const char* comma = strchr(s, ',');
  // a comma inside parentheses (decimal(10,2)) belongs to the type
  const char* open = strchr(s, '(');
  // In "a decimal(10,2),b int" the first comma lies inside the parentheses, so the search resumes
  // at the closing one. In "a int,b decimal(10,2)" the comma comes before the parenthesis and is
  // kept.
  if (comma && open && open < comma) {
    const char* close = strchr(open, ')');
    if (close) comma = strchr(close, ',');
  }
  const char* end = comma ? comma : s + strlen(s);
  // The first blank ends the name, so a type may contain blanks itself, as in "int unsigned".
  const char* blank = (const char*)memchr(s, ' ', (size_t)(end - s));
  // *p is left where it was, which lets npdbSignatureMatches tell a malformed entry from the end
  // of the text.
  if (!blank) return false;
  e->name = s;
  e->nameLength = (int)(blank - s);
  e->type = blank + 1;
  e->typeLength = (int)(end - blank - 1);
  *p = comma ? comma + 1 : end;
  return true;
}

bool sameText(const char* a, int aLength, const char* b, int bLength, bool ignoreCase) {
  if (aLength != bLength) return false;
  for (int i = 0; i < aLength; i++) {
    char x = a[i], y = b[i];
    if (ignoreCase) {
      // tolower is undefined for negative values other than EOF, so bytes above 127 must go
      // through unsigned char.
      x = (char)tolower((unsigned char)x);
      y = (char)tolower((unsigned char)y);
    }
    if (x != y) return false;
  }
  return true;
}

// Recognises a table by its columns, not its name: the expected definition comes from the host's
// function set, each table's columns are written in the same form, and the first match wins. The
// item's tables must have been read before, as tables without columns never match.
NPdbTable* findTable(NPdbItem* item, int tableCode, bool ignoreCase, NPdata* data) {
  if (!item || !item->host || !item->host->funcSet || !item->host->funcSet->getTblDesc)
    return nullptr;
  char* definition = item->host->funcSet->getTblDesc(tableCode, data);
  if (!definition) return nullptr;
  char* signature = (char*)malloc(kNPdbFieldsDescMax);
  if (!signature) {
    npPrintLine("Fields are NULL");
    free(definition);
    return nullptr;
  }
  NPdbTable* found = nullptr;
  for (int i = 0; i < item->tableCount && i < kNPdbTableMax && !found; i++) {
    NPdbTable* table = item->tables[i];
    if (!npdbGetTableDesc(table, signature)) continue;
    if (npdbSignatureMatches(signature, definition, ignoreCase)) found = table;
  }
  free(signature);
  free(definition);
  return found;
}

}  // namespace

void* npdbStoreResultFailed(NPdbFuncSet* set, NPdbHost* host, void* conn) {
  (void)set;
  npPrintf("err 5565 - npdbSetFields failed to store result \n");
  npdbClientError(host, conn);
  return nullptr;
}

// The new table knows its item but is not in the item's list; npdbAddTable puts it there, and
// until then the caller owns it. It has no column records, so findTable cannot match it by
// fieldsDesc alone.
NPdbTable* npdbNewTable(NPdbItem* item, const char* name, const char* definition) {
  NPdbTable* table = (NPdbTable*)calloc(1, sizeof(NPdbTable));
  if (!table) return nullptr;
  table->name = strdup(name ? name : "");
  table->fieldsDesc = strdup(definition ? definition : "");
  if (!table->name || !table->fieldsDesc) {
    free(table->name);
    free(table->fieldsDesc);
    free(table);
    return nullptr;
  }
  table->db = item;
  return table;
}

// On success the item owns the table. For a duplicate name the existing table is returned, and for
// a full list NULL; in both cases the given table still belongs to the caller, who must compare
// the pointers to know.
NPdbTable* npdbAddTable(NPdbItem* item, NPdbTable* table) {
  if (!item || !table) return nullptr;
  for (int i = 0; i < item->tableCount && i < kNPdbTableMax && item->tables[i]; i++) {
    if (strcmp(item->tables[i]->name, table->name) == 0) {
      npPrintf("\nTable already exists\n");
      return item->tables[i];
    }
  }
  if (item->tableCount >= kNPdbTableMax) {
    npPrintf("err 5416 - kNPdbTableMax hit: %d tables\n", kNPdbTableMax);
    return nullptr;
  }
  table->id = item->tableCount;
  item->tables[item->tableCount++] = table;
  return table;
}

void npdbFreeFields(NPdbTable* table) {
  if (!table) return;
  // All slots are visited instead of fieldCount of them, because npdbSetFields sets the count to 0
  // for a table that is too wide while its records remain.
  for (int i = 0; i < kNPdbFieldMax; i++) {
    NPdbField* field = table->fields[i];
    if (!field) continue;
    free(field->name);
    free(field->type);
    free(field->bufA);
    free(field->bufB);
    free(field);
    table->fields[i] = nullptr;
  }
  table->fieldCount = 0;
}

void npdbFreeTable(NPdbTable* table) {
  if (!table) return;
  npdbFreeFields(table);
  free(table->name);
  free(table->fieldsDesc);
  free(table);
}

void npdbFreeTables(NPdbItem* item) {
  if (!item) return;
  for (int i = 0; i < kNPdbTableMax; i++) {
    npdbFreeTable(item->tables[i]);
    item->tables[i] = nullptr;
  }
  item->tableCount = 0;
}

// Only sends the query. Its result waits on the connection, so npdbSetFields must read it before
// another statement is run there.
int npdbShowFields(NPdbHost* host, NPdbTable* table) {
  int code = npdbCheckHost(host);
  if (code) return code;
  if (!table || !table->name) return 5575;
  char name[2 * kNPdbNameMax * 2 + 8];
  char database[2 * kNPdbNameMax * 2 + 8];
  char* statement = nullptr;
  if (npdbQuoteName(name, (int)sizeof name, table->name) >= 0) {
    char* show = host->funcSet->statementShow("FIELDS");
    // Naming the database makes the listing independent of the one in use; without an owner or a
    // usable name the current database applies.
    if (show && table->db && table->db->name[0] &&
        npdbQuoteName(database, (int)sizeof database, table->db->name) >= 0)
      statement = npdbNewText("%s FROM %s FROM %s", show, name, database);
    else if (show)
      statement = npdbNewText("%s FROM %s", show, name);
    free(show);
  }
  code = npdbRunShow(host, statement);
  if (code == 5576) npPrintf("\nShow Fields query failed\n");
  return code;
}

// Each call consumes one row of the result, whose first two columns are the column's name and
// type.
int npdbSetField(NPdbField* field, NPdbHost* host, void* result) {
  NPdbFuncSet* set = host->funcSet;
  char** row = set->fetchRow(result);
  // The lengths belong to the row just fetched, so this must follow fetchRow.
  unsigned long* lengths = row ? set->fetchLengths(result) : nullptr;
  if (!lengths) {
    npPrintf("err 5470 - DB function fetch_lengths failed \n");
    return 5470;
  }
  field->name = (char*)malloc(lengths[0] + 1);
  field->type = (char*)malloc(lengths[1] + 1);
  field->bufA = (char*)calloc(1, 1);
  field->bufB = (char*)calloc(1, 4);
  field->spare = 2;
  // Whatever was allocated stays in the field and is released later by npdbFreeFields.
  if (!field->name || !field->type || !field->bufA || !field->bufB) {
    npPrintf("\nMALLOC FAILED\n");
    return 1283;
  }
  // SQL NULL reads as an empty text
  if (row[0]) memcpy(field->name, row[0], lengths[0]);
  field->name[row[0] ? lengths[0] : 0] = '\0';
  if (row[1]) memcpy(field->type, row[1], lengths[1]);
  field->type[row[1] ? lengths[1] : 0] = '\0';
  return 0;
}

// Expects the SHOW FIELDS query of npdbShowFields to have just succeeded on this host.
int npdbSetFields(NPdbTable* table, NPdbHost* host) {
  NPdbFuncSet* set = host->funcSet;
  NPdbHostGuard hold(host);
  int code = 0;
  void* result = npdbStoreChecked(host, 6, &code);
  if (!result) return code;
  unsigned long long count = set->numRows(result);
  if (count == 0) npPrintf("err 5567 - npdbGetList numRows < 1 \n");
  // The old columns go only once the new result is in hand, so a failed store leaves the table as
  // it was.
  npdbFreeFields(table);
  // The limit is applied in 64 bits before narrowing, so a huge count cannot turn into a negative
  // int.
  int kept = (int)(count < (unsigned long long)kNPdbFieldMax ? count : (unsigned long long)kNPdbFieldMax);
  if (count > kNPdbFieldMax)
    npPrintf("warn 5417 - table %.64s has %llu columns, %d kept\n", table->name, count,
             kNPdbFieldMax);
  for (int i = 0; i < kept; i++) {
    table->fields[i] = (NPdbField*)calloc(1, sizeof(NPdbField));
    if (!table->fields[i]) {
      npPrintf("failed to allocate tbl->fields[%d]", i);
      npdbFreeFields(table);
      set->freeResult(result);
      return 8730;
    }
    table->fieldCount = i + 1;
  }
  npPrintf("host: %.32s  fields: %d\n", host->hostIP, kept);
  for (int i = 0; i < kept; i++) {
    code = npdbSetField(table->fields[i], host, result);
    if (code) {
      set->freeResult(result);
      return code;
    }
  }
  // A table wider than the record keeps a signature that matches nothing.
  if (count > kNPdbFieldMax) table->fieldCount = 0;
  npPrintf("\n");
  set->freeResult(result);
  return 0;
}

int npdbSetTable(NPdbFuncSet* set, void* result, NPdbTable* table, NPdbHost* host) {
  if (!table) return 1234;
  char** row = set->fetchRow(result);
  unsigned long* lengths = row ? set->fetchLengths(result) : nullptr;
  // Running out of rows ends here too, with the same code as a missing name.
  if (!row || !lengths || !row[0]) return 5432;
  // The previous name is not freed, so the table must be a fresh one, as npdbSetTables provides.
  table->name = (char*)malloc(lengths[0] + 1);
  if (!table->name) return 5432;
  memcpy(table->name, row[0], lengths[0]);
  table->name[lengths[0]] = '\0';
  // The next SHOW FIELDS runs on the same connection, so this row's result must be read whole
  // first: the caller stored it.
  int code = npdbShowFields(host, table);
  if (code == 0) code = npdbSetFields(table, host);
  return code;
}

int npdbSetTables(NPdbHost* host, NPdbItem* item) {
  if (npdbCheckHost(host) != 0 || !item) return 5565;
  NPdbFuncSet* set = host->funcSet;
  // The lock is recursive: npdbSetFields takes it again for each table while it is held here.
  NPdbHostGuard hold(host);
  int code = 0;
  void* result = npdbStoreChecked(host, 1, &code);
  if (!result) return code;
  unsigned long long tables = set->numRows(result);
  if (tables == 0) npPrintf("err 5567 - npdbGetList numRows < 1 \n");
  // Table pointers taken from this item earlier become invalid here, so callers must look their
  // tables up again after a reload.
  npdbFreeTables(item);  // replaced, not merged
  int kept = (int)(tables < (unsigned long long)kNPdbTableMax ? tables : (unsigned long long)kNPdbTableMax);
  if (tables > kNPdbTableMax)
    npPrintf("warn 5418 - database %.64s has %llu tables, the first %d are read\n", item->name,
             tables, kNPdbTableMax);
  for (int i = 0; i < kept; i++) {
    item->tables[i] = (NPdbTable*)calloc(1, sizeof(NPdbTable));
    if (!item->tables[i]) {
      npPrintf("\nMalloc Failed\n");
      npdbFreeTables(item);
      set->freeResult(result);
      return 2893;
    }
    item->tables[i]->id = i;
    // The owner must be set before the columns are read, since npdbShowFields takes the database
    // name from it.
    item->tables[i]->db = item;
    item->tableCount = i + 1;
  }
  npPrintf("host: %.32s  tables: %d\n", host->hostIP, kept);
  for (int i = 0; i < kept; i++) {
    // One unreadable table ends the whole load, and its own code is replaced by 9036.
    if (npdbSetTable(set, result, item->tables[i], host) != 0) {
      npPrintf("Error Occurred, freeing result\n");
      set->freeResult(result);
      return 9036;
    }
  }
  npPrintf("\n");
  set->freeResult(result);
  return 0;
}

int npdbGetTbls(NPdbHost* host, NPdbItem* item) {
  // Held over both steps, so that no other thread can run a statement between the query and the
  // reading of its result.
  NPdbHostGuard hold(host);
  int code = npdbShowTablesIn(host, item ? item->name : nullptr);
  if (code) return code;
  code = npdbSetTables(host, item);
  if (code) npPrintf("\nnpdbSetTables failed\n");
  return code;
}

// buffer must hold kNPdbFieldsDescMax bytes. Two columns give a text like "id int,x float"; NULL
// comes back only for a null table, and an empty text when there are no columns.
char* npdbGetTableDesc(NPdbTable* table, char* buffer) {
  if (!table) {
    npPrintf("\nTable is NULL\n");
    return nullptr;
  }
  int length = 0;
  buffer[0] = '\0';
  for (int i = 0; i < table->fieldCount && i < kNPdbFieldMax; i++) {
    NPdbField* field = table->fields[i];
    if (!field) continue;
    int n = snprintf(buffer + length, (size_t)(kNPdbFieldsDescMax - length), "%s%s %s",
                     length ? "," : "", field->name ? field->name : "",
                     field->type ? field->type : "");
    // snprintf returns the length it wanted to write. With 4090 bytes used and 6 more wanted the
    // sum is 4096, which leaves no room for the terminator.
    if (n < 0 || length + n >= kNPdbFieldsDescMax) {  // too long to be any of ours
      buffer[0] = '\0';
      return buffer;
    }
    length += n;
  }
  return buffer;
}

// Walks both texts in step, so the number and order of columns matter. The arguments are not
// interchangeable: the server's text comes first, because the allowance for int works in one
// direction.
bool npdbSignatureMatches(const char* signature, const char* definition, bool ignoreCase) {
  if (!signature || !definition || !signature[0] || !definition[0]) return false;
  const char* s = signature;
  const char* d = definition;
  for (;;) {
    Entry a{}, b{};
    bool moreA = nextEntry(&s, &a);
    bool moreB = nextEntry(&d, &b);
    // A match needs both texts to be used up together; an entry without a blank leaves its pointer
    // short of the end and fails.
    if (!moreA || !moreB) return !moreA && !moreB && !*s && !*d;
    if (!sameText(a.name, a.nameLength, b.name, b.nameLength, ignoreCase)) return false;
    if (sameText(a.type, a.typeLength, b.type, b.typeLength, ignoreCase)) continue;
    // MySQL 8 reports int columns without their display width
    bool intWidth = sameText(b.type, b.typeLength, "int(10)", 7, ignoreCase) &&
                    sameText(a.type, a.typeLength, "int", 3, ignoreCase);
    // A reported "int" is accepted for a defined "int(10)", but "int(11)" or "int unsigned" is
    // not.
    if (!intWidth) return false;
  }
}

NPdbTable* npdbFindNodeTbl(NPdbItem* item, NPdata* data) {
  // Case counts here, so a column name that differs only in its capitals prevents a match.
  return findTable(item, kNPtableNode, false, data);
}

NPdbTable* npdbFindTagTbl(NPdbItem* item, NPdata* data) {
  // MySQL reports types in lower case, so a column defined as VARCHAR(250) comes back as
  // varchar(250) and would fail an exact comparison.
  return findTable(item, kNPtableTag, true, data);
}
