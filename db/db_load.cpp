// Loading a scene from a database, exporting a database's node table as a node CSV file, and
// the load-update that refreshes the scene's nodes from the active database.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fields.h"
#include "core/lock.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "core/select.h"
#include "core/tag.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_load.h"
#include "db/db_sql.h"
#include "files/csv_writer.h"
#include "files/file_load.h"
#include "files/file_types.h"
#include "files/node_csv.h"
#include "files/tag_csv.h"
#include "platform/os.h"
#include "platform/save_file.h"
#include "render/gl_types.h"

namespace {

// A column as a text: SQL NULL reads as an empty text (so as 0).
inline const char* col(char** row, int i) { return row[i] ? row[i] : ""; }
// A column read by its rule as an int: the id, type, parent and branch level a node is made by.
inline int columnInt(char** row, int c) {
  const char* text = col(row, c);
  return npNodeColumnRead(npNodeColumns()->columns[c].rule, &text).i;
}
inline int asSigned(char** row, int i) { return atoi(col(row, i)); }

double seconds() { return nposGetTime(); }

// Reads every column of a row by the node table's column rules.
void readColumns(char** row, NPcolumnValue* values) {
  static const NPnodeColumnTable* const table = npNodeColumns();
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    const char* text = col(row, c);
    values[c] = npNodeColumnRead(table->rules[c], &text);
  }
}

// Reads the rows of the host's last SELECT as they come, so a large table is never held whole.
void* streamResult(NPdbHost* host) {
  NPdbFuncSet* set = host->funcSet;
  return set->useResult ? set->useResult(host->conn) : set->storeResult(host->conn);
}

// After the last row of a streamed result: 0, or the client's error when the rows ended early.
int streamEnded(NPdbHost* host) {
  unsigned int error = host->funcSet->errNo(host->conn);
  if (error) {
    npdbClientError(host, host->conn);
    npPrintf("err 5419 - rows ended early\n");
    return 5419;
  }
  return 0;
}

// USEs the item's database, reads its tables and SELECTs the one `find` recognises (the caller
// holds the host). 0 with *table set; 0 with *table NULL when none is recognised (after its
// line); else the error number.
int selectRecognised(NPdbItem* item, NPdbTable* (*find)(NPdbItem*, NPdata*), const char* name,
                     NPdbTable** table, NPdata* data) {
  NPdbHost* host = item->host;
  int code = npdbUse(item, data);
  if (code) return code;
  if (npdbGetTbls(host, item) != 0) npPrintf("\nnpdbSetTables failed\n");
  *table = find(item, data);
  if (!*table) {
    npPrintf("\n%s failed\n", name);
    return 0;
  }
  return new_npdbSelectTable(*table, data);
}

}  // namespace

void npdbSetNodeFromRow(NPnode* node, char** row) {
  if (!node || !row || node->type == kNodeCamera) return;
  NPcolumnValue values[kNPnodeColumnCount];
  readColumns(row, values);
  npNodeStoreColumns(node, values);
  npNodeReadDefaults(node);
  // a link holds its target's row id until npMapSort attaches the target
  if (node->type == kNodeLink) node->child_index = values[npNodeColumns()->linkTarget].i;
}

void npdbUpdateNodeFromRow(char** row, NPnode* node) {
  if (!node || !row) return;
  if (node->type == kNodeCamera) {
    npPrintf("\nnode->type is 1, returning\n");
    return;
  }
  NPcolumnValue values[kNPnodeColumnCount];
  readColumns(row, values);
  npNodeStoreColumns(node, values);  // child_index from its own column, for links too
  npNodeReadDefaults(node);
}

