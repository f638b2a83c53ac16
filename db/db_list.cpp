// The list of databases on the connected hosts, the lookups by name, USE and the active
// database.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_sql.h"
#include "platform/os.h"

namespace {

// Hosts are compared by address text, not by pointer, so two records with the same hostIP count as
// one host. A null on either side never matches, not even another null.
bool sameHost(const NPdbHost* a, const NPdbHost* b) {
  return a && b && strcmp(a->hostIP, b->hostIP) == 0;
}

}  // namespace

// The lock covers the query and the reading of its error, since the error belongs to the
// connection's last call. A null host, function set, connection or statement gives 5576 without
// touching the server.
int npdbHostQuery(NPdbHost* host, const char* statement) {
  if (!host || !host->funcSet || !host->conn || !statement) return 5576;
  NPdbHostGuard hold(host);
  double start = nposGetTime();
  if (host->funcSet->query(host->conn, statement) != 0) {
    npdbClientError(host, host->conn);
    unsigned int limit = npdbTimeout(host->readTimeout, kNPdbReadTimeout);
    // A failure counts as a time-out when it took the whole read limit, less half a second of
    // slack: with a limit of 30, one after 29.6 s gets the second message and one after 2 s keeps
    // only the client's error.
    if (nposGetTime() - start >= limit - 0.5) {
      // the client says only "lost connection": say that the server fell silent
      snprintf(host->lastError, sizeof host->lastError,
               "err 5604 - no answer from %.64s within %u s", host->hostIP, limit);
      npPrintLine("%s", host->lastError);
    }
    return 5576;
  }
  return 0;
}

// A null item is passed on as a null host, which npdbHostQuery answers with 5576.
int npdbQuery(NPdbItem* item, const char* statement) {
  return npdbHostQuery(item ? item->host : nullptr, statement);
}

// Walks all kNPdbMax slots, not just those below dbCount. The count restarts at 1, so slot 0 stays
// empty and the next item added gets index 1.
int npdbClearDatabaseList(NPdbs* dbs) {
  if (!dbs) {
    npPrintf("err 5409 - npdbClearDatabaseList given null pNPdbs \n");
    return 1;
  }
  for (int i = 0; i < kNPdbMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (!item) continue;
    if (item == dbs->activeDB) dbs->activeDB = nullptr;  // found again by inUseDB below
    npdbFreeItem(item);
    dbs->dbList[i] = nullptr;
  }
  dbs->dbCount = 1;
  return 0;
}

void npdbRefreshDatabaseList(NPdbs* dbs) {
  if (!dbs) {
    npPrintf("err 5580 - npdbRefreshDatabaseList given null pNPdbs ptr \n");
    return;
  }
  // The active item is freed with the list; its id map and name move to the item of the same
  // name on the same host, so a load-update after a refresh still finds its nodes.
  NPdbItem* active = dbs->activeDB;
  // The active item may also be one that is not in the list, such as the placeholder or an item
  // npdbUse took as it was. Clearing does not free those, so only a listed item needs its map and
  // name carried over.
  bool listed = false;
  for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++)
    if (active && dbs->dbList[i] == active) listed = true;
  int* keptMap = nullptr;
  char keptName[kNPdbNameMax] = "";
  char keptHost[kNPdbHostIPMax] = "";
  if (listed) {
    keptMap = active->idMap;
    // Detached so that npdbFreeItem does not free the map with the item. From here on this
    // function owns it, and each path below must hand it on or free it.
    active->idMap = nullptr;
    snprintf(keptName, sizeof keptName, "%s", active->name);
    if (active->host) snprintf(keptHost, sizeof keptHost, "%s", active->host->hostIP);
  }

  if (npdbClearDatabaseList(dbs) != 0) {
    free(keptMap);
    return;
  }
  if (!listed) dbs->activeDB = active;  // the placeholder, never in the list

  // A host that is missing, unconnected or fails to list its databases is reported and passed
  // over, so the others still fill the list.
  for (int i = 1; i < dbs->hostCount; i++) {
    NPdbHost* host = dbs->hosts[i];
    if (!host) {
      npPrintf("err 5505 - null host in hosts list \n");
      continue;
    }
    if (host->conn) {
      int code = npdbGetList(host, dbs);
      if (code != 0) npPrintf("err 5506 - failed to add host databases code: %d", code);
    } else {
      npPrintf("ignoring host: %s - not connnected\n", host->hostIP);
    }
  }
  for (int i = 1; i < dbs->dbCount; i++)
    if (dbs->dbList[i]) npdbCheckDbItem(dbs->dbList[i]);

  if (listed) {
    NPdbItem* again = nullptr;
    for (int i = 1; i < dbs->dbCount && !again; i++) {
      NPdbItem* item = dbs->dbList[i];
      // Matched by the copied texts because the old item is freed by now.
      if (item && item->host && strcmp(item->name, keptName) == 0 &&
          strcmp(item->host->hostIP, keptHost) == 0)
        again = item;
    }
    if (again) {
      // The new item's own map, if any, goes first, as the kept one replaces it.
      free(again->idMap);
      again->idMap = keptMap;
      // Overrides the choice npdbGetList made by name alone. With "test" on hosts A and B and B
      // listed last, that choice is B's item, even when A's was active before.
      dbs->activeDB = again;
    } else {
      free(keptMap);  // the database is gone from its server
      // The name is kept when npdbGetList found a database of that name on another host, which
      // then stays active.
      if (!dbs->activeDB) dbs->inUseDB[0] = '\0';
    }
  }
  if (!dbs->activeDB) dbs->activeDB = dbs->placeholder;
  npPrintf("Database List Updated!\n");
}

