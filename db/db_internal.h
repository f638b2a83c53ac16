// The database layer's own functions, shared by its files and its tests.
#pragma once

#include "db/db_types.h"

struct NPdata;
struct NPnode;
struct NPmenu;

// Holds a host's lock for the life of a scope: every use of the host's connection is made under
// it, so the pinging thread and the main thread never use one connection at the same time.
// Recursive, so an operation that holds it may call others that take it again. No host: nothing.
struct NPdbHostGuard {
  explicit NPdbHostGuard(NPdbHost* host);
  ~NPdbHostGuard();
  NPdbHostGuard(const NPdbHostGuard&) = delete;
  NPdbHostGuard& operator=(const NPdbHostGuard&) = delete;
  NPdbHost* host;
};

// ---- Records ----
NPdbItem* npdbNewItem(void);
NPdbHost* npdbNewHost(void);
void npdbFreeHost(NPdbHost* host);
// Frees an item with its tables and id map.
void npdbFreeItem(NPdbItem* item);
// A new id map of kNPnodeMax entries, all -1; NULL (with a message) when memory runs out.
int* npdbNewIdMap(void);
NPdbFuncSet* npdbNewFuncSet(NPdbs* dbs);
NPdbFuncSet* npdbGetFuncSet(NPdbHost* host);
int npdbAddDefaultHost(NPdata* data, NPdbs* dbs);
void* npdbTrackMem(NPdata* data, void* buffer);
// Frees the database menu's texts and empties it.
void npdbFreeMenu(NPmenu* menu);

// ---- The client library and the connections ----
int npMysqlHook(NPdbFuncSet* set, void* library);
void npdbLoadMysqlLib(NPdata* data);
void npdbAttachFuncSets(NPdbs* dbs);
int npMysqlInitConnOptions(NPdbFuncSet* set, void* handle);
int npdbConnect(NPdbHost* host);
void npdbConnectHosts(NPdbs* dbs, NPdata* data);
void npdbPingThread(void* dbs);
// Ends the pinging thread and waits for it within the record's deadline (pingJoinWait); a thread
// that still waits on a server then runs on alone and the hosts stay for it. Nothing when none
// runs.
void npdbStopPinging(NPdata* data);
// A time-out setting in seconds: the value, or the default when it is 0 or less.
unsigned int npdbTimeout(int value, int fallback);
// Gives a connection handle, before its connect, the host's connect, read and write time-outs.
void npdbSetTimeouts(NPdbHost* host, void* handle);
NPdbHost* npdbGetConnectedHost(NPdbs* dbs);
int npdbCheckHost(NPdbHost* host);
int npdbCheckDbItem(NPdbItem* item);
// "%s err: %u - %s\n" with the host's dbType and the client's error for conn.
void npdbClientError(NPdbHost* host, void* conn);
// The server address and port a host's hostIP names: "name", "name:port" or "[v6]:port". The
// port of the host (or 3306) when the text carries none. False when the name does not fit.
bool npdbSplitHostPort(const NPdbHost* host, char* name, int size, unsigned int* port);
// The server's own schemas, never dropped or exported.
bool npdbIsProtected(const char* name);

// ---- Database list ----
void npdbRefreshDatabaseList(NPdbs* dbs);
int npdbClearDatabaseList(NPdbs* dbs);
int npdbGetList(NPdbHost* host, NPdbs* dbs);
int npdbShowDatabases(NPdbHost* host);
int npdbShowTables(NPdbHost* host);
// SHOW TABLES FROM the database db (the one in use when db is NULL).
int npdbShowTablesIn(NPdbHost* host, const char* db);
NPdbItem* npdbAddDbItem(const char* name, NPdbHost* host, NPdbs* dbs);
NPdbItem* npdbGetOrAddDbItem(const char* name, NPdbHost* host, NPdbs* dbs);
NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbs* dbs);
NPdbItem* npdbGetByName(const char* name, NPdata* data);
int npdbUse(NPdbItem* item, NPdata* data);
int new_npdbSelectTable(NPdbTable* table, NPdata* data);
// Runs a statement on the item's host connection: 0, or 5576 after the client error line.
int npdbQuery(NPdbItem* item, const char* statement);
// The same on a host.
int npdbHostQuery(NPdbHost* host, const char* statement);
// Prints "host: %.24s  query: %s", runs the statement and frees it: 0, 5575 for a NULL
// statement, 5576 after the client error line when the query failed.
int npdbRunShow(NPdbHost* host, char* statement);
// The stored result of the host's last statement when it has `columns` columns; otherwise NULL
// with *code 5565 (reported by npdbStoreResultFailed) or 5566 ("numFields != %d").
void* npdbStoreChecked(NPdbHost* host, unsigned int columns, int* code);

// ---- Tables ----
int npdbGetTbls(NPdbHost* host, NPdbItem* item);
int npdbSetTables(NPdbHost* host, NPdbItem* item);
int npdbSetTable(NPdbFuncSet* set, void* result, NPdbTable* table, NPdbHost* host);
int npdbShowFields(NPdbHost* host, NPdbTable* table);
int npdbSetFields(NPdbTable* table, NPdbHost* host);
int npdbSetField(NPdbField* field, NPdbHost* host, void* result);
// The column signature into buffer (kNPdbFieldsDescMax bytes); NULL for a NULL table.
char* npdbGetTableDesc(NPdbTable* table, char* buffer);
// True when a signature read from the server equals a generated definition: entry by entry the
// same names and types, where the server may report int for int(10) (MySQL 8 drops the width).
// ignoreCase compares both in any case (the tag table).
bool npdbSignatureMatches(const char* signature, const char* definition, bool ignoreCase);
NPdbTable* npdbFindNodeTbl(NPdbItem* item, NPdata* data);
NPdbTable* npdbFindTagTbl(NPdbItem* item, NPdata* data);
NPdbTable* npdbNewTable(NPdbItem* item, const char* name, const char* definition);
NPdbTable* npdbAddTable(NPdbItem* item, NPdbTable* table);
void npdbFreeFields(NPdbTable* table);
void npdbFreeTable(NPdbTable* table);
void npdbFreeTables(NPdbItem* item);
void* npdbStoreResultFailed(NPdbFuncSet* set, NPdbHost* host, void* conn);