int npdbLoadNodesFromMysqlResult(NPdbFuncSet* set, void* result, NPdata* data) {
  NPdbItem* item = data->io.dbs.activeDB;
  if (!item) return 0;
  free(item->idMap);
  npPrintf("1722 idMap is NULL\n");
  npPrintf("1722\n");
  item->idMap = npdbNewIdMap();
  const NPnodeColumnTable* columns = npNodeColumns();
  int count = 0;
  char** row;
  while ((row = set->fetchRow(result)) != nullptr) {
    int id = columnInt(row, columns->id);
    NPnode* node = npMapNodeAdd(id, columnInt(row, columns->type),
                                columnInt(row, columns->branchLevel),
                                columnInt(row, columns->parentId), 49, data);
    if (!node) {
      npPrintf("err 5538 - npMapNodeAdd returned null node id: %d \n", id);
      continue;
    }
    if (item->idMap && id >= 0 && id < kNPnodeMax) item->idMap[id] = node->id;
    npdbLoadUndoKeep(node);
    npdbSetNodeFromRow(node, row);
    count++;
    if (count % 10000 == 0) npPrintf("+");
  }
  npPrintf("\n");
  return count;
}

int npdbLoadNodes(NPdbItem* item, NPdata* data) {
  double start = seconds();
  npPrintf("\nkNodeLink : %d\n", kNodeLink);
  int code = npdbCheckDbItem(item);
  if (code) return code;
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  NPdbTable* table = nullptr;
  code = selectRecognised(item, npdbFindNodeTbl, "npdbFindNodeTbl", &table, data);
  if (code || !table) return code;
  NPdbFuncSet* set = host->funcSet;
  void* result = streamResult(host);
  if (!result) {
    npdbStoreResultFailed(set, host, host->conn);
    return 5565;
  }
  npPrintf("store result time: %.0f sec \n", seconds() - start);
  int count = 0;
  if (set->numFields(result) == kNPdbNodeTblColumns) count = npdbLoadNodesFromMysqlResult(set, result, data);
  int ended = streamEnded(host);
  int rows = (int)set->numRows(result);
  if (rows == 0) npPrintf("err 5567 - npdbGetList numRows < 1 \n");
  npPrintf("node_tbl row count: %d \n", rows);
  npPrintf("total time: %.0f sec \n", seconds() - start);
  set->freeResult(result);
  if (ended) {
    // the rows stopped part way: the caller takes the load back
    npPostMsgf(kNPmsgErr, data, "err 5419 - DB load of %s interrupted after %d rows: %s",
               item->name, count, host->lastError);
    return ended;
  }
  npPostMsgf(kNPmsgDB, data, "DB loaded: %d of %d rows", count, rows);
  NPmap* map = &data->map;
  npSelectNode(map->nodeRootCount > 4 ? map->roots[4] : nullptr, data);
  return 0;
}

int npdbLoadTagsFromResult(NPdbFuncSet* set, void* result, NPdata* data) {
  static const char kHeader[] = "np_tag_id,record_id,table_id,title,description\n";
  size_t capacity = 1 << 16;
  size_t length = strlen(kHeader);
  char* text = (char*)malloc(capacity);
  if (!text) return 1237;
  NPfileLoad* load = (NPfileLoad*)calloc(1, sizeof(NPfileLoad));
  if (!load) {
    free(text);
    return 2345;
  }
  memcpy(text, kHeader, length);
  char** row;
  while ((row = set->fetchRow(result)) != nullptr) {
    unsigned long* lengths = set->fetchLengths(result);
    // The texts are written as the tag table writes them, quotes doubled, and read back with
    // doubled quotes only, so a quote, a comma or a line end in a title stays in the title. The
    // reader keeps 333 characters of a title, so no more is written. The description is not
    // read: its line ends become blanks.
    size_t ids = 0;
    for (int i = 0; i < 3; i++) ids += row[i] && lengths ? lengths[i] : 0;
    const char* title = col(row, 3);
    size_t titleLength = strnlen(title, kNPtagTitleMax);
    const char* desc = col(row, 4);
    size_t descLength = strnlen(desc, row[4] && lengths ? lengths[4] : 0);
    size_t need = 16 + ids + 2 * (titleLength + descLength);
    if (length + need + 1 > capacity) {
      while (length + need + 1 > capacity) capacity *= 2;
      char* grown = (char*)realloc(text, capacity);
      if (!grown) {
        free(text);
        free(load);
        return 1237;
      }
      text = grown;
    }
    char* p = text + length;
    p += snprintf(p, capacity - length, "%s,%s,%s,\"", col(row, 0), col(row, 1), col(row, 2));
    p += npQuoteText(p, title, titleLength);
    *p++ = '"';
    *p++ = ',';
    *p++ = '"';
    char* descStart = p;
    p += npQuoteText(p, desc, descLength);
    for (char* d = descStart; d < p; d++)
      if (*d == '\r' || *d == '\n') *d = ' ';
    memcpy(p, "\"\r\n", 3);
    p += 3;
    length = (size_t)(p - text);
  }
  text[length] = '\0';
  int fileType = 0;
  int mapType = 0;
  const char* rows = npGetMapType(&fileType, &mapType, text, (int)length, data);
  load->mapType = mapType;
  load->doubledTitles = 1;
  if (mapType == kNPmapNode) npMapSortClear(data);
  npLoadMapBlock(load, rows, (int)(length - (size_t)(rows - text)), data);
  free(load);
  free(text);
  return 0;
}

