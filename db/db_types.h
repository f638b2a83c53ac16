// Database layer records: hosts, database items, tables, the client library function set, and
// the row and chunk records of a scene push.
#pragma once

#include <atomic>

#include "core/constants.h"
#include "core/fields.h"

struct NPdata;

enum {
  kNPdbMemListMax = 100,
  kNPdbHostMax = 512,
  kNPdbFuncSetMax = 64,
  kNPdbMax = 4096,          // database items
  kNPdbTableMax = 128,      // tables per item
  kNPdbFieldMax = 100,      // columns per table
  kNPdbNameMax = 64,        // database name, 63 characters kept
  kNPdbTypeMax = 64,
  kNPdbHostIPMax = 4096,
  kNPdbUserMax = 256,
  kNPdbPasswordMax = 256,
  kNPdbFieldsDescMax = 4096,   // column definition text of one table
  kNPdbStatementMax = 65536,   // UPDATE statements of the database console
  kNPdbRowBytes = 1500,        // one node_tbl row text
  kNPdbChunkBytes = 65535,     // row text bytes in one INSERT
  kNPdbChunkSpare = 41,        // chunk slots beyond total / kNPdbChunkBytes
  kNPdbNodeTblColumns = kNPnodeColumnCount,  // columns of node_tbl
  kNPdbPingPeriod = 10000,     // milliseconds between two ping passes
  kNPdbPort = 3306
};

struct NPdbs;
struct NPdbHost;
struct NPdbItem;
struct NPdbTable;
struct NPdbFuncSet;

// The client library's entry points in our own terms: a connection (MYSQL*) and a result
// (MYSQL_RES*) are opaque handles, a row is an array of column texts.
typedef void* (*NPdbInitFn)(void* conn);
typedef void* (*NPdbRealConnectFn)(void* conn, const char* host, const char* user,
                                   const char* password, const char* db, unsigned int port,
                                   const char* unixSocket, unsigned long clientFlags);
typedef int (*NPdbOptionsFn)(void* conn, int option, const void* arg);
typedef int (*NPdbPingFn)(void* conn);
typedef void (*NPdbCloseFn)(void* conn);
typedef int (*NPdbQueryFn)(void* conn, const char* statement);
typedef void* (*NPdbStoreResultFn)(void* conn);
typedef void (*NPdbFreeResultFn)(void* result);
typedef char** (*NPdbFetchRowFn)(void* result);
typedef unsigned long* (*NPdbFetchLengthsFn)(void* result);
typedef unsigned int (*NPdbNumFieldsFn)(void* result);
typedef unsigned long long (*NPdbNumRowsFn)(void* result);
typedef const char* (*NPdbErrorFn)(void* conn);
typedef unsigned int (*NPdbErrNoFn)(void* conn);
typedef unsigned long (*NPdbThreadIDFn)(void* conn);
typedef unsigned long (*NPdbEscapeStringFn)(char* to, const char* from, unsigned long length);

// The layer's own slots. Statement builders return heap text that the caller frees.
typedef int (*NPdbUseFn)(NPdbItem* item, NPdata* data);
typedef int (*NPdbInitConnOptionsFn)(NPdbFuncSet* set, void* conn);
typedef char* (*NPdbGetFieldsDescFn)(int tableCode, NPdata* data);
typedef char* (*NPdbGetNodeTblDescFn)(NPdata* data);
typedef char* (*NPdbStatement1Fn)(const char* text);
typedef char* (*NPdbStatement2Fn)(const char* first, const char* second);
typedef char* (*NPdbStatementDropFn)(const char* kind, const char* name, NPdata* data);
typedef char* (*NPdbCreateNodeTblFn)(NPdbFuncSet* set, NPdbGetNodeTblDescFn desc, NPdata* data);
typedef char* (*NPdbNewTextFn)(void);
typedef NPdbFuncSet* (*NPdbGetFuncSetFn)(NPdbHost* host);
typedef int (*NPdbShowDatabasesFn)(NPdbHost* host);

typedef void (*NPdbConnectHostsFn)(NPdbs* dbs, NPdata* data);
typedef int (*NPdbConnectFn)(NPdbHost* host);
typedef int (*NPdbLoadFn)(NPdbItem* item, NPdata* data);

