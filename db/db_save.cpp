// Saving a scene as a new database and pushing the scene into an existing one. Rows go to the
// server in multi-row INSERT statements of at most kNPdbChunkBytes of row text, all of a save in
// one transaction, so a failure part way leaves the stored scene as it was.
#include <mysql.h>  // option numbers only

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "core/tag.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_save.h"
#include "db/db_sql.h"
#include "files/csv_writer.h"
#include "files/node_csv.h"
#include "platform/os.h"

// ---- Chunks ----

bool npdbChunkBegin(NPdbChunkWriter* w, const char* db, const char* table, NPdbChunkSendFn send,
                    void* context) {
  memset(w, 0, sizeof *w);
  char name[4 * kNPdbNameMax + 16];
  if (npdbQuoteTable(name, (int)sizeof name, db, table) < 0) return false;
  // every row adds "(" and ")," to its text; rows are at least two bytes, so the chunk's
  // parentheses and commas stay below twice its row text
  w->capacity = (int)strlen(name) + 32 + 3 * kNPdbChunkBytes;
  w->text = (char*)malloc((size_t)w->capacity);
  if (!w->text) {
    npPrintf("\nMalloc Failed\n");
    return false;
  }
  w->prefixLength = snprintf(w->text, (size_t)w->capacity, "INSERT INTO %s VALUES", name);
  w->length = w->prefixLength;
  w->send = send;
  w->context = context;
  return true;
}

int npdbChunkFlush(NPdbChunkWriter* w) {
  if (w->failed) return w->failed;
  if (w->rows == 0) return 0;
  w->length--;  // the last row's comma
  w->text[w->length] = '\0';
  int code = w->send(w->text, w->length, w->context);
  if (code) {
    w->failed = code;
    return code;
  }
  w->sentRows += w->rows;
  w->sentChunks++;
  w->rows = 0;
  w->rowBytes = 0;
  w->length = w->prefixLength;
  return 0;
}

int npdbChunkAdd(NPdbChunkWriter* w, const char* row, int length) {
  if (w->failed) return w->failed;
  if (length <= 0) return 0;
  // a row never splits: the one that does not fit opens the next chunk
  if (w->rows > 0 && w->rowBytes + length > kNPdbChunkBytes) {
    int code = npdbChunkFlush(w);
    if (code) return code;
  }
  int need = w->length + length + 4;
  if (need > w->capacity) {  // a single row beyond the chunk size goes alone
    char* grown = (char*)realloc(w->text, (size_t)need);
    if (!grown) {
      npPrintf("\nMalloc Failed\n");
      w->failed = 8731;
      return w->failed;
    }
    w->text = grown;
    w->capacity = need;
  }
  char* at = w->text + w->length;
  *at++ = '(';
  memcpy(at, row, (size_t)length);
  at += length;
  *at++ = ')';
  *at++ = ',';
  w->length = (int)(at - w->text);
  w->rowBytes += length;
  w->rows++;
  return 0;
}

void npdbChunkFree(NPdbChunkWriter* w) {
  free(w->text);
  w->text = nullptr;
}

int npdbCompactRow(char* dest, const char* row, int length) {
  // "1.500000" and "0.000000" carry the same values as "1.5" and "0": the server parses half the
  // text. A field's trailing zeros after its decimal point go, then a point left last.
  int n = 0;
  int point = -1;  // where the current field's decimal point was written
  for (int i = 0; i <= length; i++) {
    char c = i < length ? row[i] : ',';
    bool end = c == ',' || c == '\n' || c == '\r';
    if (end && point >= 0) {
      while (n > point + 1 && dest[n - 1] == '0') n--;
      if (n == point + 1) n--;
      point = -1;
    }
    if (i == length) break;
    if (c == '.') point = n;
    if (c == 'e' || c == 'E') point = -1;  // an exponent's zeros are no decimals
    dest[n++] = c;
  }
  return n;
}

// ---- Statements of a save ----

namespace {

struct HostSend {
  NPdbHost* host;
};

int sendToHost(const char* statement, int length, void* context) {
  (void)length;
  NPdbHost* host = ((HostSend*)context)->host;
  return npdbHostQuery(host, statement);
}

}  // namespace