int npdbLoadTags(NPdbItem* item, NPdata* data) {
  int code = npdbCheckDbItem(item);
  if (code) return code;
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  NPdbTable* table = nullptr;
  code = selectRecognised(item, npdbFindTagTbl, "npdbFindTagTbl", &table, data);
  if (code || !table) return code;
  NPdbFuncSet* set = host->funcSet;
  void* result = set->storeResult(host->conn);
  if (!result) {
    npdbStoreResultFailed(set, host, host->conn);
    return 5565;
  }
  int rows = (int)set->numRows(result);
  npPrintf("\nrowCount : %d\n", rows);
  // A scene without record titles saves an empty tag table: its load is complete.
  if (rows > 0) code = npdbLoadTagsFromResult(set, result, data);
  set->freeResult(result);
  npSyncTags(data);
  return code;
}

// ---- CSV export ----

void npdbSafeFileName(const char* name, char* out, int size) {
  int n = 0;
  for (const char* p = name ? name : ""; *p && n < size - 1; p++) {
    unsigned char c = (unsigned char)*p;
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-';
    out[n++] = keep ? (char)c : '_';
  }
  if (n == 0 && size > 2) out[n++] = '_';
  out[n] = '\0';
}

int npdbRowToCSV(NPdbFuncSet* set, void* result, int count, char* buffer, int size) {
  char** row = set->fetchRow(result);
  if (!row) return 5471;
  unsigned long* lengths = set->fetchLengths(result);
  int n = 0;
  for (int i = 0; i < count; i++) {
    int length = row[i] && lengths ? (int)lengths[i] : 0;
    if (n + length + 2 > size) return 5472;  // a value longer than any number
    if (length) memcpy(buffer + n, row[i], (size_t)length);
    n += length;
    buffer[n++] = ',';
  }
  if (n > 0) n--;  // the last comma
  buffer[n] = '\0';
  return 0;
}

