// Opening files by type and the file load thread.
//
// A load thread reads its file in blocks into a terminated block buffer, joins the row that
// crosses each block seam in a terminated carry buffer, and hands whole rows to the node or tag
// reader. Node-table loads run one at a time (they share the load sort table). Nodes are made
// under the scene lock, so drawing never sees a half-linked child list: all rows parsed so far
// at once, whenever the lock is free, and the last of them together with the end-of-load sync.
#include "files/file_load.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <vector>

#include "core/constants.h"
#include "core/lock.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "core/select.h"
#include "core/tag.h"
#include "files/file.h"
#include "files/file_ext.h"
#include "files/globals.h"
#include "files/node_csv.h"
#include "files/tag_csv.h"
#include "platform/os.h"

namespace {

NPnodeLoadDoneFn gNodesLoadedHook = nullptr;
NPimageOpenFn gImageOpenHook = nullptr;

// Load threads started and not yet ended; waited on by npFileLoadWait.
std::mutex gLiveMutex;
std::condition_variable gLiveChanged;
int gLive = 0;

// Set at the end of the run: loads stop at their next block.
std::atomic<bool> gCancel{false};

// The load sort table is shared, so one node table loads at a time.
std::mutex gNodeLoadMutex;

// The node/tag ready hand-over: whichever load ends second syncs the tags, exactly once.
// Taken inside the scene lock. gPending counts the loads that may still bring nodes or tags
// (started and not yet ended, unless known to be another kind of table): the sync waits for
// them, so a scene open's pair syncs once, after both, whatever order they end in.
std::mutex gReadyMutex;
int gPending = 0;

// Under the scene lock and gReadyMutex.
void settle(NPfileLoad* load) {
  if (load && load->pending) {
    load->pending = 0;
    gPending--;
  }
}

bool bothReady(NPdata* data) {
  return gPending == 0 && data->map.nodesReady && data->map.tagsReady;
}

// A load that turned out to bring neither nodes nor tags (another table, a failure) stops
// holding the sync.
void settleAndSync(NPfileLoad* load, NPdata* data) {
  NPsceneGuard hold;
  std::lock_guard<std::mutex> ready(gReadyMutex);
  settle(load);
  if (bothReady(data)) npSyncTagsWhenReady(load, data);
}

std::once_flag gStopRegistered;
std::once_flag gHeapPadded;

// A node table load makes millions of small blocks on a thread of its own; letting each
// thread's heap grow in large steps saves a system call per few pages (a third of a large
// load's time). Untouched padding costs no memory.
void padHeap() {
  std::call_once(gHeapPadded, [] { mallopt(M_TOP_PAD, 64 * 1024 * 1024); });
}

void stopLoads(NPdata* data) {
  (void)data;
  gCancel.store(true);
  npFileLoadWait();
}

// Counts a load thread in before it starts, so a caller that starts two loads in a row (a
// scene open) never sees the count drop to 0 between them.
void loadStarting() {
  std::call_once(gStopRegistered, [] { npAddThreadStop(stopLoads); });
  {
    std::lock_guard<std::mutex> ready(gReadyMutex);
    gPending++;
  }
  std::lock_guard<std::mutex> hold(gLiveMutex);
  gLive++;
}

// Counts a load thread out. When no load is left, nothing can still be loading: the flag that
// a scene open or the "-f" flag set beforehand is cleared even when its load failed.
void loadEnded(NPdata* data) {
  std::lock_guard<std::mutex> hold(gLiveMutex);
  gLive--;
  if (gLive <= 0) {
    gLive = 0;
    data->io.file.loading = 0;
  }
  gLiveChanged.notify_all();
}

// A load that started no thread clears the flag when no other load runs.
void clearLoadingWhenIdle(NPdata* data) {
  std::lock_guard<std::mutex> hold(gLiveMutex);
  if (gLive == 0) data->io.file.loading = 0;
}

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || isLineEnd(c); }