int npdbBeginWrite(NPdbHost* host, unsigned int* threadID) {
  NPdbHostGuard hold(host);
  if (npdbCheckHost(host)) return 5504;
  *threadID = (unsigned int)host->funcSet->threadID(host->conn);
  return npdbHostQuery(host, "START TRANSACTION");
}

int npdbEndWrite(NPdbHost* host, unsigned int threadID, int code) {
  NPdbHostGuard hold(host);
  if (npdbCheckHost(host)) return code ? code : 5504;
  // A reconnect in the middle would have dropped the transaction and run the rest alone.
  bool sameSession = (unsigned int)host->funcSet->threadID(host->conn) == threadID;
  if (code == 0 && !sameSession) {
    npPrintf("err 5599 - connection lost during the save, nothing was stored\n");
    code = 5599;
  }
  if (code == 0 && npdbHostQuery(host, "COMMIT") != 0) {
    npPrintf("err 5599 - COMMIT failed, nothing was stored\n");
    code = 5599;
  }
  if (code != 0 && sameSession) npdbHostQuery(host, "ROLLBACK");
  return code;
}

int npdbInsertNodeRows(NPdbHost* host, const char* db, int* idMap, NPdata* data) {
  HostSend target{host};
  NPdbChunkWriter chunks;
  if (!npdbChunkBegin(&chunks, db, "node_tbl", sendToHost, &target)) return 8731;
  int code = npdbWriteNodeRows(&chunks, idMap, data);
  if (code == 0) code = npdbChunkFlush(&chunks);
  npPrintf("node_tbl rows: %lld in %d statements\n", chunks.sentRows, chunks.sentChunks);
  npdbChunkFree(&chunks);
  return code;
}

int npdbWriteNodeRows(NPdbChunkWriter* chunks, int* idMap, NPdata* data) {
  if (idMap) memset(idMap, 0xff, sizeof(int) * (size_t)kNPnodeMax);

  // The rows are the node table file's rows, written by its writer a block of whole trees at a
  // time, so the walk, the order and the row text are the file's.
  int code = 0;
  int rootIndex = 0;
  bool header = true;
  char row[kNPnodeRowMax];
  unsigned char saveSelect = data->io.file.saveSelect;
  data->io.file.saveSelect = 0;  // a database holds the whole scene
  while (code == 0) {
    NPcsvWriter out;
    if (!npCsvWriterInit(&out, nullptr, kNPnodeRowMax, data)) {
      code = 8731;
      break;
    }
    long long bytes = npWriteNodeChunk(&out, &rootIndex, data);
    const char* text = npCsvWriterText(&out);
    if (bytes < 0 || !text) code = 8731;
    int length = text ? (int)strlen(text) : 0;
    int at = 0;
    if (header && length > 0) {
      at = npLineLength(text, length);
      header = false;
    }
    while (code == 0 && at < length) {
      int rowLength = npLineLength(text + at, length - at);
      if (idMap) {
        int id = npStrToInt(text + at);
        if (id > 0 && id < kNPnodeMax) idMap[id] = id;
      }
      int compact = npdbCompactRow(row, text + at, rowLength);
      code = npdbChunkAdd(chunks, row, compact);
      at += rowLength;
    }
    npCsvWriterFree(&out);
    if (bytes <= 0) break;
  }
  data->io.file.saveSelect = saveSelect;
  return code;
}

// ---- Rows on several connections ----
//
// A server parses a multi-row INSERT value by value; a large scene's rows go faster on a few
// connections at once. The tag and node rows of a new database are sent that way: each helper
// connection
// runs its share in a transaction of its own, and all of them commit only when every statement
// of every connection has succeeded.