// Takes ownership of the statement and frees it whether or not the query succeeds, so callers can
// pass a freshly built text straight in.
int npdbRunShow(NPdbHost* host, char* statement) {
  if (!statement) return 5575;
  npPrintf("host: %.24s  query: %s\n", host->hostIP, statement);
  int code = npdbHostQuery(host, statement);
  free(statement);
  return code;
}

// A result that is returned belongs to the caller, who must release it with freeResult. One with
// the wrong column count is freed here.
void* npdbStoreChecked(NPdbHost* host, unsigned int columns, int* code) {
  NPdbFuncSet* set = host->funcSet;
  void* result = set->storeResult(host->conn);
  if (!result) {
    npdbStoreResultFailed(set, host, host->conn);
    *code = 5565;
    return nullptr;
  }
  if (set->numFields(result) != columns) {
    npPrintf("err 5566 - numFields != %d \n", (int)columns);
    set->freeResult(result);
    *code = 5566;
    return nullptr;
  }
  *code = 0;
  return result;
}

int npdbShowDatabases(NPdbHost* host) {
  int code = npdbCheckHost(host);
  return code ? code : npdbRunShow(host, host->funcSet->statementShow("DATABASES"));
}

int npdbShowTablesIn(NPdbHost* host, const char* db) {
  int code = npdbCheckHost(host);
  if (code) return code;
  if (!db) return npdbRunShow(host, host->funcSet->statementShow("TABLES"));
  char name[2 * kNPdbNameMax * 2 + 8];
  if (npdbQuoteName(name, (int)sizeof name, db) < 0) return 5575;
  return npdbRunShow(host, npdbNewText("SHOW TABLES FROM %s", name));
}

int npdbShowTables(NPdbHost* host) { return npdbShowTablesIn(host, nullptr); }

int npdbGetList(NPdbHost* host, NPdbs* dbs) {
  if (!dbs) {
    npPrintf("err 5501 - null core dbs structure \n");
    return 5501;
  }
  int code = npdbCheckHost(host);
  if (code) return code;
  // Held from the SHOW until the rows are read, so the pinging thread cannot use the connection
  // between the statement and its result.
  NPdbHostGuard hold(host);
  code = host->funcSet->showDatabases(host);
  if (code) return code;
  NPdbFuncSet* set = host->funcSet;
  void* result = npdbStoreChecked(host, 1, &code);
  if (!result) return code;
  unsigned long long rows = set->numRows(result);
  if (rows < 1) {
    npPrintf("err 5567 - npdbGetList numRows < 1 \n");
    set->freeResult(result);
    return 5567;
  }
  host->dbTotal = (int)rows;
  npPrintf("host: %.32s  databases: %d\n", host->hostIP, host->dbTotal);
  int count = 0;
  char** row;
  while ((row = set->fetchRow(result)) != nullptr) {
    unsigned long* lengths = set->fetchLengths(result);
    if (!lengths) {
      npPrintf("err 5469 - DB function fetch_lengths failed \n");
      set->freeResult(result);
      return 5469;
    }
    char name[kNPdbNameMax];
    // A longer name is cut to kNPdbNameMax - 1 bytes, leaving room for the terminator. An SQL NULL
    // becomes an empty name.
    unsigned long length = lengths[0] < sizeof name ? lengths[0] : sizeof name - 1;
    if (row[0]) memcpy(name, row[0], length);
    else length = 0;
    name[length] = '\0';
    if (strlen(name) != length) continue;  // a name with a zero byte cannot be named again
    if (count < 3)
      npPrintf("add DB: %s\n", name);
    else
      npPrintf(".");
    count++;
    NPdbItem* item = npdbGetOrAddDbItem(name, host, dbs);
    // Finds the active database again after the list was cleared. Only the name is compared, so
    // with several hosts the last match wins.
    if (item && dbs->inUseDB[0] && strcmp(name, dbs->inUseDB) == 0) dbs->activeDB = item;
  }
  npPrintf("\n");
  set->freeResult(result);
  return 0;
}

