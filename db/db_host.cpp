// Database state, hosts, the client library bound at run time, connections and the host
// pinging thread.
#include <mysql.h>  // option numbers only: the library itself is loaded with dlopen

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
#include <strings.h>

#include "console/console_types.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_sql.h"
#include "platform/os.h"

// Takes the host's mutex for the life of a scope. A null host, or one without a lock, makes the
// guard do nothing. The mutex has to be recursive: pingHosts holds a guard when it calls
// host->connect, and npdbConnect then takes a second one on the same thread.
NPdbHostGuard::NPdbHostGuard(NPdbHost* h) : host(h) {
  if (host && host->lock) static_cast<std::recursive_mutex*>(host->lock)->lock();
}

// Repeats the constructor's test instead of remembering the outcome, so host->lock must not change
// while a guard on that host is alive.
NPdbHostGuard::~NPdbHostGuard() {
  if (host && host->lock) static_cast<std::recursive_mutex*>(host->lock)->unlock();
}

namespace {

// What the pinging thread reads besides the hosts. The end of the run may go on without a thread
// that waits on a silent server, and free the record: this block is never freed, so the thread
// finds its stop here. The list and its lock are never destroyed either, so the end of a process
// never waits on them.
struct PingControl {
  NPdbs* dbs = nullptr;
  // Written by npdbStart after the thread already runs, so the thread itself must not rely on it;
  // only the stopping side uses it, to join.
  long thread = 0;
  bool stop = false;               // under mutex
  // Atomic because pingHosts reads it between blocking calls without holding the mutex.
  std::atomic<bool> letGo{false};  // the end went on without the thread: touch nothing more
  std::mutex mutex;
  // Cuts the wait between two passes short; without it a stop would have to sit out the rest of
  // the ping period.
  std::condition_variable wake;
};
std::mutex& gPingListMutex = *new std::mutex;
// Controls whose threads nobody has begun to stop. A stopper takes the entry out under
// gPingListMutex before it joins.
std::vector<PingControl*>& gPingList = *new std::vector<PingControl*>;
// Hosts and function sets left to a pinging thread that the end went on without.
std::vector<void*>& gLeftToPing = *new std::vector<void*>;

// N is deduced from the destination array, so a pointer does not compile here. Longer text is cut
// to N - 1 characters plus the terminator, and null text gives an empty string.
template <size_t N>
void copyText(char (&dest)[N], const char* text) {
  snprintf(dest, N, "%s", text ? text : "");
}

}  // namespace

// ---- Records ----

NPdbItem* npdbNewItem(void) {
  NPdbItem* item = (NPdbItem*)calloc(1, sizeof(NPdbItem));
  if (!item) npPrintf("err 5512 - malloc failed db->dbList[i] \n");
  return item;
}

// The mutex is allocated apart from the record because calloc runs no constructors. If either
// allocation fails the other is undone (free accepts null), so a host that is returned has its
// lock.
NPdbHost* npdbNewHost(void) {
  NPdbHost* host = (NPdbHost*)calloc(1, sizeof(NPdbHost));  // zero bytes are valid atomics
  std::recursive_mutex* lock = host ? new (std::nothrow) std::recursive_mutex : nullptr;
  if (!lock) {
    free(host);
    npPrintf("err 5513 - malloc failed to allocate NPdbHost \n");
    return nullptr;
  }
  host->lock = lock;
  return host;
}

// Does not close host->conn: npdbClose does that first, while the function set is still there.
// Nobody may hold or wait for the lock at this point.
void npdbFreeHost(NPdbHost* host) {
  if (!host) return;
  delete static_cast<std::recursive_mutex*>(host->lock);
  // the password is not left behind in freed memory
  explicit_bzero(host->password, sizeof host->password);
  free(host);
}

// Leaves item->host alone, since several items can share one host; npdbClose frees the hosts
// separately.
void npdbFreeItem(NPdbItem* item) {
  if (!item) return;
  npdbFreeTables(item);
  free(item->idMap);
  free(item);
}

int* npdbNewIdMap(void) {
  int* map = (int*)malloc(sizeof(int) * (size_t)kNPnodeMax);
  if (!map) {
    npPrintf("idMap Malloc failed\n");
    return nullptr;
  }
  // memset writes single bytes, which works for -1 because all four bytes of that int are 0xff;
  // another start value such as 1 would need a loop.
  memset(map, 0xff, sizeof(int) * (size_t)kNPnodeMax);  // every entry -1
  return map;
}

// Hands the buffer over to npdbClose, which frees whatever is in memList. A caller that frees a
// tracked buffer itself must clear its slot as well. The buffer is returned in each case, so the
// call can wrap an allocation.
void* npdbTrackMem(NPdata* data, void* buffer) {
  NPdbs* dbs = &data->io.dbs;
  for (int i = 0; i < kNPdbMemListMax; i++) {
    if (!dbs->memList[i]) {
      dbs->memList[i] = buffer;
      dbs->memCount++;
      return buffer;
    }
  }
  return buffer;
}