namespace {

struct InsertWorker {
  void* conn = nullptr;
  long thread = -1;
  struct Parallel* owner = nullptr;
};

struct Parallel {
  NPdbHost* host = nullptr;
  NPdbFuncSet* set = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> queue;  // statements waiting for a connection
  bool closed = false;            // no more statements come
  std::atomic<int> failed{0};
  std::vector<InsertWorker> workers;
};

void insertWorker(void* argument) {
  InsertWorker* w = (InsertWorker*)argument;
  Parallel* p = w->owner;
  for (;;) {
    std::string statement;
    {
      std::unique_lock<std::mutex> hold(p->mutex);
      p->changed.wait(hold, [&] { return !p->queue.empty() || p->closed || p->failed.load(); });
      if (p->failed.load() || p->queue.empty()) return;
      statement.swap(p->queue.front());
      p->queue.pop_front();
    }
    p->changed.notify_all();  // room in the queue
    if (p->set->query(w->conn, statement.c_str()) != 0) {
      npPrintf("%s err: %u - %s\n", p->host->dbType, p->set->errNo(w->conn),
               p->set->error(w->conn));
      int expected = 0;
      p->failed.compare_exchange_strong(expected, 5576);
      p->changed.notify_all();
      return;
    }
  }
}

int queueStatement(const char* statement, int length, void* context) {
  Parallel* p = (Parallel*)context;
  std::unique_lock<std::mutex> hold(p->mutex);
  // two statements a connection wait at most: the rows are made about as fast as they go
  p->changed.wait(hold, [&] { return p->queue.size() < 2 * p->workers.size() || p->failed.load(); });
  if (p->failed.load()) return p->failed.load();
  p->queue.emplace_back(statement, (size_t)length);
  hold.unlock();
  p->changed.notify_all();
  return 0;
}

// A connection of the host's, for a helper: no reconnect, so a lost one fails its transaction.
void* openHelper(NPdbHost* host) {
  NPdbFuncSet* set = host->funcSet;
  void* handle = set->init(nullptr);
  if (!handle) return nullptr;
  npdbSetTimeouts(host, handle);
  set->options(handle, MYSQL_SET_CHARSET_NAME, "latin1");
  char address[kNPdbHostIPMax];
  unsigned int port = 0;
  if (!npdbSplitHostPort(host, address, (int)sizeof address, &port)) address[0] = '\0';
  if (!set->realConnect(handle, address, host->user, host->password, "", port, nullptr, 0) ||
      set->query(handle, "START TRANSACTION") != 0) {
    set->close(handle);
    return nullptr;
  }
  return handle;
}

// The tag rows, children before their parent, each root last in its tree.
struct TagRowWriter {
  NPdbHost* host;
  NPdbChunkWriter* chunks;
  int count;
  int code;
  char title[2 * kNPdbTagTextMax + 1];
  char desc[2 * kNPdbTagTextMax + 1];
  char row[4 * kNPdbTagTextMax + 64];

  void add(NPnode* node) {
    if (code) return;
    NPtextTag* tag = node->textTag;
    if (!tag) {
      npPrintf("\nTag is NULL\n");
      return;
    }
    if (strncmp(tag->title, "id: ", 4) == 0) return;  // no record: the default title
    if (npdbEscape(host, title, (int)sizeof title, tag->title, npdbCutText(tag->title)) < 0 ||
        npdbEscape(host, desc, (int)sizeof desc, tag->description,
                   npdbCutText(tag->description)) < 0) {
      code = 5504;
      return;
    }
    // the node's table id: the one its record tag is found by (the text tag's stays 0)
    int n = snprintf(row, sizeof row, "%d,%d,%d,'%s','%s'", count + 1, node->record_id,
                     node->table_id, title, desc);
    count++;
    code = npdbChunkAdd(chunks, row, n);
  }

  void tree(NPnode* root) {
    struct Step {
      NPnode* node;
      int next;
    };
    std::vector<Step> stack;  // on the heap: a deep tree cannot exhaust the call stack
    stack.push_back({root, 0});
    while (!stack.empty() && !code) {
      Step& top = stack.back();
      NPnode* node = top.node;
      if (node->type == kNodeLink || !node->children || top.next >= node->childCount) {
        stack.pop_back();
        add(node);
        continue;
      }
      NPnode* child = node->children[top.next++];
      if (!child || child->parent != node) continue;  // a link is walked from its parent only
      stack.push_back({child, 0});
    }
  }
};

}  // namespace