int npdbSaveTableCSV(NPdbTable* table, const char* fileName, NPdata* data) {
  double start = seconds();
  if (!table || !table->db) return 1;
  NPdbItem* item = table->db;
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  int code = new_npdbSelectTable(table, data);
  if (code) {
    npPrintf("\nnew_npdbSelectTable failed\n");
    return code;
  }
  NPdbFuncSet* set = host->funcSet;
  void* result = streamResult(host);
  if (!result) {
    npdbStoreResultFailed(set, host, host->conn);
    return 5565;
  }
  npPrintf("store result time: %.0f sec \n", seconds() - start);
  if (set->numFields(result) != kNPdbNodeTblColumns) {
    npPrintf("err 5566 - numFields != %d \n", kNPdbNodeTblColumns);
    while (set->fetchRow(result)) {
    }
    set->freeResult(result);
    return 5566;
  }

  char folder[kNPosPathMax];
  int folderLength = 0;
  nposGetCWD(folder, &folderLength);
  char safe[kNPdbNameMax + 1];
  npdbSafeFileName(fileName, safe, (int)sizeof safe);
  char path[kNPosPathMax + kNPdbNameMax + 8];
  snprintf(path, sizeof path, "%s%s.csv", folder, safe);
  npPrintf("\nFile Path : %s\n", path);
  NPsaveFile save;
  if (!npSaveOpen(&save, path, data)) {
    errno = save.error;
    perror("Failed to open/create file");
    while (set->fetchRow(result)) {
    }
    set->freeResult(result);
    return 2345;
  }
  NPcsvWriter out;
  npCsvWriterInit(&out, &save, kNPnodeHeaderMax, data);
  char header[kNPnodeHeaderMax];
  int headerLength = npWriteNodeHeader(header, data);
  bool written = npCsvWriterPut(&out, header, (size_t)headerLength);

  enum { kRowMax = 64 * 1024 };
  char* buffer = (char*)malloc(kRowMax);
  int rows = 0;
  code = buffer ? 0 : 8327;
  while (code == 0) {
    code = npdbRowToCSV(set, result, kNPdbNodeTblColumns, buffer, kRowMax);
    if (code) break;
    size_t n = strlen(buffer);
    buffer[n++] = '\n';
    if (!npCsvWriterPut(&out, buffer, n)) written = false;
    rows++;
  }
  if (code == 5471) code = streamEnded(host);  // the end of the rows, or an error reading them
  while (code && set->fetchRow(result)) {
  }
  int total = (int)set->numRows(result);
  if (total == 0) npPrintf("err 5567 - npdbGetList numRows < 1 \n");
  npPrintf("node_tbl row count: %d \n", total);
  if (rows != total) {
    npPrintf("\nAn Error Occurred : %d", code);
    npPrintf("\nrowIndex : %d", rows);
    npPrintf("\nrowCount : %d", total);
  }
  free(buffer);
  set->freeResult(result);
  if (written) written = npCsvWriterFinish(&out);
  int error = out.error ? out.error : save.error;
  npCsvWriterFree(&out);
  // the earlier export stays in place unless every row was read and reached the disk
  if (code != 0) {
    npSaveDiscard(&save);
    return code;
  }
  if (!written) npSaveFail(&save, error);
  if (!npSaveCommit(&save, data)) {
    // the database console shows only its own lines: the reason goes there too
    npPostMsgf(kNPmsgConsole, data, "err 5420 - could not write %s: %s", path,
               strerror(save.error ? save.error : EIO));
    return 5420;
  }
  return 0;
}

// ---- Load-update ----

int npdbSelectNodeTbl(NPdbItem* item) {
  char* statement = npdbStatementSelectIn(item->name, "node_tbl");
  if (!statement) {
    npPrintf("err 5528 - failed SELECT statement table: %s\n", "node_tbl");
    return 5528;
  }
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  int code = host->funcSet->query(host->conn, statement);
  if (code)
    npPrintf("MYSQL error: %u (%s)\n", host->funcSet->errNo(host->conn),
             host->funcSet->error(host->conn));
  free(statement);
  return code;
}

void npdbUpdateNodesFromMysqlResult(NPdbFuncSet* set, void* result, NPdata* data) {
  npPrintf("npdb: Before While\n");
  NPdbItem* item = data->io.dbs.activeDB;
  const int* idMap = item ? item->idMap : nullptr;
  NPnode** nodeID = data->map.nodeID;
  char** row;
  int missing = 0;
  while ((row = set->fetchRow(result)) != nullptr) {
    int id = asSigned(row, 0);
    NPnode* node = nullptr;
    if (idMap && id >= 0 && id < kNPnodeMax) {
      int nodeId = idMap[id];
      if (nodeId > 0 && nodeId < kNPnodeMax && nodeID) node = nodeID[nodeId];
    }
    if (!node) {
      if (++missing <= 5) npPrintf("\nNode is NULL ~~~111~~~\n");
      continue;
    }
    npdbUpdateNodeFromRow(row, node);
  }
  if (missing > 5) npPrintf("\n%d rows reached no node", missing);
  npPrintf("npdb: After While\n");
}