// Splits the blocks of a file into rows. The header line is passed over (it may span blocks
// when the block size is small), whole rows of a block are read in place, and the part row at
// a block's end waits in the carry until its line end arrives.
//
// With parses of its own (node tables), the rows of each block are parsed in the background and
// the parsed blocks queue up; their nodes are made, in file order, whenever the scene lock is
// free, all that is parsed at once. So a load does not wait for a frame per block: while a frame
// draws, the rows go on being parsed, and the next time the lock is free they are all linked in
// together. Only when the queue holds a lot does the loader wait for the lock.
struct RowReader {
  NPfileLoad* load;
  NPdata* data;
  char* carry;           // carryMax + 1 bytes, terminated before it is read
  int carryLength = 0;
  int carryMax;
  bool dropping = false;  // the carried row did not fit: pass it over up to its line end
  int state = 0;          // 0 blanks before the header, 1 in the header, 2 rows
  long long rows = 0;
  bool parsing = false;   // rows are parsed ahead of making their nodes
  NPnodeRowParse* reading = nullptr;   // parsing a block whose text is still needed
  long long readingLength = 0;
  std::deque<NPnodeRowParse*> parsed;  // parsed, nodes not made yet, in file order
  long long parsedBytes = 0;           // their text's length
  std::vector<NPnodeRowParse*> spare;
  NPtagRowScan* tagScan = nullptr;  // tag tables: a quoted title may hold line ends, so rows
                                    // end where the tag reader ends them, not at every line end

  RowReader(NPfileLoad* load, NPdata* data, char* carry, int carryMax)
      : load(load), data(data), carry(carry), carryMax(carryMax) {}

  // Parsed rows held before the loader waits for the lock to make them (about 0.7 bytes each
  // per byte of text).
  static constexpr long long kParsedMax = 768LL * 1024 * 1024;

  void readRows(const char* text, int length) {
    if (length > 0) rows += npLoadMapBlock(load, text, length, data);
  }

  NPnodeRowParse* freeParse() {
    if (!spare.empty()) {
      NPnodeRowParse* p = spare.back();
      spare.pop_back();
      return p;
    }
    return npNodeRowParseNew();
  }

  void queue(NPnodeRowParse* p, long long length) {
    parsed.push_back(p);
    parsedBytes += length;
  }

  // Makes the nodes of every parsed block, in order, under one hold of the lock: waiting for it,
  // or only when it is free at once.
  void makeParsed(bool wait) {
    if (parsed.empty()) return;
    if (wait)
      npSceneLock();
    else if (!npSceneTryLock())
      return;
    for (NPnodeRowParse* p : parsed) {
      int made = npNodeRowParseApply(p, kNPmapNode, data);
      load->rows = made;
      rows += made;
      spare.push_back(p);
    }
    npSceneUnlock();
    parsed.clear();
    parsedBytes = 0;
  }

  // A block's rows (or a seam row), parsed in the background; text is read until release().
  bool parseRows(const char* text, int length, bool keepText) {
    NPnodeRowParse* p = freeParse();
    if (!p) return false;
    npNodeRowParseStart(p, text, length);
    if (keepText) {
      npNodeRowParseWait(p);  // the text is about to change
      queue(p, length);
    } else {
      reading = p;
      readingLength = length;
    }
    return true;
  }

  // The block before is no longer read: its buffer may take the next read, and its rows join
  // the queue.
  void release() {
    if (!reading) return;
    npNodeRowParseWait(reading);
    queue(reading, readingLength);
    reading = nullptr;
    if (parsedBytes >= kParsedMax)
      makeParsed(true);
    else
      makeParsed(false);
  }

  void readCarry() {
    carry[carryLength] = '\0';
    if (parsing) {
      release();  // the block before the seam comes first
      if (!parseRows(carry, carryLength, true)) readRows(carry, carryLength);
    } else {
      readRows(carry, carryLength);
    }
    carryLength = 0;
  }

  void startCarry(const char* text, int length) {
    if (length < carryMax) {
      memcpy(carry, text, (size_t)length);
      carryLength = length;
    } else {
      npPrintf("err 4986 - row size %d + %d >= buffer\n", 0, length);
      carryLength = 0;
      dropping = true;
    }
  }

  // block[length] is the terminator.
  void block(const char* block, int length) {
    int pos = 0;
    if (state == 0) {
      while (pos < length && isBlank(block[pos])) pos++;
      if (pos == length) return;
      state = 1;
    }
    if (state == 1) {
      while (pos < length && !isLineEnd(block[pos])) pos++;
      if (pos == length) return;
      state = 2;  // pos is on the header's line end; the row reader skips it
    }

    // The whole rows of the block: from the end of the row that crosses the seam to the last
    // line end that ends a row (block[last] is a line end, so the readers stop there).
    int end = pos;
    int last = length - 1;
    if (tagScan) {
      int first = -1;
      last = npTagRowScanFeed(tagScan, block, pos, length, &first);
      if (carryLength > 0 || dropping) end = first >= 0 ? first : length;
      if (last < end) last = end - 1;
    } else {
      if (carryLength > 0 || dropping)
        while (end < length && !isLineEnd(block[end])) end++;
      while (last >= end && !isLineEnd(block[last])) last--;
    }

    if (carryLength > 0 || dropping) {
      // the row's own line end goes with it: a reader may take it as part of the row
      int add = end < length ? end + 1 - pos : end - pos;
      if (dropping) {
        if (end == length) return;
        dropping = false;
      } else if (carryLength + add < carryMax) {
        memcpy(carry + carryLength, block + pos, (size_t)add);
        carryLength += add;
        if (end == length) return;  // the row goes on in the next block
        readCarry();
      } else {
        npPrintf("err 4986 - row size %d + %d >= buffer\n", carryLength, add);
        carryLength = 0;
        if (end == length) {
          dropping = true;
          return;
        }
      }
      pos = end;
    }

    if (last < pos) {  // no line end left: all of it is the start of a row
      startCarry(block + pos, length - pos);
      return;
    }
    release();
    if (!parsing || !parseRows(block + pos, last - pos, false)) readRows(block + pos, last - pos);
    startCarry(block + last + 1, length - last - 1);
  }