int npdbInsertSceneRowsShared(NPdbHost* host, const char* db, int* idMap, int helpers,
                              NPdata* data) {
  Parallel p;
  p.host = host;
  p.set = host->funcSet;
  for (int i = 0; i < helpers; i++) {
    void* conn = openHelper(host);
    if (!conn) break;  // the server allows no more: fewer helpers
    InsertWorker w;
    w.conn = conn;
    w.owner = &p;
    p.workers.push_back(w);
  }
  if (p.workers.empty()) {
    int code = npdbInsertTagRows(host, db, data);
    return code ? code : npdbInsertNodeRows(host, db, idMap, data);
  }

  for (InsertWorker& w : p.workers) {
    w.thread = nposBeginThread(insertWorker, &w);
    if (w.thread < 0) p.failed = 5415;
  }
  int code = p.failed.load();
  NPdbChunkWriter chunks;
  if (code == 0 && !npdbChunkBegin(&chunks, db, "tag_tbl", queueStatement, &p)) code = 8731;
  if (code == 0) {
    code = npdbWriteTagRows(&chunks, host, data);
    if (code == 0) code = npdbChunkFlush(&chunks);
    npdbChunkFree(&chunks);
  }
  if (code == 0 && !npdbChunkBegin(&chunks, db, "node_tbl", queueStatement, &p)) code = 8731;
  if (code == 0) {
    code = npdbWriteNodeRows(&chunks, idMap, data);
    if (code == 0) code = npdbChunkFlush(&chunks);
    npPrintf("node_tbl rows: %lld in %d statements on %d connections\n", chunks.sentRows,
             chunks.sentChunks, (int)p.workers.size());
    npdbChunkFree(&chunks);
  }
  {
    std::lock_guard<std::mutex> hold(p.mutex);
    p.closed = true;
    if (code && !p.failed.load()) p.failed = code;
  }
  p.changed.notify_all();
  for (InsertWorker& w : p.workers)
    if (w.thread >= 0) nposJoinThread(w.thread);
  if (!code) code = p.failed.load();

  // every statement went through: the helpers commit; a commit that fails after others did
  // leaves rows that no save stands for, so they are removed again
  bool committed = false;
  for (InsertWorker& w : p.workers) {
    if (code == 0) {
      if (p.set->query(w.conn, "COMMIT") != 0) {
        npPrintf("%s err: %u - %s\n", host->dbType, p.set->errNo(w.conn), p.set->error(w.conn));
        code = 5599;
      } else {
        committed = true;
      }
    }
    p.set->close(w.conn);  // an open transaction is rolled back
  }
  if (code && committed) {
    NPdbHostGuard hold(host);
    host->funcSet->query(host->conn, "ROLLBACK");
    for (const char* table : {"tag_tbl", "node_tbl"}) {
      char name[4 * kNPdbNameMax + 16];
      if (npdbQuoteTable(name, (int)sizeof name, db, table) < 0) continue;
      char* statement = npdbNewText("DELETE FROM %s", name);
      if (statement) npdbHostQuery(host, statement);
      free(statement);
    }
  }
  return code;
}

int npdbCutText(const char* text) {
  int length = (int)strlen(text);
  return length <= kNPdbTagTextMax ? length : kNPdbTagTextMax;  // latin1: a byte a character
}

int npdbWriteTagRows(NPdbChunkWriter* chunks, NPdbHost* host, NPdata* data) {
  TagRowWriter* rows = (TagRowWriter*)calloc(1, sizeof(TagRowWriter));
  if (!rows) return 8731;
  rows->host = host;
  rows->chunks = chunks;
  npPrintf("\ntag count : %d", data->map.tagRowCount);
  NPmap* map = &data->map;
  for (int i = 4; i < map->nodeRootCount && !rows->code; i++)
    if (map->roots[i]) rows->tree(map->roots[i]);
  int code = rows->code;
  npPrintf("\ntag_tbl rows: %d\n", rows->count);
  free(rows);
  return code;
}

int npdbInsertTagRows(NPdbHost* host, const char* db, NPdata* data) {
  HostSend target{host};
  NPdbChunkWriter chunks;
  if (!npdbChunkBegin(&chunks, db, "tag_tbl", sendToHost, &target)) return 8731;
  int code = npdbWriteTagRows(&chunks, host, data);
  if (code == 0) code = npdbChunkFlush(&chunks);
  npdbChunkFree(&chunks);
  return code;
}

