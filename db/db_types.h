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
  kNPdbChunkBytes = 65535,     // row text bytes in one INSERT
  kNPdbNodeTblColumns = kNPnodeColumnCount,  // columns of node_tbl
  kNPdbPingPeriod = 10000,     // milliseconds between two ping passes
  kNPdbPort = 3306,
  kNPdbLibraryNameMax = 256,
  kNPdbTagTextMax = 250,       // bytes of a VARCHAR(250) latin1 column
  kNPdbSaveHelpers = 3,        // extra connections that send a new database's node rows
  kNPdbConnectTimeout = 5,     // seconds a connect may take
  kNPdbReadTimeout = 120,      // seconds one answer may take: far above a 1M-node statement's
  kNPdbWriteTimeout = 120,     // seconds one statement may take to send
  kNPdbPingTimeout = 5,        // seconds the pinging thread waits for a server's answer
  kNPdbPingJoinWait = 3000     // milliseconds the end of the run waits for the pinging thread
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
typedef unsigned long (*NPdbRealEscapeStringFn)(void* conn, char* to, const char* from,
                                                unsigned long length);
typedef void* (*NPdbUseResultFn)(void* conn);
typedef void (*NPdbLibraryEndFn)(void);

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
  NPdbStatement2Fn statementTruncate;        // database (may be NULL), table
  NPdbStatement2Fn statementUpdate;          // database (may be NULL), table
  NPdbNewTextFn newShow;
  NPdbNewTextFn newDatabases;
  NPdbGetFuncSetFn getFuncSet;
  NPdbShowDatabasesFn showDatabases;
  NPdbGetFieldsDescFn getTblDesc;
  int setSize;  // the set's size in bytes
  // Entry points beyond the classic sixteen: literals are escaped for the connection's character
  // set, large results are streamed, and the library's own state is released at the end.
  NPdbRealEscapeStringFn realEscapeString;
  NPdbUseResultFn useResult;
  NPdbLibraryEndFn libraryEnd;  // may be NULL: not every library exports it
};

// One database server; made by npdbNewHost only (it holds atomics and a lock). A connection is used by one thread at a time: lock is the host's own
// lock, taken around every use of conn (npdbHostGuard).
struct NPdbHost {
  int id;      // index in hosts
  void* conn;  // NULL while not connected
  std::atomic<unsigned char> connected;  // the pinging thread's verdict, read by the main thread
  std::atomic<unsigned int> threadID;    // the connection's server thread id, as last read
  char dbType[kNPdbTypeMax];  // "mysql": chooses the function set of that name
  int port;
  char hostIP[kNPdbHostIPMax];
  char user[kNPdbUserMax];
  char password[kNPdbPasswordMax];  // a setting; never written to a file or printed
  char dbInUse[kNPdbNameMax];
  int dbTotal;  // databases the host reported at the last listing
  NPdbConnectFn connect;
  NPdbFuncSet* funcSet;
  void* lock;  // the host's std::recursive_mutex
  // Time-outs in seconds, 0 for the defaults above. Read and write apply to every statement of
  // the host's connections; they are set when a connection is made.
  int connectTimeout;
  int readTimeout;
  int writeTimeout;
  int pingTimeout;
  char lastError[kNPmsgLengthMax];  // the last client error line, for the window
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
  // Settings and hand-overs of our own.
  char libraryName[kNPdbLibraryNameMax];  // when set, the only client library tried
  int pingPeriod;                // milliseconds between two ping passes (kNPdbPingPeriod)
  long pingThread;               // the pinging thread's id, 0 when none runs
  char pendingLoad[kNPdbNameMax];  // a load that waits for a node table load to end
  NPdbHost* pendingLoadHost;
  NPdbItem* placeholder;         // the active item before any database was used
  NPdbHost* placeholderHost;     // the placeholder's own host, until the connect replaces it
  int pingJoinWait;              // milliseconds the end waits for the pinging thread (0: default)
  void* pingControl;             // what the pinging thread reads besides the hosts
  unsigned char pingAbandoned;   // the end went on without the pinging thread: hosts kept
};

// ---- Scene push ----

// Rows packed into one multi-row INSERT: whole row texts, at most kNPdbChunkBytes of them, each
// written straight into the statement buffer between "(" and "),".
typedef int (*NPdbChunkSendFn)(const char* statement, int length, void* context);
struct NPdbChunkWriter {
  char* text;        // the statement: prefix, then "(row),(row),..."
  int capacity;      // bytes of text
  int prefixLength;  // "INSERT INTO `db`.`table` VALUES"
  int length;        // bytes of text in use
  int rowBytes;      // row text bytes in the chunk (the parentheses and commas not counted)
  int rows;          // rows in the chunk
  long long sentRows;     // rows of the chunks sent
  int sentChunks;         // statements sent
  NPdbChunkSendFn send;   // runs one statement; 0 when it succeeded
  void* context;
  int failed;             // the first failing send's code; no more is sent after one
};