  // The end of the file: a last row without a line end, then the nodes of everything parsed.
  // The caller holds the lock, so these are linked in with its sync in one step.
  void finish() {
    if (state == 2 && !dropping && carryLength > 0) readCarry();
    carryLength = 0;
    if (reading) {
      npNodeRowParseWait(reading);
      queue(reading, readingLength);
      reading = nullptr;
    }
    makeParsed(true);
  }

  void freeParses() {
    if (reading) npNodeRowParseFree(reading);
    reading = nullptr;
    for (NPnodeRowParse* p : parsed) npNodeRowParseFree(p);
    parsed.clear();
    for (NPnodeRowParse* p : spare) npNodeRowParseFree(p);
    spare.clear();
  }
};

// One block read on a thread of its own while the previous block is read into rows.
struct ReadAhead {
  FILE* file;
  char* buffer;
  int count;
  long thread;  // -1: no read under way

  static void run(void* arg) {
    ReadAhead* self = (ReadAhead*)arg;
    self->count = npFileRead(self->buffer, self->file);
  }
  void start() {
    thread = nposBeginThread(run, this);
    if (thread < 0) run(this);  // no thread to spare: read it now
  }
  int finish() {
    if (thread >= 0) nposJoinThread(thread);
    thread = -1;
    return count;
  }
};

struct Prefix {
  const char* text;
  int mapType;
  const char* label;
};

const Prefix kPrefixes[] = {
    {"id,record_id,table_id,title,description", kNPmapTag, "CSV Tag File Ver: 1\n"},
    {"np_tag_id,record_id,table_id,title,description", kNPmapTag, "CSV Tag File Ver: 1\n"},
    {"id,type,data,selected,parent", kNPmapNode, "CSV node table\n"},
    {"id,channel_id,track_id,attribute,track_table_id", kNPmapChannel,
     "CSV Channel Map File Ver: 1\n"},
    {"track_id,", kNPmapTrack, "CSV Tracks File Ver: 1\n"},
    {"np_globals_id,", kNPmapGlobals, "CSV Globals File Ver: 1\n"},
};

void postPath(const char* form, const char* path, int level, NPdata* data) {
  char text[kNPpathMax + 64];
  snprintf(text, sizeof text, form, path);
  npPostMsg(text, level, data);
}

}  // namespace

void npFileSetLoadHooks(NPnodeLoadDoneFn nodesLoaded, NPimageOpenFn openImage) {
  gNodesLoadedHook = nodesLoaded;
  gImageOpenHook = openImage;
}

void npFileLoadBatchBegin(void) {
  std::lock_guard<std::mutex> ready(gReadyMutex);
  gPending++;
}

void npFileLoadBatchEnd(NPdata* data) {
  NPfileLoad batch{0, 0, 1, 0};  // settles the batch's own count
  settleAndSync(&batch, data);
}

const char* npGetMapType(int* fileType, int* mapType, const char* text, int length,
                         NPdata* data) {
  if (!text || length < 40) {
    npPostMsg("err 3459 - unknown file type", kNPmsgErr, data);
    if (fileType) *fileType = 0;
    if (mapType) *mapType = 0;
    return text;
  }
  // a spreadsheet's UTF-8 byte-order mark before the header is no part of it
  int bom = memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const char* start = npSkipBlanks(text + bom, length - bom);
  if (!start) return text + length;
  int left = length - (int)(start - text);
  for (const Prefix& prefix : kPrefixes) {
    int n = (int)strlen(prefix.text);
    if (left < n || memcmp(start, prefix.text, (size_t)n) != 0) continue;
    npPrintf("%s", prefix.label);
    npPrintf("%.*s\n", std::min(39, left), start);
    if (fileType) *fileType = kNPfileCSV;
    if (mapType) *mapType = prefix.mapType;
    return start + npLineLength(start, left);
  }
  return start;
}