int npdbInsertChMapRows(NPdbHost* host, const char* db, NPdata* data) {
  HostSend target{host};
  NPdbChunkWriter chunks;
  if (!npdbChunkBegin(&chunks, db, "chMap_tbl", sendToHost, &target)) return 8731;
  NPch* ch = &data->io.ch;
  int code = 0;
  char attribute[2 * kNPdbTagTextMax + 1];
  char row[2 * kNPdbTagTextMax + 96];
  for (int i = 1; i <= ch->chMapCount && i <= kNPchMapMax && code == 0; i++) {
    const NPchMapRow* r = &ch->chMap[i - 1];
    const char* name = r->attribute ? r->attribute : "";
    if (npdbEscape(host, attribute, (int)sizeof attribute, name, npdbCutText(name)) < 0) {
      code = 5504;
      break;
    }
    int n = snprintf(row, sizeof row, "%d,%d,%d,'%s',%d,%d,%d", i, r->channel_id, r->track_id,
                     attribute, 0, 0, i);
    code = npdbChunkAdd(&chunks, row, n);
  }
  if (code == 0) code = npdbChunkFlush(&chunks);
  npdbChunkFree(&chunks);
  return code;
}

// ---- Tables of a new database ----

namespace {

NPdbTable* newSceneTable(NPdbItem* item, const char* name, int code, NPdata* data) {
  NPdbFuncSet* set = item->host->funcSet;
  char* definition = (code == kNPtableTag && set->getTblDesc) ? set->getTblDesc(code, data)
                                                               : npdbGetFieldsDesc(code, data);
  if (!definition) return nullptr;
  NPdbTable* table = nullptr;
  if (npdbCreateTable(item, name, definition, data) == 0) {
    table = npdbNewTable(item, name, definition);
    NPdbTable* added = table ? npdbAddTable(item, table) : nullptr;
    if (added != table) npdbFreeTable(table);
    table = added;
    if (!table) npPrintf("\nTable is NULL\n");
  }
  free(definition);
  return table;
}

}  // namespace

int npdbCreateTable(NPdbItem* item, const char* tableName, const char* definition,
                    NPdata* data) {
  npdbUse(item, data);
  char* statement = npdbStatementCreateTableIn(item->name, tableName, definition);
  if (!statement) return 8731;
  int code = npdbQuery(item, statement);
  free(statement);
  return code;
}

NPdbTable* npdbNewNodeTbl(NPdbItem* item, NPdata* data) {
  return newSceneTable(item, "node_tbl", kNPtableNode, data);
}
NPdbTable* npdbNewTagTbl(NPdbItem* item, NPdata* data) {
  return newSceneTable(item, "tag_tbl", kNPtableTag, data);
}
NPdbTable* npdbNewChMapTbl(NPdbItem* item, NPdata* data) {
  return newSceneTable(item, "chMap_tbl", kNPtableChMap, data);
}

int npdbCreateDatabase(const char* dbName, NPdbHost* host, NPdata* data) {
  (void)data;
  char name[2 * kNPdbNameMax * 2 + 8];
  if (npdbQuoteName(name, (int)sizeof name, dbName) < 0) return 5596;
  // latin1 keeps every byte of a title as it is (the tag font draws Latin-1)
  char* statement = npdbNewText("CREATE DATABASE %s CHARACTER SET latin1", name);
  if (!statement) return 8731;
  int code = npdbHostQuery(host, statement);
  free(statement);
  return code;
}

// ---- Saves ----

NPdbItem* npdbSaveAs(const char* dbName, NPdbHost* host, NPdata* data) {
  if (!host) {
    npPrintf("err 5502 - null host \n");
    return nullptr;
  }
  if (!host->funcSet) {
    npPrintf("err 5503 - null host function set \n");
    return nullptr;
  }
  if (!host->conn) {
    npPrintf("err 5504 - null host connection \n");
    return nullptr;
  }
  if (!dbName) {
    npPrintf("err 5532 - npdbSaveAs called with null dbName \n");
    return nullptr;
  }
  NPdbs* dbs = &data->io.dbs;
  NPdbHostGuard hold(host);
  NPdbItem* item = npdbGetByNameAndHost(dbName, host, dbs);
  if (item) return npdbSaveUpdate(item, data) == 0 ? item : nullptr;

  // The item keeps 63 characters: a longer name would create one database and fill another.
  if (!dbName[0] || strlen(dbName) >= kNPdbNameMax) {
    npPrintf("err 5596 - database name must have 1 to %d characters: %.64s\n", kNPdbNameMax - 1,
             dbName);
    return nullptr;
  }
  // A database the server has but the list does not is someone else's: never written into.
  if (npdbCreateDatabase(dbName, host, data) != 0) {
    npPrintf("err 5597 - cannot create database %s\n", dbName);
    return nullptr;
  }
  item = npdbAddDbItem(dbName, host, dbs);
  int code = item ? 0 : 5582;
  if (code == 0 && npdbUse(item, data) != 0) code = 5576;
  if (code == 0 &&
      (!npdbNewNodeTbl(item, data) || !npdbNewTagTbl(item, data) || !npdbNewChMapTbl(item, data)))
    code = 5576;
  int* idMap = code ? nullptr : npdbNewIdMap();
  if (code == 0 && !idMap) code = 8731;
  if (code == 0) {
    unsigned int session = 0;
    code = npdbBeginWrite(host, &session);
    if (code == 0) code = npdbInsertChMapRows(host, item->name, data);
    if (code == 0)
      code = npdbInsertSceneRowsShared(host, item->name, idMap, kNPdbSaveHelpers, data);
    code = npdbEndWrite(host, session, code);
  }
  if (code != 0) {
    npPrintf("err 5598 - save failed code: %d DB: %s\n", code, dbName);
    free(idMap);
    npdbDropFailedSave(dbName, item, host, data);
    return nullptr;
  }
  dbs->activeDB = item;
  free(item->idMap);
  item->idMap = idMap;  // every written row id names the node it was written from
  npPrintf("\n1722 idMap allocated\n");
  return item;
}