// Only allocates: the set is not yet in dbs->funcSets and the count is unchanged, so a caller
// whose binding fails can simply free it.
NPdbFuncSet* npdbNewFuncSet(NPdbs* dbs) {
  if (dbs->funcSetCount >= kNPdbFuncSetMax) {
    npPrintf("err 5523 - kNPdbFuncSet max hit\n");
    return nullptr;
  }
  NPdbFuncSet* set = (NPdbFuncSet*)calloc(1, sizeof(NPdbFuncSet));
  if (!set) {
    npPrintf("err 5524 - malloc failed NPdbFuncSet\n");
    return nullptr;
  }
  // The index the set will get, which holds only if the caller appends it before another set is
  // created.
  set->id = dbs->funcSetCount;
  set->setSize = (int)sizeof(NPdbFuncSet);
  return set;
}

// Returns the id of the host for the default address, whether found or newly added, or 0 on
// failure. Since slot 0 is reserved, 0 cannot be mistaken for a host added here.
int npdbAddDefaultHost(NPdata* data, NPdbs* dbs) {
  (void)data;
  // A count of 1 means that only the reserved slot 0 exists, as npdbInit leaves it; just then the
  // placeholder database is built, so that activeDB points at something before a server is
  // reached.
  if (dbs->hostCount == 1) {
    NPdbItem* item = npdbNewItem();
    NPdbHost* own = item ? npdbNewHost() : nullptr;
    int* idMap = own ? npdbNewIdMap() : nullptr;
    if (!idMap) {
      // Each allocation is tried only if the one before it worked, so a null idMap covers all
      // three failures, and both frees accept null.
      npdbFreeHost(own);
      free(item);
      return 0;
    }
    copyText(own->hostIP, "127.0.0.1");
    copyText(own->user, "root");
    copyText(own->dbInUse, "none");
    own->port = kNPdbPort;
    copyText(own->dbType, "mysql");
    item->host = own;
    item->idMap = idMap;
    dbs->placeholder = item;
    // Kept apart from the item because npdbConnectHosts points activeDB->host, at first this very
    // item's, at a real host; without this second pointer npdbClose could not find the record to
    // free it.
    dbs->placeholderHost = own;
    dbs->activeDB = item;
    dbs->inUseDB[0] = '\0';
    dbs->dbCount++;  // set back by the first refresh of the list
  } else {
    npPrintf("err 5494 - MySQL currently only supports 1 DB\n");
  }

  // QARO_DB_HOST ("address" or "address:port") replaces the built-in address, so that a run can
  // be pointed at a server of its own (tests do); the globals file read later still wins.
  const char* address = getenv("QARO_DB_HOST");
  if (!address || !address[0]) address = "127.0.0.1";
  NPdbHost* host = nullptr;
  for (int i = 0; i < dbs->hostCount; i++)
    if (dbs->hosts[i] && strcmp(dbs->hosts[i]->hostIP, address) == 0) host = dbs->hosts[i];
  if (!host) {
    if (dbs->hostCount >= kNPdbHostMax) {
      npPrintf("err 5548 - can't add host, kNPdbHostMax hit \n");
      return 0;
    }
    if (dbs->hosts[dbs->hostCount]) {
      npPrintf("err 5549 - corrupted db->hosts list \n");
      return 0;
    }
    host = npdbNewHost();
    if (!host) return 0;
  } else {
    return host->id;
  }
  // The id is the index in dbs->hosts, so it is taken before the count goes up: with only slot 0
  // in use, the first real host gets id 1.
  host->id = dbs->hostCount;
  copyText(host->dbType, "mysql");
  copyText(host->hostIP, address);
  // Only the fallback: npdbSplitHostPort prefers a port written in hostIP.
  host->port = kNPdbPort;
  copyText(host->user, "root");
  host->password[0] = '\0';  // a setting: the globals file may set it
  dbs->hosts[dbs->hostCount] = host;
  dbs->hostCount++;
  return host->id;
}

void npdbInit(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  // Forgets whatever pointers the record held without freeing them, so a record that was in use
  // has to go through npdbClose first.
  memset((void*)dbs, 0, sizeof *dbs);
  // Slot 0 is a reserved entry, which is why the loops that connect, ping and look up hosts start
  // at 1.
  dbs->hosts[0] = npdbNewHost();
  dbs->dbList[0] = npdbNewItem();
  dbs->hostCount = 1;
  dbs->dbCount = 1;
  dbs->funcSetCount = 0;
  dbs->pingPeriod = kNPdbPingPeriod;
  npdbAddDefaultHost(data, dbs);
}

