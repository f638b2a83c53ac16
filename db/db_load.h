// Loading a database's node and tag tables into the scene, exporting its node table as a node
// CSV file, and the load-update of the active database.
#pragma once

#include "db/db_types.h"

struct NPdata;
struct NPnode;

// The load of a database item: takes the node-load turn (or, while a node table file loads,
// leaves the load to npdbRunPendingLoad), makes a node per node_tbl row through npMapNodeAdd
// (source format 49), attaches them, then loads the record tags. 0 or a code.
int npdbLoadDatabase(NPdbItem* item, NPdata* data);
// Once a frame: a load that waited for its turn.
void npdbRunPendingLoad(NPdata* data);
// The item's `load`: the node rows into nodes, the active item's id map filled.
int npdbLoadNodes(NPdbItem* item, NPdata* data);
int npdbLoadNodesFromMysqlResult(NPdbFuncSet* set, void* result, NPdata* data);
// The row's columns into a node made for it (a camera takes nothing).
void npdbSetNodeFromRow(NPnode* node, char** row);
int npdbLoadTags(NPdbItem* item, NPdata* data);

// A load that does not end is taken back: Begin before its first row, Keep for every node a row
// is applied to (only nodes older than the load are remembered), Rollback after a failure (the
// load's nodes removed, the remembered ones given their values back), End after a success.
void npdbLoadUndoBegin(NPdata* data);
void npdbLoadUndoKeep(NPnode* node);
void npdbLoadUndoRollback(NPdata* data);
void npdbLoadUndoEnd(void);
int npdbLoadTagsFromResult(NPdbFuncSet* set, void* result, NPdata* data);

// The export: the node table header and one line per row of the table, the values as the server
// gives them, into the program folder's file named from fileName (its letters, digits, '_' and
// '-' kept, every other character '_') and ".csv". 0 or a code.
int npdbSaveTableCSV(NPdbTable* table, const char* fileName, NPdata* data);
void npdbSafeFileName(const char* name, char* out, int size);
int npdbRowToCSV(NPdbFuncSet* set, void* result, int count, char* buffer, int size);

// The load-update: each node_tbl row of the active database applied to the node its row id maps
// to. 0, 4242 without an active database, 1 without a result.
int npdbLoadUpdate(NPdata* data);
int npdbSelectNodeTbl(NPdbItem* item);
void npdbUpdateNodesFromMysqlResult(NPdbFuncSet* set, void* result, NPdata* data);
void npdbUpdateNodeFromRow(char** row, NPnode* node);