int npLoadMapBlock(NPfileLoad* load, const char* text, int length, NPdata* data) {
  int rows = 0;
  switch (load->mapType) {
    case kNPmapNode:
      rows = npLoadMapFile(text, length, kNPmapNode, data);
      break;
    case kNPmapTag:
      rows = load->doubledTitles ? npLoadDoubledTagRows(text, length, data)
                                 : npLoadTagRows(text, length, data);
      data->map.tagRowCount = rows;
      break;
    default:
      break;
  }
  load->rows = rows;
  return rows;
}

void npSyncTagsWhenReady(NPfileLoad* load, NPdata* data) {
  (void)load;
  npPrintf("Sort Tags... ");
  if (data->map.nodesReady) {
    npPrintf("Sync Tags...\n");
    npSyncTags(data);  // clears both ready flags
    npPostMsg("Sync Done!", kNPmsgStatus, data);
  } else {
    data->map.tagsReady = 1;
  }
}

void npLoadSync(NPfileLoad* load, NPdata* data) {
  NPsceneGuard hold;
  NPmap* map = &data->map;
  if (load->mapType == kNPmapNode) {
    if (map->nodeRootCount > 0) npSelectNode(map->roots[map->nodeRootCount - 1], data);
    npPrintf("Map Sort...\n");
    npMapSort(data);
    data->io.file.loading = 0;
    if (map->nodeRootCount > 4) npSelectNode(map->roots[4], data);
    std::lock_guard<std::mutex> ready(gReadyMutex);
    map->nodesReady = 1;
    settle(load);
    npPrintf("Sync Channel Map...\n");
    if (gNodesLoadedHook) gNodesLoadedHook(data);
    if (bothReady(data)) {
      npPrintf("Tags are READY before nodes...\n");
      npSyncTagsWhenReady(load, data);
    }
  } else if (load->mapType == kNPmapTag) {
    std::lock_guard<std::mutex> ready(gReadyMutex);
    settle(load);
    map->tagsReady = 1;
    if (bothReady(data)) npSyncTagsWhenReady(load, data);
  }
}