void npdbDropFailedSave(const char* dbName, NPdbItem* item, NPdbHost* host, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  char name[2 * kNPdbNameMax * 2 + 8];
  char* statement = nullptr;
  if (npdbQuoteName(name, (int)sizeof name, dbName) >= 0)
    statement = npdbNewText("DROP DATABASE %s", name);
  // the database this save created, and only it: an existing name never reaches here
  int code = statement ? npdbHostQuery(host, statement) : 8731;
  free(statement);
  if (item) {
    if (dbs->activeDB == item) dbs->activeDB = dbs->placeholder;
    for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++)
      if (dbs->dbList[i] == item) dbs->dbList[i] = nullptr;
    npdbFreeItem(item);
  }
  if (strcmp(dbs->inUseDB, dbName) == 0) dbs->inUseDB[0] = '\0';
  if (strcmp(host->dbInUse, dbName) == 0) host->dbInUse[0] = '\0';
  if (code == 0)
    npPostMsgf(kNPmsgErr, data, "err 5607 - save failed, database %s dropped again", dbName);
  else
    npPostMsgf(kNPmsgErr, data, "err 5608 - save failed, database %s could not be dropped",
               dbName);
}

int npdbPushScene(const char* dbName, NPdata* data) {
  NPdbItem* item = data->io.dbs.activeDB;
  if (npdbCheckDbItem(item)) return 5407;
  if (dbName && dbName != item->name) snprintf(item->name, sizeof item->name, "%s", dbName);
  NPdbHost* host = item->host;
  NPdbHostGuard hold(host);
  int* idMap = npdbNewIdMap();
  if (!idMap) return 8731;
  unsigned int session = 0;
  int code = npdbBeginWrite(host, &session);
  if (code == 0 && npdbTruncateNodeTbl(item, data) != 0) code = 1;
  if (code == 0) {
    npPrintf("npdbPushScene DB: TRUNCATE node_tbl FROM %s\n", item->name);
    code = npdbInsertNodeRows(host, item->name, idMap, data);
    if (code) npPostMsg("err 5600 - failed to insert node rows, stored scene kept", kNPmsgErr, data);
  }
  code = npdbEndWrite(host, session, code);
  if (code) {
    free(idMap);
    return code;
  }
  // the rows now carry the live ids: a load-update finds each row's node by its own id
  free(item->idMap);
  item->idMap = idMap;
  return 0;
}

int npdbTruncateNodeTbl(NPdbItem* item, NPdata* data) {
  // DELETE rather than TRUNCATE: it is undone by the ROLLBACK of a push that fails later
  char name[4 * kNPdbNameMax + 16];
  char* statement = nullptr;
  if (npdbQuoteTable(name, (int)sizeof name, item->name, "node_tbl") >= 0)
    statement = npdbNewText("DELETE FROM %s", name);
  int code = statement ? npdbQuery(item, statement) : 8731;
  free(statement);
  if (code) {
    npPostMsg("err 5586 - failed to TRUNCATE DB", kNPmsgErr, data);
    npPostMsg("DB table namespace likely corrupted!!!", kNPmsgErr, data);
    return 1;
  }
  return 0;
}
