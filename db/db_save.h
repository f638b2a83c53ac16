// Saving a scene to a database: the chunked multi-row INSERTs, the rows of the three tables,
// the transaction around them, and the saves themselves.
#pragma once

#include "db/db_types.h"

struct NPdata;

// The chunk writer: npdbChunkBegin with the table (inside database db) and the function that
// runs a statement; npdbChunkAdd per row (a row is never split: one that does not fit opens the
// next statement); npdbChunkFlush sends what is left; npdbChunkFree. Once a send fails nothing
// more is sent and every call returns its code.
bool npdbChunkBegin(NPdbChunkWriter* w, const char* db, const char* table, NPdbChunkSendFn send,
                    void* context);
int npdbChunkAdd(NPdbChunkWriter* w, const char* row, int length);
int npdbChunkFlush(NPdbChunkWriter* w);
void npdbChunkFree(NPdbChunkWriter* w);

// A transaction on the host's connection: npdbEndWrite commits when code is 0 and the session
// is the one the transaction began on, else rolls back; the final code.
int npdbBeginWrite(NPdbHost* host, unsigned int* threadID);
int npdbEndWrite(NPdbHost* host, unsigned int threadID, int code);

// The rows of the three tables, into `db`.`table` on the host: the node rows of the node table
// file (every node but the HUD's; idMap, when given, set to -1 and then to each written id), the
// tag rows of the pin trees whose titles name a record, the channel map rows. 0 or a code.
int npdbInsertNodeRows(NPdbHost* host, const char* db, int* idMap, NPdata* data);
// The tag rows and then the node rows on `helpers` extra connections of the host at once, each
// in a transaction of its own that commits only when every statement has gone through (the rows
// of a new database); on the host's own connection alone when none can be opened.
int npdbInsertSceneRowsShared(NPdbHost* host, const char* db, int* idMap, int helpers,
                              NPdata* data);
// The tag rows into a chunk writer (not flushed), escaped for the host's connection.
int npdbWriteTagRows(NPdbChunkWriter* chunks, NPdbHost* host, NPdata* data);
// The node rows into a chunk writer (not flushed); 0 or a code.
int npdbWriteNodeRows(NPdbChunkWriter* chunks, int* idMap, NPdata* data);
int npdbInsertTagRows(NPdbHost* host, const char* db, NPdata* data);
int npdbInsertChMapRows(NPdbHost* host, const char* db, NPdata* data);
// A node row text with the trailing zeros of its decimals dropped ("2.500000" becomes "2.5",
// "0.000000" "0"), into dest (length bytes at most); the new length.
int npdbCompactRow(char* dest, const char* row, int length);
// The bytes of a text that fit a VARCHAR(250) column.
int npdbCutText(const char* text);

int npdbCreateDatabase(const char* dbName, NPdbHost* host, NPdata* data);
int npdbCreateTable(NPdbItem* item, const char* tableName, const char* definition,
                    NPdata* data);
NPdbTable* npdbNewNodeTbl(NPdbItem* item, NPdata* data);
NPdbTable* npdbNewTagTbl(NPdbItem* item, NPdata* data);
NPdbTable* npdbNewChMapTbl(NPdbItem* item, NPdata* data);

// Saves the scene as the new database dbName on the host and makes it active; for a name the
// list already holds on that host, a save update into it. The item, or NULL on any failure (a
// name the server has but the list does not is refused).
NPdbItem* npdbSaveAs(const char* dbName, NPdbHost* host, NPdata* data);
// After a new-database save failed: drops the database it created, takes its item out of the
// list, and posts what became of it.
void npdbDropFailedSave(const char* dbName, NPdbItem* item, NPdbHost* host, NPdata* data);
// Replaces the node rows of the active database with the scene, in one transaction: 0, 1 when
// the old rows could not be removed, another code when the new ones could not be written (the
// old rows are kept then).
int npdbPushScene(const char* dbName, NPdata* data);
int npdbTruncateNodeTbl(NPdbItem* item, NPdata* data);
