// Scenes in the database: how fast a scene is saved to a new database and loaded back, beside
// the server's own floor for the same rows (LOAD DATA INFILE of the exported node table, and a
// plain streamed SELECT of it).
//
//   bench_db_scene [--tags] [N ...]   scenes of N nodes (default 100000); with --tags every node
//                              has a record id, so a save also writes a tag row per node and a
//                              load reads them back. Needs QARO_TEST_DB_HOST etc.
//                              (scripts/with-mariadb starts a private server and sets them)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/tag.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_load.h"
#include "db/db_save.h"
#include "db/db_sql.h"
#include "platform/os.h"
#include "bench/bench_util.h"

namespace {

FILE* gQuiet = nullptr;
void quiet() { npSetOutput(gQuiet); }
void loud() { npSetOutput(nullptr); }

// The same scene shape as the node file benchmark: pin roots of 6 children of 6 children.
void build(NPdata* data, long long count, bool tags) {
  long long made = 0;
  auto record = [&](NPnode* node) {
    if (tags) node->record_id = (int)made;  // no record tag: titled "record: N", one tag row
  };
  while (made < count) {
    NPnode* root = npNodeNew(kNodePin, nullptr, data);
    if (!root) break;
    made++;
    record(root);
    for (int c = 0; c < 6 && made < count; c++) {
      NPnode* child = npNodeNew(kNodePin, root, data);
      made++;
      record(child);
      child->translate = NPfloatXYZ{(float)c * 15.0f, 30.0f, 0.25f};
      for (int g = 0; g < 6 && made < count; g++) {
        NPnode* leaf = npNodeNew(kNodePin, child, data);
        made++;
        record(leaf);
        leaf->scale = NPfloatXYZ{0.5f, 0.5f, 1.5f};
        leaf->color = NPubyteRGBA{(unsigned char)(made % 256), 128, 64, 255};
      }
    }
  }
  if (tags) npSyncTags(data);
}

int run(NPdbHost* host, const std::string& sql) {
  int code = npdbHostQuery(host, sql.c_str());
  void* result = host->funcSet->storeResult(host->conn);
  if (result) host->funcSet->freeResult(result);
  return code;
}

std::string quoted(const std::string& name) {
  char out[256];
  npdbQuoteName(out, (int)sizeof out, name.c_str());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* address = getenv("QARO_TEST_DB_HOST");
  if (!address || !*address) {
    printf("bench_db_scene: skipped, no server (run it under scripts/with-mariadb)\n");
    return 0;
  }
  std::vector<long long> counts;
  bool tags = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--tags") == 0)
      tags = true;
    else
      counts.push_back(atoll(argv[i]));
  }
  if (counts.empty()) counts.push_back(100000);

  gQuiet = getenv("BENCH_VERBOSE") ? nullptr : fopen("/dev/null", "w");
  quiet();
  char name[] = "bench_db_scene";
  char* args[] = {name, nullptr};
  NPdata* data = npInitData(1, args);
  NPdbHost* host = data->io.dbs.hosts[1];
  snprintf(host->hostIP, sizeof host->hostIP, "%s", address);
  host->port = getenv("QARO_TEST_DB_PORT") ? atoi(getenv("QARO_TEST_DB_PORT")) : 3306;
  snprintf(host->user, sizeof host->user, "%s",
           getenv("QARO_TEST_DB_USER") ? getenv("QARO_TEST_DB_USER") : "root");
  snprintf(host->password, sizeof host->password, "%s",
           getenv("QARO_TEST_DB_PASSWORD") ? getenv("QARO_TEST_DB_PASSWORD") : "");
  npdbStart(data);
  if (!host->conn) {
    loud();
    printf("bench_db_scene: cannot connect to %s:%d\n", address, host->port);
    return 1;
  }

  for (long long count : counts) {
    std::string db = "qaro_bench_" + std::to_string(getpid()) + "_" + std::to_string(count);
    std::string floor = db + "_floor";
    NPmap* map = &data->map;
    int before = map->nodeTotal;
    build(data, count, tags);
    long long nodes = map->nodeTotal - before;  // the scene: these and the fixed roots

    double t0 = now();
    NPdbItem* item = npdbSaveAs(db.c_str(), host, data);
    double save = now() - t0;
    if (!item) {
      loud();
      printf("bench_db_scene: save of %lld nodes failed\n", nodes);
      return 1;
    }
    long long rows = map->nodeTotal;  // every node but the HUD's is one row

    // the export is the CSV the floor reads
    npdbGetTbls(host, item);
    NPdbTable* table = npdbFindNodeTbl(item, data);
    t0 = now();
    int exported = table ? npdbSaveTableCSV(table, db.c_str(), data) : 1;
    double exportSeconds = now() - t0;
    char folder[kNPosPathMax];
    int length = 0;
    nposGetCWD(folder, &length);
    std::string csv = std::string(folder) + db + ".csv";

    char* definition = npdbGetFieldsDesc(kNPtableNode, data);
    run(host, "CREATE DATABASE " + quoted(floor));
    run(host, "CREATE TABLE " + quoted(floor) + ".node_tbl(" + definition + ")");
    free(definition);
    t0 = now();
    int loaded = exported ? 1
                          : run(host, "LOAD DATA INFILE '" + csv + "' INTO TABLE " +
                                          quoted(floor) +
                                          ".node_tbl FIELDS TERMINATED BY ',' IGNORE 1 LINES");
    double floorSave = now() - t0;

    // the read floor: every row streamed from the server and dropped
    t0 = now();
    long long read = 0;
    {
      NPdbHostGuard hold(host);
      npdbHostQuery(host, ("SELECT * FROM " + quoted(db) + ".node_tbl").c_str());
      void* result = host->funcSet->useResult(host->conn);
      while (result && host->funcSet->fetchRow(result)) read++;
      if (result) host->funcSet->freeResult(result);
    }
    double floorRead = now() - t0;

    int rootsBefore = map->nodeTotal;
    t0 = now();
    npdbLoadDatabase(item, data);
    double load = now() - t0;
    long long made = map->nodeTotal - rootsBefore;

    loud();
    printf("%9lld nodes%s  save %7.3f s  LOAD DATA INFILE %7.3f s%s  (%.2fx)\n", nodes,
           tags ? " with a tag row each" : "", save, floorSave, loaded ? " (failed)" : "",
           floorSave > 0 ? save / floorSave : 0.0);
    printf("%9lld rows   load %7.3f s  streamed SELECT  %7.3f s  (%.2fx)  %lld nodes made\n", rows,
           load, floorRead, floorRead > 0 ? load / floorRead : 0.0, made);
    printf("%9s        export %5.3f s   load/LOAD DATA %.2fx   peak %.0f MiB\n", "", exportSeconds,
           floorSave > 0 ? load / floorSave : 0.0, peakMiB());
    fflush(stdout);
    quiet();
    (void)read;
    unlink(csv.c_str());
    run(host, "DROP DATABASE " + quoted(db));
    run(host, "DROP DATABASE " + quoted(floor));
    while (map->nodeRootCount > 4) npNodeDelete(map->roots[map->nodeRootCount - 1], data);
  }
  npdbClose(data);
  loud();
  return 0;
}