int npdbLoadUpdate(NPdata* data) {
  NPdbItem* item = data->io.dbs.activeDB;
  if (!item || !item->name[0]) return 4242;
  if (npdbCheckDbItem(item)) {
    npPostMsgf(kNPmsgErr, data, "err 5589 - failed to load update from DB: %s", item->name);
    return 1;
  }
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  NPsceneGuard scene;
  npdbSelectNodeTbl(item);
  void* result = streamResult(host);
  if (!result) {
    npPrintf("Error storing DB result\n");
    npPostMsgf(kNPmsgErr, data, "err 5589 - failed to load update from DB: %s", item->name);
    return 1;
  }
  npPrintf("\n!!!!!! before npdbUpdateNodesFromMysqlResult !!!!\n");
  npdbUpdateNodesFromMysqlResult(host->funcSet, result, data);
  int code = streamEnded(host);
  host->funcSet->freeResult(result);
  return code ? 1 : 0;
}

// ---- Loading a database into the scene ----

int npdbLoadDatabase(NPdbItem* item, NPdata* data) {
  if (item) item->load = npdbLoadNodes;
  int code = npdbCheckDbItem(item);
  if (code) return code;
  NPdbs* dbs = &data->io.dbs;
  // A node table file that loads uses the load sort table: this load waits for its turn.
  if (!npNodeLoadTurnTry()) {
    snprintf(dbs->pendingLoad, sizeof dbs->pendingLoad, "%s", item->name);
    dbs->pendingLoadHost = item->host;
    npPostMsgf(kNPmsgConsole, data, "Loading DB: %s waits for the file load to end", item->name);
    return 0;
  }
  dbs->pendingLoad[0] = '\0';
  dbs->pendingLoadHost = nullptr;
  npPostMsgf(kNPmsgConsole, data, "Loading DB: %s  host: %s", item->name, item->host->hostIP);
  // a load that fails leaves the active database and the scene as they were
  NPdbItem* wasActive = dbs->activeDB;
  char wasInUse[kNPdbNameMax];
  snprintf(wasInUse, sizeof wasInUse, "%s", dbs->inUseDB);
  int* wasMap = item->idMap;
  item->idMap = nullptr;
  {
    NPsceneGuard scene;
    npMapSortClear(data);
    npdbLoadUndoBegin(data);
    code = item->load(item, data);
    if (code == 0) {
      npdbLoadUndoEnd();
      npMapSort(data);
    } else {
      npdbLoadUndoRollback(data);
    }
  }
  npNodeLoadTurnEnd();
  if (code) {
    if (item->idMap != wasMap) free(item->idMap);
    item->idMap = wasMap;
    dbs->activeDB = wasActive;
    snprintf(dbs->inUseDB, sizeof dbs->inUseDB, "%s", wasInUse);
    item->host->dbInUse[0] = '\0';  // the next statement USEs its database again
    npPostMsgf(kNPmsgErr, data, "err 5609 - failed to load DB: %s, scene kept as it was",
               item->name);
    return code;
  }
  free(wasMap);
  code = npdbLoadTags(item, data);
  if (code) return code;
  npPostMsgf(kNPmsgDB, data, "Done Loading DB: %s", item->name);
  return 0;
}

void npdbRunPendingLoad(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  if (!dbs->pendingLoad[0]) return;
  if (npFileLoadsRunning() > 0) return;  // still its turn
  char name[kNPdbNameMax];
  snprintf(name, sizeof name, "%s", dbs->pendingLoad);
  NPdbHost* host = dbs->pendingLoadHost;
  dbs->pendingLoad[0] = '\0';
  dbs->pendingLoadHost = nullptr;
  NPdbItem* item = host ? npdbGetByNameAndHost(name, host, dbs) : nullptr;
  if (!item) {
    npPostMsgf(kNPmsgDB, data, "err 5601 - database to load is gone: %s", name);
    return;
  }
  npdbLoadDatabase(item, data);
}