void npFileLoadThread(void* argument) {
  NPfileLoadArg* arg = (NPfileLoadArg*)argument;
  NPdata* data = arg->data;
  FILE* file = arg->file;
  const char* path = arg->path ? arg->path : "";
  double start = nposGetTime();

  int blockSize = npFileBlockSize();
  NPfileLoad* load = (NPfileLoad*)calloc(1, sizeof(NPfileLoad));
  NPfileLoad noRecord{0, 0, 1, 0};  // stands in for the pending count when load is missing
  if (load) load->pending = 1;
  char* block = load ? (char*)malloc((size_t)blockSize + 1) : nullptr;
  char* carry = block ? (char*)malloc((size_t)kNPfileBlockSize + 1) : nullptr;
  char* ahead = carry ? (char*)malloc((size_t)blockSize + 1) : nullptr;
  bool nodeTable = false;
  std::unique_lock<std::mutex> nodeLoad(gNodeLoadMutex, std::defer_lock);

  if (!load) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPfileLoad));
  } else if (!block || !carry || !ahead) {
    npPostMsg("err 1014 - malloc failed kNPfileBlockSize", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", blockSize);
  } else {
    if (!file) {
      postPath("File Open: %s", path, kNPmsgStatus, data);
      file = npFileOpen(path, "r", data);
      if (!file) npPostMsg("err 4988 - cannot open file", kNPmsgErr, data);
    }
    if (file) {
      long long totalBytes = 0;
      // The carry holds a row of up to a whole file block whatever the block size, so where
      // blocks end never decides which rows are read.
      RowReader reader(load, data, carry, kNPfileBlockSize);
      NPtagRowScan tagScan{};
      bool globals = false;
      int count = npFileRead(block, file);
      if (count > 0) {
        block[count] = '\0';
        totalBytes = count;
        int fileType = 0;
        int mapType = 0;
        npGetMapType(&fileType, &mapType, block, count, data);
        load->mapType = mapType;
        if (mapType == 0) {
          npPostMsg("err 4977 - unknown data type", kNPmsgErr, data);
        } else if (mapType == kNPmapGlobals) {
          globals = true;
        } else {
          if (mapType == kNPmapNode) {
            padHeap();
            nodeLoad.lock();
            nodeTable = true;
            {
              NPsceneGuard hold;
              std::lock_guard<std::mutex> ready(gReadyMutex);
              data->map.nodesReady = 0;  // ready again once these nodes are sorted
              npMapSortClear(data);
            }
            data->io.file.loading = 1;
            reader.parsing = true;  // rows are parsed ahead of making their nodes
          } else if (mapType == kNPmapTag) {
            reader.tagScan = &tagScan;
          } else {
            settleAndSync(load, data);  // brings neither nodes nor tags
          }
          // The next block is read while this one is parsed.
          ReadAhead next{file, ahead, 0, -1};
          if (count == blockSize) next.start();
          reader.block(block, count);
          while (count == blockSize && !gCancel.load()) {
            count = next.finish();
            std::swap(block, next.buffer);
            reader.release();  // the next read goes into the buffer of the block before
            if (count <= 0) break;
            block[count] = '\0';
            totalBytes += count;
            if (count == blockSize && !gCancel.load()) next.start();
            reader.block(block, count);
          }
          next.finish();
          ahead = next.buffer;
        }
      }
      npFileClose(file);
      file = nullptr;

      if (globals) {
        npLoadMapCSV(path, data);  // a globals table is read whole by the map item reader
      } else {
        // The last rows and the end-of-load work in one hold of the lock: no frame comes
        // between them.
        NPsceneGuard hold;
        reader.finish();
        if (!gCancel.load()) {
          npPrintf("\nTotal Bytes: %lld\n", totalBytes);
          if (load->mapType == kNPmapNode)
            npPrintf("Total Nodes: %lld\n", reader.rows);
          else if (load->mapType == kNPmapTag)
            npPrintf("Total Tags: %lld\n", reader.rows);
          else
            npPrintf("Total Rows: %lld\n", reader.rows);
          npPostMsgf(kNPmsgStatus, data, "load time: %f secs", nposGetTime() - start);

          double syncStart = nposGetTime();
          npLoadSync(load, data);
          npPostMsgf(kNPmsgStatus, data, "sync time: %f secs", nposGetTime() - syncStart);
          data->io.file.postToolRequest = 1;  // the main thread refreshes the HUD tool text
        }
      }
      reader.freeParses();
    }
  }

  if (file) npFileClose(file);
  if (nodeTable) data->io.file.loading = 0;
  if (load)
    settleAndSync(load, data);  // a load that ended early (failed, cancelled) holds no tags
  else
    settleAndSync(&noRecord, data);
  if (nodeLoad.owns_lock()) nodeLoad.unlock();
  free(ahead);
  free(carry);
  free(block);
  free(load);
  free(arg->path);
  free(arg);
  loadEnded(data);
}

int npLoadFileByType(const char* path, NPdata* data) {
  NPfileLoadArg* arg = (NPfileLoadArg*)calloc(1, sizeof(NPfileLoadArg));
  char* copy = arg ? npNewStrcpy(path, data) : nullptr;
  if (!arg || !copy) {
    free(arg);
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", (int)sizeof(NPfileLoadArg));
    clearLoadingWhenIdle(data);
    return 1;
  }
  arg->file = nullptr;
  arg->path = copy;
  arg->data = data;

  int category = kNPfileCatNone;
  npGetFileType(&category, copy, data);
  if (category == kNPfileCatTable) {
    loadStarting();
    if (nposBeginThread(npFileLoadThread, arg) >= 0) return 0;
    npPostMsg("err 4990 - file load thread could not start", kNPmsgErr, data);
    free(arg->path);
    free(arg);
    NPfileLoad never{0, 0, 1, 0};  // gives back the count loadStarting took, so later syncs run
    settleAndSync(&never, data);
    loadEnded(data);
    return 0;
  }

  if (category == kNPfileCatImage) {
    int texture = gImageOpenHook ? gImageOpenHook(copy, data) : 0;
    if (texture && data->map.currentNode)
      npSetNodeElement(&texture, data, data->map.currentNode, kNPnodeFieldTextureID);
  } else if (category != kNPfileCatModel) {
    npPostMsg("err 4989 - File type not supported", kNPmsgErr, data);
  }
  free(arg->path);
  free(arg);
  clearLoadingWhenIdle(data);
  return 0;
}

bool npNodeLoadTurnTry(void) {
  if (npFileLoadsRunning() > 0) return false;  // a table load may still take the turn
  return gNodeLoadMutex.try_lock();
}

void npNodeLoadTurnEnd(void) { gNodeLoadMutex.unlock(); }

int npFileLoadsRunning(void) {
  std::lock_guard<std::mutex> hold(gLiveMutex);
  return gLive;
}

void npFileLoadWait(void) {
  std::unique_lock<std::mutex> hold(gLiveMutex);
  gLiveChanged.wait(hold, [] { return gLive == 0; });
}