// The id equals the item's slot in dbList. The list owns the item and npdbClearDatabaseList frees
// it; the host is only pointed to.
NPdbItem* npdbAddDbItem(const char* name, NPdbHost* host, NPdbs* dbs) {
  if (dbs->dbCount > kNPdbMax - 1) {
    npPrintf("err 5582 - kNPdbMax hit \n");
    return nullptr;
  }
  NPdbItem* item = npdbNewItem();
  if (!item) return nullptr;
  item->id = dbs->dbCount;
  snprintf(item->name, sizeof item->name, "%s", name ? name : "");
  item->host = host;
  dbs->dbList[dbs->dbCount++] = item;
  return item;
}

NPdbItem* npdbGetOrAddDbItem(const char* name, NPdbHost* host, NPdbs* dbs) {
  for (int i = 0; i < dbs->dbCount && i < kNPdbMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (item && sameHost(item->host, host) && strcmp(item->name, name) == 0) {
      // The match was by address text, so the item may still point to another record of the same
      // host; it now follows the one given.
      item->host = host;
      return item;
    }
  }
  return npdbAddDbItem(name, host, dbs);
}

NPdbItem* npdbGetByNameAndHost(const char* name, NPdbHost* host, NPdbs* dbs) {
  if (!name || !host || !dbs) {
    npPrintf("err 5406 - npdbGetByNameAndHost has null element \n");
    return nullptr;
  }
  for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (!item || npdbCheckDbItem(item) != 0) continue;
    if (sameHost(item->host, host) && strcmp(item->name, name) == 0) return item;
  }
  return nullptr;
}

// Searches the active database's host first, then all hosts in list order. If "shop" is on A and B
// and the active database is on B, B's item is returned although A's comes first.
NPdbItem* npdbGetByName(const char* name, NPdata* data) {
  if (!name) return nullptr;
  NPdbs* dbs = &data->io.dbs;
  NPdbHost* activeHost = dbs->activeDB ? dbs->activeDB->host : nullptr;
  if (activeHost) {
    for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++) {
      NPdbItem* item = dbs->dbList[i];
      if (item && sameHost(item->host, activeHost) && strcmp(item->name, name) == 0) return item;
    }
  }
  for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (item && strcmp(item->name, name) == 0) return item;
  }
  return nullptr;
}

int npdbUse(NPdbItem* item, NPdata* data) {
  int code = npdbCheckDbItem(item);
  if (code) return code;
  char* statement = item->host->funcSet->statementUse(item->name);
  if (!statement) return 1;
  npPrintf("query: %s\n", statement);
  code = npdbQuery(item, statement);
  free(statement);
  // A refused USE leaves the active database and both in-use names as they were.
  if (code) return code;
  NPdbs* dbs = &data->io.dbs;
  NPdbItem* before = dbs->activeDB;
  // Worked out before inUseDB is overwritten, or the names would always be equal.
  bool same = before && strcmp(dbs->inUseDB, item->name) == 0;
  snprintf(dbs->inUseDB, sizeof dbs->inUseDB, "%s", item->name);
  // Kept per host because each connection has its own current database. new_npdbSelectTable
  // compares it to tell whether a USE is needed.
  snprintf(item->host->dbInUse, sizeof item->host->dbInUse, "%s", item->name);
  // The lookup favours the host that was active before, so it can return a database of the same
  // name on another host. The host comparison below then rejects it.
  NPdbItem* found = npdbGetByName(item->name, data);
  // an item outside the list (a test's, or one just made) is still the one in use
  dbs->activeDB = (found && found->host == item->host) ? found : item;
  // said when it changes: a save or a load USEs its database several times
  if (!same || dbs->activeDB != before)
    npPrintf("\nActive Database is now %s\n", dbs->activeDB->name);
  return 0;
}

// On success the rows are still waiting on the connection: the caller must fetch and free them
// before the next statement, and should hold the host's lock across both steps.
int new_npdbSelectTable(NPdbTable* table, NPdata* data) {
  if (!table || !table->db) return 2;
  NPdbItem* item = table->db;
  // The USE is skipped when the connection is already on this database. A failed load empties
  // dbInUse, which forces a new one here.
  if (item->host && strcmp(item->name, item->host->dbInUse) != 0 && item->host->funcSet)
    item->host->funcSet->use(item, data);
  int code = npdbCheckDbItem(item);
  if (code) {
    npPrintf("\nerr : %d\n", code);
    return code;
  }
  char* statement = npdbStatementSelectIn(item->name, table->name);
  if (!statement) return 2;
  npPrintf("query: %s\n", statement);
  code = npdbQuery(item, statement);
  if (code) npPrintf("\nnpdbSelectTable query failed\n");
  free(statement);
  return code;
}