// ---- The client library ----

namespace {

void stopPingingCB(NPdata* data) { npdbStopPinging(data); }

// True when the server answers a new connection within the ping time-out. A stopped server or a
// dead path then holds only this probe, never the host's connection and its lock.
bool serverAnswers(NPdbHost* host) {
  NPdbFuncSet* set = host->funcSet;
  void* handle = set->init(nullptr);
  if (!handle) return true;  // no memory for a probe: the ping decides
  // One limit serves connecting, reading and writing. The options must be set before realConnect,
  // which is the call they have to bound.
  unsigned int timeout = npdbTimeout(host->pingTimeout, kNPdbPingTimeout);
  set->options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  set->options(handle, MYSQL_OPT_READ_TIMEOUT, &timeout);
  set->options(handle, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  char address[kNPdbHostIPMax];
  unsigned int port = 0;
  if (!npdbSplitHostPort(host, address, (int)sizeof address, &port)) address[0] = '\0';
  // Logs in with the host's own user and password, so a refused login counts as no answer just
  // like a dead server.
  bool answered =
      set->realConnect(handle, address, host->user, host->password, "", port, nullptr, 0) != nullptr;
  if (!answered)
    npPrintLine("%s err: %u - %s", host->dbType, set->errNo(handle), set->error(handle));
  // Needed on both paths: the handle holds memory even when the connect failed.
  set->close(handle);
  return answered;
}

// One pass over the hosts; false when the end of the run went on without this thread.
bool pingHosts(NPdbs* dbs, PingControl* control) {
  for (int i = 1; i < dbs->hostCount; i++) {
    NPdbHost* host = dbs->hosts[i];
    if (!host) {
      npPrintLine("err 5411 - null host id: %i ", i);
      continue;
    }
    NPdbFuncSet* set = host->funcSet;
    if (!set) {
      npPrintLine("err 5412 - null host function set id: %i ", i);
      continue;
    }
    // Probes before the host's lock is taken. On failure conn is kept, so later passes probe again
    // and the host can be marked connected once the server is back.
    if (host->conn && !serverAnswers(host)) {
      // Tested after each call that may block, because the stopping side may have given up
      // meanwhile; from then on the hosts must not be written.
      if (control->letGo.load()) return false;
      npPrintLine("err 5528 - ping failed host: %s", host->hostIP);
      npPrintLine("err 5605 - no answer within %u s",
                  npdbTimeout(host->pingTimeout, kNPdbPingTimeout));
      if (host->connected) npPrintf("\nConnection Lost, Reconnect failed\n");
      host->connected = 0;
      continue;
    }
    if (control->letGo.load()) return false;
    // Keeps other threads that take the guard off the connection during the ping; released at the
    // end of this host's turn.
    NPdbHostGuard hold(host);
    if (!host->conn) {
      // Reached only when there is no connection. A host whose connect failed has connected at 0
      // and is passed over, so it is not retried on each pass.
      if (host->connected && host->connect) host->connect(host);
      continue;
    }
    // The server's number for this session, used to notice a silent reconnect: 41 before the ping
    // and 57 after it means that the library opened a new session in between.
    unsigned int before = (unsigned int)set->threadID(host->conn);
    host->threadID = before;
    if (set->ping(host->conn) != 0) {
      if (control->letGo.load()) return false;
      npPrintLine("err 5528 - ping failed host: %s", host->hostIP);
      npdbClientError(host, host->conn);
      unsigned int after = (unsigned int)set->threadID(host->conn);
      host->threadID = after;
      if (after == before) {
        npPrintf("\nConnection Lost, Reconnect failed\n");
        host->connected = 0;
      } else {
        npPrintf("\nConnection Lost, Reconnect successful\n");
        host->connected = 1;
        host->dbInUse[0] = '\0';  // a new session has no database in use
      }
    } else {
      if (control->letGo.load()) return false;
      // The library reconnects inside a ping that then succeeds: a new server thread, or a host
      // that was marked lost, means the connection was lost and is back.
      unsigned int after = (unsigned int)set->threadID(host->conn);
      host->threadID = after;
      // The second test catches a host marked lost by a failed probe whose old session turns out
      // to be alive: the number is still 41, yet connected is 0 and must be set again.
      if (after != before || !host->connected) {
        npPrintf("\nConnection Lost, Reconnect successful\n");
        host->connected = 1;
        host->dbInUse[0] = '\0';
      }
    }
  }
  return true;
}

// Tells the thread to stop and waits for it within the deadline; true when it ended.
bool endPingThread(PingControl* control, int waitMs) {
  {
    // Setting the flag under the mutex keeps it from falling between the thread's test of stop and
    // its going to sleep, where the notify would be lost and the thread would sleep a whole
    // period.
    std::lock_guard<std::mutex> hold(control->mutex);
    control->stop = true;
  }
  control->wake.notify_all();
  // A result of 1 means that the deadline passed with the thread still running. The control must
  // then stay allocated, since the thread goes on reading letGo and stop from it.
  int joined = nposJoinThreadWithin(control->thread, waitMs);
  if (joined == 1) {
    control->letGo = true;  // it waits on a server that does not answer: the end goes on
    gLeftToPing.push_back(control);
    return false;
  }
  return true;
}

}  // namespace

NPdbFuncSet* npdbGetFuncSet(NPdbHost* host) { return host ? host->funcSet : nullptr; }

// Binds in two steps: the required symbols are first looked up into found, and only if none is
// missing are they copied into the set. A failure therefore leaves the set as it was, for the
// caller to free, and returns 5410 or 5413.
int npMysqlHook(NPdbFuncSet* set, void* library) {
  if (!set || !library) {
    npPrintf("err 5410 - npMysqlHook called with NULL pointer \n");
    return 5410;
  }
  struct Entry {
    const char* name;
    void** slot;
  };
  void* found[19] = {};
  const Entry entries[] = {
      {"mysql_init", &found[0]},           {"mysql_real_connect", &found[1]},
      {"mysql_options", &found[2]},        {"mysql_ping", &found[3]},
      {"mysql_close", &found[4]},          {"mysql_query", &found[5]},
      {"mysql_store_result", &found[6]},   {"mysql_free_result", &found[7]},
      {"mysql_fetch_row", &found[8]},      {"mysql_fetch_lengths", &found[9]},
      {"mysql_num_fields", &found[10]},    {"mysql_num_rows", &found[11]},
      {"mysql_error", &found[12]},         {"mysql_errno", &found[13]},
      {"mysql_thread_id", &found[14]},     {"mysql_escape_string", &found[15]},
      {"mysql_real_escape_string", &found[16]}, {"mysql_use_result", &found[17]}};
  int missing = 0;
  // Goes on after a miss, so that one run logs each name the library lacks.
  for (const Entry& e : entries) {
    *e.slot = nposGetLibSymbol(library, e.name);
    if (!*e.slot) {
      npPrintf("err 5413 - client library lacks %s\n", e.name);
      missing++;
    }
  }
  if (missing) return 5413;  // nothing is bound from a library that lacks an entry point

  // The indexes below must agree with the table above. The casts hide a mix-up from the compiler:
  // found[5] has to stay mysql_query for set->query.
  set->hLib = library;
  set->init = (NPdbInitFn)found[0];
  set->realConnect = (NPdbRealConnectFn)found[1];
  set->options = (NPdbOptionsFn)found[2];
  set->ping = (NPdbPingFn)found[3];
  set->close = (NPdbCloseFn)found[4];
  set->query = (NPdbQueryFn)found[5];
  set->storeResult = (NPdbStoreResultFn)found[6];
  set->freeResult = (NPdbFreeResultFn)found[7];
  set->fetchRow = (NPdbFetchRowFn)found[8];
  set->fetchLengths = (NPdbFetchLengthsFn)found[9];
  set->numFields = (NPdbNumFieldsFn)found[10];
  set->numRows = (NPdbNumRowsFn)found[11];
  set->error = (NPdbErrorFn)found[12];
  set->errNo = (NPdbErrNoFn)found[13];
  set->threadID = (NPdbThreadIDFn)found[14];
  set->escapeString = (NPdbEscapeStringFn)found[15];
  set->realEscapeString = (NPdbRealEscapeStringFn)found[16];
  set->useResult = (NPdbUseResultFn)found[17];
  // Looked up outside the table because it is optional: null is accepted here, and npdbClose tests
  // for it.
  set->libraryEnd = (NPdbLibraryEndFn)nposGetLibSymbol(library, "mysql_server_end");

  // From here on the slots get the program's own functions, not symbols of the library.
  set->use = npdbUse;
  set->initConnOptions = npMysqlInitConnOptions;
  set->getFieldsDesc = npdbGetFieldsDesc;
  set->getNodeTblDesc = npdbGetNodeTblDesc;
  set->statementInsert = npMysqlStatementInsert;
  set->statementCreateDatabase = npMysqlStatementCreateDatabase;
  set->statementCreateTable = npMysqlStatementCreateTable;
  set->createNodeTbl = npdbCreateNodeTblStatement;
  set->statementUse = npMysqlStatementUse;
  set->statementShow = npMysqlStatementShow;
  set->statementDrop = npMysqlStatementDrop;
  set->statementSelect = npMysqlStatementSelect;
  set->statementTruncate = npMysqlStatementTruncate;
  set->statementUpdate = npMysqlStatementUpdate;
  set->newShow = npMysqlNewShow;
  set->newDatabases = npMysqlNewDatabases;
  set->getFuncSet = npdbGetFuncSet;
  set->showDatabases = npdbShowDatabases;
  set->getTblDesc = npdbGetFieldsDesc;
  return 0;
}

// Loads, allocates, binds, and only then registers the set and gives it to the hosts; each failure
// undoes the steps before it. Without a set npdbConnect returns 5466, so a missing library shows
// up as hosts that do not connect.
void npdbLoadMysqlLib(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  npPrintf("\nMySQL Client ver: %d\n", 50527);

  NPosFuncSet* os = data->io.osFuncSet;
  NPosLoadLibraryFn load = (os && os->loadLibrary) ? os->loadLibrary : nposLoadLibrary;
  static const char* const kNames[] = {"libmariadb.so.3", "libmysqlclient.so.21",
                                       "libmysqlclient.so"};
  void* library = nullptr;
  // A configured name is the only one tried; the built-in list is not a fallback for it.
  if (dbs->libraryName[0]) {
    library = load(dbs->libraryName);
  } else {
    for (int i = 0; i < 3 && !library; i++) {
      if (i > 0) npPrintf("Failed loading %s, trying %s\n", kNames[i - 1], kNames[i]);
      library = load(kNames[i]);
    }
  }
  if (!library) {
    npPrintf("\nAll dynamic linking failed\n");
    return;
  }

  NPdbFuncSet* set = npdbNewFuncSet(dbs);
  if (!set) {
    nposFreeLibrary(library);
    return;
  }
  // Must equal the dbType of the hosts, since npdbAttachFuncSets pairs them by this text.
  copyText(set->name, "mysql");
  if (npMysqlHook(set, library) != 0) {
    free(set);
    nposFreeLibrary(library);
    return;
  }
  dbs->funcSets[dbs->funcSetCount++] = set;
  npdbAttachFuncSets(dbs);
}

// Gives each host the set whose name equals its dbType. With two sets of one name the later wins,
// and a host that matches none keeps what it had. It has to run after both the hosts and the set
// are registered.
void npdbAttachFuncSets(NPdbs* dbs) {
  for (int i = 0; i < dbs->hostCount; i++) {
    NPdbHost* host = dbs->hosts[i];
    if (!host) continue;
    host->connect = npdbConnect;
    for (int k = 0; k < dbs->funcSetCount; k++)
      if (dbs->funcSets[k] && strcmp(dbs->funcSets[k]->name, host->dbType) == 0)
        host->funcSet = dbs->funcSets[k];
  }
}

// Has to run between init and realConnect, since the character set and time-out take effect when
// the connection is made. A nonzero result makes npdbConnect give up the handle.
int npMysqlInitConnOptions(NPdbFuncSet* set, void* handle) {
  if (!set || !handle || !set->options) {
    npPrintf("err 5590 - npMysqlInitConnOptions called with null element\n");
    return 5590;
  }
  char reconnect = 1;
  // Automatic reconnect is what lets a ping in pingHosts bring back a lost session under a new
  // thread id.
  if (set->options(handle, MYSQL_OPT_RECONNECT, &reconnect) != 0) {
    npPrintf("%s err: %u - %s\n", set->name, set->errNo(handle), set->error(handle));
    return 5591;
  }
  // An unreachable address must not hold start-up for minutes. Titles are bytes that the tag
  // font draws as Latin-1: a latin1 connection and latin1 tables keep every byte as it is.
  unsigned int timeout = kNPdbConnectTimeout;
  // A first value only: npdbConnect calls npdbSetTimeouts next, which replaces it with the host's
  // own setting if there is one.
  set->options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  set->options(handle, MYSQL_SET_CHARSET_NAME, "latin1");
  return 0;
}

// Zero or less counts as not set: with a fallback of 10, a value of 0 gives 10 and a value of 3
// gives 3.
unsigned int npdbTimeout(int value, int fallback) {
  return (unsigned int)(value > 0 ? value : fallback);
}

// Needs a host with a function set and a handle that is not connected yet.
void npdbSetTimeouts(NPdbHost* host, void* handle) {
  NPdbFuncSet* set = host->funcSet;
  // A server that stops answering fails the statement after these, instead of holding the
  // thread in a wait without end; the library applies them to its reconnects too.
  unsigned int connect = npdbTimeout(host->connectTimeout, kNPdbConnectTimeout);
  unsigned int read = npdbTimeout(host->readTimeout, kNPdbReadTimeout);
  unsigned int write = npdbTimeout(host->writeTimeout, kNPdbWriteTimeout);
  set->options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
  set->options(handle, MYSQL_OPT_READ_TIMEOUT, &read);
  set->options(handle, MYSQL_OPT_WRITE_TIMEOUT, &write);
}

bool npdbSplitHostPort(const NPdbHost* host, char* name, int size, unsigned int* port) {
  const char* text = host->hostIP;
  *port = host->port > 0 ? (unsigned int)host->port : (unsigned int)kNPdbPort;
  const char* end = text + strlen(text);
  const char* colon = strrchr(text, ':');
  const char* nameStart = text;
  const char* nameEnd = end;
  if (text[0] == '[') {  // [v6 address] or [v6 address]:port
    const char* close = strchr(text, ']');
    if (close) {
      nameStart = text + 1;
      nameEnd = close;
      colon = (close[1] == ':') ? close + 1 : nullptr;
    }
  } else if (colon && strchr(text, ':') != colon) {
    colon = nullptr;  // a bare v6 address has several colons and no port
  }
  // Asks for text on both sides of the colon, so ":3307" and "db:" are taken as names without a
  // port.
  if (colon && colon > text && colon + 1 < end) {
    bool digits = true;
    long value = 0;
    for (const char* p = colon + 1; p < end; p++) {
      // The range test comes before the next multiplication, so a long run of digits cannot
      // overflow: in "999999" the value is 99999 at the sixth digit and the loop stops there.
      if (*p < '0' || *p > '9' || value > 65535) {
        digits = false;
        break;
      }
      value = value * 10 + (*p - '0');
    }
    if (digits && value > 0 && value <= 65535) {
      *port = (unsigned int)value;
      // Cuts ":port" off the plain form. In the bracketed form nameEnd is already at the "]" and
      // must stay there.
      if (nameEnd == end) nameEnd = colon;
    }
  }
  int length = (int)(nameEnd - nameStart);
  if (length >= size) return false;
  memcpy(name, nameStart, (size_t)length);
  name[length] = '\0';
  return true;
}

// Opens the host's connection and returns 0 or an error code. It stores the new connection over
// host->conn without closing an old one, so it is meant for a host that has none, as in pingHosts.
int npdbConnect(NPdbHost* host) {
  if (!host) {
    npPrintf("err 5465 - npdbConnect host is NULL \n");
    return 5465;
  }
  NPdbFuncSet* set = host->funcSet;
  if (!set) {
    npPrintf("err 5466 - npdbConnect host->funcSet is NULL \n");
    return 5466;
  }
  NPdbHostGuard hold(host);
  void* handle = set->init(nullptr);
  if (!handle) {
    npPrintf("err 5467 - host func->init failed, likely out of memory \n");
    return 5467;
  }
  int code = set->initConnOptions ? set->initConnOptions(set, handle) : 0;
  if (code != 0) {
    set->close(handle);
    return code;
  }
  // Comes after initConnOptions, so that the host's own connect time-out wins over the general
  // one.
  npdbSetTimeouts(host, handle);
  char address[kNPdbHostIPMax];
  unsigned int port = 0;
  if (!npdbSplitHostPort(host, address, (int)sizeof address, &port)) address[0] = '\0';
  // no default database, and one statement per query: a stray ";" in a text never starts another
  void* conn = set->realConnect(handle, address, host->user, host->password, "", port, nullptr, 0);
  if (!conn) {
    npPrintf("%s err: %u - %s\n", host->dbType, set->errNo(handle), set->error(handle));
    set->close(handle);  // a failed connect still holds the handle's memory
    host->connected = 0;
    return 5468;
  }
  // On success the library returns the handle it was given, so the host now owns it and it must
  // not be closed here.
  host->conn = conn;
  host->threadID = (unsigned int)set->threadID(conn);
  host->connected = 1;
  return 0;
}

// Connects the hosts one after another; a failure is logged and the next host is tried, so one
// dead server does not keep the others out.
void npdbConnectHosts(NPdbs* dbs, NPdata* data) {
  (void)data;
  if (!dbs) {
    npPrintf("err 5577 - npdbConnectHosts has null dbs \n");
    return;
  }
  for (int i = 1; i < dbs->hostCount; i++) {
    NPdbHost* host = dbs->hosts[i];
    if (!host) {
      npPrintf("err 5578 - null host in db->hosts item: %d \n", i);
      continue;
    }
    // Done before the outcome is known, so after the loop activeDB refers to the last host in the
    // list even if that one failed; npdbGetConnectedHost then falls back to a host that has a
    // connection.
    if (dbs->activeDB) dbs->activeDB->host = host;
    int code = npdbConnect(host);
    if (code == 0) {
      host->connected = 1;
      npPrintf("connected %s host: %s\n", host->dbType, host->hostIP);
    } else {
      npPrintf("err %d - failed to connect DB server\n", code);
      host->connected = 0;
    }
  }
}

void npdbStart(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  dbs->memCount = 0;
  // Must come before the connecting, which needs the function set that this gives each host.
  npdbLoadMysqlLib(data);
  dbs->connectHosts = npdbConnectHosts;
  npdbConnectHosts(dbs, data);

  bool any = false;
  for (int i = 0; i < dbs->hostCount; i++)
    if (dbs->hosts[i] && dbs->hosts[i]->connected) any = true;
  // No thread is started when no host connected, or when one already runs; the database list is
  // not refreshed then either.
  if (any && dbs->pingThread == 0) {
    npPostMsg("DB host pinging thread started", kNPmsgDB, data);
    PingControl* control = new PingControl;
    control->dbs = dbs;
    dbs->running = 1;
    // Registered before the thread exists. If the thread fails to start, pingControl stays null
    // and npdbStopPinging returns at once.
    npAddThreadStop(stopPingingCB);
    long id = nposBeginThread(npdbPingThread, control);
    if (id < 0) {
      dbs->running = 0;
      delete control;
      npPrintf("err 5415 - DB host pinging thread could not start\n");
    } else {
      control->thread = id;
      dbs->pingThread = id;
      dbs->pingControl = control;
      std::lock_guard<std::mutex> hold(gPingListMutex);
      gPingList.push_back(control);
    }
    npdbRefreshDatabaseList(dbs);
  }
  npPrintf("\n");
}

// Waits one period, makes one pass over the hosts and repeats until told to stop. The wait comes
// first, so the first ping is a full period after the start.
void npdbPingThread(void* argument) {
  PingControl* control = (PingControl*)argument;
  for (;;) {
    NPdbs* dbs;
    {
      std::unique_lock<std::mutex> wait(control->mutex);
      dbs = control->dbs;
      // Read again in each round, so a changed period counts from the next wait.
      int period = dbs->pingPeriod > 0 ? dbs->pingPeriod : kNPdbPingPeriod;
      // Returns the value of stop: true ends the thread, false means that the period ran out. A
      // wake-up without a stop goes back to waiting for the time that is left.
      if (control->wake.wait_for(wait, std::chrono::milliseconds(period),
                                 [&] { return control->stop; }))
        return;
    }
    if (!pingHosts(dbs, control)) return;
    std::lock_guard<std::mutex> hold(control->mutex);
    // Tested before the loop returns to its top, which reads dbs: once a stop has been asked for,
    // that record may be on its way out.
    if (control->stop) return;
  }
}

// Can be called more than once: the first call clears pingControl, and later ones return early.
// Both npdbClose and the registered stop callback come here.
void npdbStopPinging(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  dbs->running = 0;
  PingControl* control = (PingControl*)dbs->pingControl;
  if (!control) return;
  {
    // Taken off the list before the join, so that npdbStopAllPinging cannot end and delete the
    // same control.
    std::lock_guard<std::mutex> hold(gPingListMutex);
    for (size_t i = 0; i < gPingList.size(); i++)
      if (gPingList[i] == control) gPingList.erase(gPingList.begin() + (long)i);
  }
  int waitMs = dbs->pingJoinWait > 0 ? dbs->pingJoinWait : kNPdbPingJoinWait;
  if (endPingThread(control, waitMs)) {
    delete control;
    npPrintf("DB host pinging thread stopped\n");
  } else {
    // the hosts, their connections and the library stay for the thread that still uses them
    npPrintf("err 5606 - DB host pinging thread did not end within %d ms, left running\n",
             waitMs);
    // Tells npdbClose to keep the hosts and function sets that the thread may still be using.
    dbs->pingAbandoned = 1;
  }
  dbs->pingControl = nullptr;
  dbs->pingThread = 0;
}

void npdbStopAllPinging(void) {
  std::vector<PingControl*> all;
  {
    std::lock_guard<std::mutex> hold(gPingListMutex);
    // The swap empties the shared list in one step, so the joins below, which can each take the
    // whole deadline, run without holding its mutex.
    all.swap(gPingList);
  }
  for (PingControl* control : all) {
    NPdbs* dbs = control->dbs;
    dbs->running = 0;
    if (endPingThread(control, kNPdbPingJoinWait)) {
      dbs->pingControl = nullptr;
      dbs->pingThread = 0;
      delete control;
    } else {
      dbs->pingAbandoned = 1;
    }
  }
}

// Takes the state down in order of need: first the thread that uses the hosts, then connections,
// items and menus' data, with the client library unloaded only after the connections it has to
// close.
void npdbClose(NPdata* data) {
  if (!data) return;
  NPdbs* dbs = &data->io.dbs;
  npdbStopPinging(data);

  for (int i = 0; i < dbs->hostCount; i++) {
    NPdbHost* host = dbs->hosts[i];
    if (!host) continue;
    if (dbs->pingAbandoned) {
      gLeftToPing.push_back(host);  // the thread that was let go may still use it
      dbs->hosts[i] = nullptr;
      continue;
    }
    if (host->funcSet && host->conn) host->funcSet->close(host->conn);
    host->conn = nullptr;
    npdbFreeHost(host);
    dbs->hosts[i] = nullptr;
  }
  dbs->hostCount = 0;

  for (int i = 0; i < dbs->dbCount && i < kNPdbMax; i++) {
    // The placeholder can also stand in the list; clearing that entry leaves it to be freed once,
    // below.
    if (dbs->dbList[i] == dbs->placeholder) dbs->dbList[i] = nullptr;
    npdbFreeItem(dbs->dbList[i]);
    dbs->dbList[i] = nullptr;
  }
  dbs->dbCount = 0;
  if (dbs->placeholder) {
    npdbFreeItem(dbs->placeholder);
    dbs->placeholder = nullptr;
  }
  // Freed by its own pointer, because npdbFreeItem does not free an item's host.
  npdbFreeHost(dbs->placeholderHost);
  dbs->placeholderHost = nullptr;
  dbs->activeDB = nullptr;

  for (int i = 0; i < dbs->funcSetCount; i++) {
    NPdbFuncSet* set = dbs->funcSets[i];
    if (!set) continue;
    if (dbs->pingAbandoned) {
      gLeftToPing.push_back(set);  // its library stays loaded under the thread
      dbs->funcSets[i] = nullptr;
      continue;
    }
    // Has to precede the unloading, since this function's code lies in the library itself.
    if (set->libraryEnd) set->libraryEnd();
    nposFreeLibrary(set->hLib);
    free(set);
    dbs->funcSets[i] = nullptr;
  }
  dbs->funcSetCount = 0;

  for (int i = 0; i < kNPdbMemListMax; i++) {
    free(dbs->memList[i]);
    dbs->memList[i] = nullptr;
  }
  dbs->memCount = 0;

  npdbFreeMenu(&data->io.gl.overlay.console.menu);
  data->io.gl.overlay.console.menuList = nullptr;
}

// ---- Lookups and checks ----

NPdbHost* npdbGetConnectedHost(NPdbs* dbs) {
  // Prefers the host of the database in use and otherwise takes the first one with a connection.
  // It looks at conn, not at connected, so a host marked lost by a ping can still be returned;
  // null means that no host has a connection.
  if (dbs->activeDB && dbs->activeDB->host && dbs->activeDB->host->conn)
    return dbs->activeDB->host;
  for (int i = 1; i < dbs->hostCount; i++)
    if (dbs->hosts[i] && dbs->hosts[i]->conn) return dbs->hosts[i];
  return nullptr;
}

// Returns 0 if the pointers a statement needs are there, else the code of the first one missing.
// It does not ask the server, so a statement can still fail after a 0.
int npdbCheckHost(NPdbHost* host) {
  if (!host) {
    npPrintf("err 5502 - null host \n");
    return 5502;
  }
  if (!host->funcSet) {
    npPrintf("err 5503 - null host function set \n");
    return 5503;
  }
  if (!host->conn) {
    npPrintf("err 5504 - null host connection \n");
    return 5504;
  }
  return 0;
}

// The same kind of check starting from a database item. The order matters, as each message reads
// from the pointer tested just before it.
int npdbCheckDbItem(NPdbItem* item) {
  if (!item) {
    npPrintf("err 5581 - null dbItem \n");
    return 5581;
  }
  if (!item->host) {
    npPrintf("err 5582 - database: %s has null host \n", item->name);
    return 5582;
  }
  if (!item->host->conn) {
    npPrintf("err 5583 - not connected to host: %s\n", item->host->hostIP);
    return 5583;
  }
  if (!item->host->funcSet) {
    npPrintf("err 5584 - missing funcSet host: %s\n", item->host->hostIP);
    return 5584;
  }
  return 0;
}

// Records the library's last error in host->lastError, cut to fit, and prints it. Call it before
// any other call on conn, since the library keeps only the error of the latest one.
void npdbClientError(NPdbHost* host, void* conn) {
  if (!host || !host->funcSet || !conn) return;
  snprintf(host->lastError, sizeof host->lastError, "%s err: %u - %s", host->dbType,
           host->funcSet->errNo(conn), host->funcSet->error(conn));
  npPrintf("%s err: %u - %s\n", host->dbType, host->funcSet->errNo(conn),
           host->funcSet->error(conn));
}

// Compares whole names without regard to case: "MySQL" is protected, "mysql2" is not. A null name
// gives false, so callers have to check for null themselves.
bool npdbIsProtected(const char* name) {
  static const char* const kProtected[] = {"information_schema", "mysql", "performance_schema",
                                           "sys"};
  if (!name) return false;
  for (const char* p : kProtected)
    if (strcasecmp(name, p) == 0) return true;
  return false;
}