// One client library bound at run time; every call into it goes through here.
struct NPdbFuncSet {
  int id;  // index in funcSets
  char name[kNPdbTypeMax];  // "mysql"
  void* hLib;
  NPdbInitFn init;
  NPdbRealConnectFn realConnect;
  NPdbOptionsFn options;
  NPdbPingFn ping;
  NPdbCloseFn close;
  NPdbQueryFn query;
  NPdbStoreResultFn storeResult;
  NPdbFreeResultFn freeResult;
  NPdbUseFn use;
  NPdbFetchRowFn fetchRow;
  NPdbFetchLengthsFn fetchLengths;
  NPdbNumFieldsFn numFields;
  NPdbNumRowsFn numRows;
  NPdbErrorFn error;
  NPdbErrNoFn errNo;
  NPdbThreadIDFn threadID;
  NPdbEscapeStringFn escapeString;
  NPdbInitConnOptionsFn initConnOptions;
  NPdbGetFieldsDescFn getFieldsDesc;
  NPdbGetNodeTblDescFn getNodeTblDesc;
  NPdbStatement2Fn statementInsert;          // table, row values
  NPdbStatement1Fn statementCreateDatabase;  // database name
  NPdbStatement2Fn statementCreateTable;     // table, column definitions
  NPdbCreateNodeTblFn createNodeTbl;
  NPdbStatement1Fn statementUse;             // database name
  NPdbStatement1Fn statementShow;            // "TABLES", "DATABASES", "FIELDS"
  NPdbStatementDropFn statementDrop;
  NPdbStatement1Fn statementSelect;          // table
  NPdbStatement2Fn statementTruncate;        // (ignored), table
  NPdbStatement2Fn statementUpdate;          // (ignored), text
  NPdbNewTextFn newShow;
  NPdbNewTextFn newDatabases;
  NPdbGetFuncSetFn getFuncSet;
  NPdbShowDatabasesFn showDatabases;
  NPdbGetFieldsDescFn getTblDesc;
  int setSize;  // the set's size in bytes
};

// One database server. A connection is used by one thread at a time: lock is the host's own
// lock (a heap std::mutex made with the host), taken around every use of conn.
struct NPdbHost {
  int id;      // index in hosts
  void* conn;  // NULL while not connected
  unsigned char connected;
  unsigned int threadID;  // the connection's server thread id, as the pinging thread last read it
  char dbType[kNPdbTypeMax];  // "mysql": chooses the function set of that name
  int port;
  char hostIP[kNPdbHostIPMax];
  char user[kNPdbUserMax];
  char password[kNPdbPasswordMax];  // a setting; never written to a file or printed
  char dbInUse[kNPdbNameMax];
  int dbTotal;  // databases the host reported at the last listing
  NPdbConnectFn connect;
  NPdbFuncSet* funcSet;
  void* lock;
};

// One column, from a row of a SHOW FIELDS result.
struct NPdbField {
  char* name;  // heap text
  char* type;  // heap text, as the server reports it
  char* bufA;  // owned 1-byte buffer, read by nothing
  char* bufB;  // owned 4-byte buffer, read by nothing
  int spare;   // always 2, read by nothing
};

// One table of a database item.
struct NPdbTable {
  int id;      // index in the item's tables
  char* name;  // heap text
  NPdbField* fields[kNPdbFieldMax];
  char* fieldsDesc;  // heap text: the definition it was created with (tables a save makes)
  int fieldCount;
  void* unused;  // kept NULL
  NPdbItem* db;  // the owning item
};

// One database on a host.
struct NPdbItem {
  int id;      // index in dbList
  int* idMap;  // kNPnodeMax: node_tbl row id -> node id, -1 none
  char name[kNPdbNameMax];
  NPdbTable* tables[kNPdbTableMax];
  int tableCount;
  int nodeCount;  // shown in the menu; nothing sets it
  NPdbLoadFn load;
  NPdbHost* host;
};

// The database layer.
// Holds atomics, so it cannot be assigned: clear it with memset through a void pointer.
struct NPdbs {
  void* memList[kNPdbMemListMax];  // blocks the layer records; nothing releases them
  int memCount;
  std::atomic<unsigned char> running;  // the layer runs; the pinging thread goes on while set
  NPdbConnectHostsFn connectHosts;
  NPdbHost* hosts[kNPdbHostMax];  // 0 a blank host, real hosts from 1
  int hostCount;                  // entries in use, 0 included
  NPdbFuncSet* funcSets[kNPdbFuncSetMax];
  int funcSetCount;
  NPdbItem* dbList[kNPdbMax];  // 0 a blank item, databases from 1
  int dbCount;                 // entries in use, 0 included
  NPdbItem* activeDB;
  char inUseDB[kNPdbNameMax];  // name last selected with USE
  unsigned char loadUpdate;    // a load-update of the active database is requested
};

// ---- Scene push ----

// One node_tbl row text.
struct NPdbRow {
  int length;  // bytes written, line break included
  char text[kNPdbRowBytes];
};

// The rows of a scene, one slot per node, in walk order.
struct NPdbRows {
  int count;
  int total;  // sum of the row lengths
  NPdbRow* rows;
};

// The rows of one chunk: pointers to rows held by NPdbRows.
struct NPdbRowList {
  int last;   // index of its last row
  int bytes;  // sum of the row lengths (kept for the last chunk only)
  NPdbRow** rows;
};

struct NPdbChunk {
  int bytes;  // row text bytes of the chunk, at most kNPdbChunkBytes
  NPdbRowList* list;
};

// The chunks of one push: one INSERT each.
struct NPdbChunks {
  int last;  // first the number of slots, then the index of the last chunk in use
  NPdbChunk* chunks;
};
