// The node table CSV writer and row reader.
#include "files/node_csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/constants.h"
#include "core/fields.h"
#include "core/lock.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "files/csv_writer.h"
#include "files/file.h"
#include "platform/os.h"
#include "platform/save_file.h"

// ---- Writing ----

namespace {

int cpuCount() {
  static const int cores = (int)std::max(1u, std::thread::hardware_concurrency());
  return cores;
}

// Rows are gathered in walk order and formatted in batches: a large batch is cut into ranges
// formatted on threads of their own, then written in order.
enum { kBatchNodes = 16384, kFormatMin = 2048, kFormatThreadsMax = 8 };

struct FormatJob {
  NPnode* const* nodes;
  int count;
  NPdata* data;
  std::vector<char>* text;
};

void formatRows(void* arg) {
  FormatJob* job = (FormatJob*)arg;
  std::vector<char>& text = *job->text;
  size_t length = 0;
  for (int i = 0; i < job->count; i++) {
    if (text.size() < length + kNPnodeRowMax) text.resize((length + kNPnodeRowMax) * 2);
    length += (size_t)npWriteNodeRow(text.data() + length, job->nodes[i], job->data);
  }
  text.resize(length);
}

struct RowBatch {
  NPcsvWriter* out;
  NPdata* data;
  std::vector<NPnode*> nodes;
  std::vector<std::vector<char>> texts;  // kept between batches: their pages stay mapped

  RowBatch(NPcsvWriter* writer, NPdata* d) : out(writer), data(d) { nodes.reserve(kBatchNodes); }

  bool flush() {
    int n = (int)nodes.size();
    if (n == 0) return !out->failed;
    if (n < kFormatMin) {
      for (NPnode* node : nodes) {
        char* at = npCsvWriterReserve(out, kNPnodeRowMax);
        if (!at) break;
        npCsvWriterAdvance(out, (size_t)npWriteNodeRow(at, node, data));
      }
      nodes.clear();
      return !out->failed;
    }
    int t = std::max(1, std::min({cpuCount(), (int)kFormatThreadsMax, n / (kFormatMin / 2)}));
    if ((int)texts.size() < t) texts.resize(t);
    std::vector<FormatJob> jobs(t);
    std::vector<long> threads(t, -1);
    for (int k = 0; k < t; k++) {
      int begin = (int)((long long)n * k / t);
      int end = (int)((long long)n * (k + 1) / t);
      jobs[k] = FormatJob{nodes.data() + begin, end - begin, data, &texts[k]};
      if (k > 0) threads[k] = nposBeginThread(formatRows, &jobs[k]);
    }
    formatRows(&jobs[0]);
    for (int k = 0; k < t; k++) {
      if (k > 0) {
        if (threads[k] < 0)
          formatRows(&jobs[k]);  // no thread to spare: format it here
        else
          nposJoinThread(threads[k]);
      }
      if (!out->failed) npCsvWriterPutLarge(out, texts[k].data(), texts[k].size());
    }
    nodes.clear();
    return !out->failed;
  }

  bool add(NPnode* node) {
    nodes.push_back(node);
    return (int)nodes.size() < kBatchNodes || flush();
  }
};

// Whether the walk goes from node into its child in slot i.
bool walkInto(NPnode* node, int i, bool selectedOnly) {
  NPnode* child = node->children[i];
  if (!child) return false;
  if (selectedOnly && !child->selected) return false;
  // A link is listed by its parent and by its target; it is written under its parent only.
  if (child->parent != node) return false;
  if (child->type == kNodeLink && child->childCapacity > 0 && child->children &&
      child->children[0] == node) {
    for (int j = 0; j < i; j++)  // a link from node to itself is listed twice
      if (node->children[j] == child) return false;
  }
  return true;
}

// Adds the rows of a node's subtree to the batch, pre-order, on a heap stack: a deep tree
// cannot exhaust the call stack.
bool gatherSubtree(RowBatch* batch, NPnode* node) {
  bool selectedOnly = batch->data && batch->data->io.file.saveSelect;
  if (selectedOnly && !node->selected) return true;
  if (node->branch_level > 0 && !batch->add(node)) return false;
  struct Step {
    NPnode* node;
    int next;
  };
  std::vector<Step> stack;
  stack.push_back({node, 0});
  while (!stack.empty()) {
    Step& top = stack.back();
    NPnode* parent = top.node;
    if (top.next >= parent->childCount || !parent->children) {
      stack.pop_back();
      continue;
    }
    int i = top.next++;
    if (!walkInto(parent, i, selectedOnly)) continue;
    NPnode* child = parent->children[i];
    if (!batch->add(child)) return false;
    if (child->type != kNodeLink && child->childCount > 0) stack.push_back({child, 0});
  }
  return true;
}

}  // namespace

int npWriteNodeHeader(char* buffer, NPdata* data) {
  if (!buffer) return 0;
  const NPfield* fields = data ? data->map.nodeFields : nullptr;
  int count = kNPnodeFieldCount;
  if (!fields) fields = npFieldTable(kNPtableNode, &count);
  int length = npWriteFieldHeader(buffer, kNPnodeHeaderMax, fields, count, true);
  return length < 0 ? 0 : length;
}

namespace {

// How each column of a row is written, its rule and source folded into one step, so a row
// takes one branch per column.
enum WriteKind : unsigned char { kWriteInt, kWriteFloat, kWriteByte, kWriteId, kWriteParentId,
                                 kWriteLinkTarget, kWriteRecordSize };
struct WriteSteps {
  WriteKind kind[kNPnodeColumnCount];
  unsigned short offset[kNPnodeColumnCount];
  WriteSteps() {
    const NPnodeColumnTable* table = npNodeColumns();
    for (int c = 0; c < kNPnodeColumnCount; c++) {
      const NPnodeColumn& column = table->columns[c];
      offset[c] = column.offset;
      switch (column.write) {
        case kNPwriteField:
          kind[c] = column.rule == kNPruleFloat  ? kWriteFloat
                    : column.rule == kNPruleByte ? kWriteByte
                                                 : kWriteInt;
          break;
        case kNPwriteId: kind[c] = kWriteId; break;
        case kNPwriteParentId: kind[c] = kWriteParentId; break;
        case kNPwriteLinkTarget: kind[c] = kWriteLinkTarget; break;
        case kNPwriteRecordSize: kind[c] = kWriteRecordSize; break;
      }
    }
  }
};
const WriteSteps kWriteSteps;

}  // namespace

int npWriteNodeRow(char* buffer, NPnode* node, NPdata* data) {
  (void)data;
  if (!buffer || !node) return 0;
  const unsigned char* base = reinterpret_cast<const unsigned char*>(node);
  char* p = buffer;
  for (int c = 0; c < kNPnodeColumnCount; c++) {
    const unsigned char* at = base + kWriteSteps.offset[c];
    switch (kWriteSteps.kind[c]) {
      case kWriteInt: {
        int value;
        memcpy(&value, at, sizeof value);
        p += npFormatInt(p, value);
        break;
      }
      case kWriteFloat: {
        float value;
        memcpy(&value, at, sizeof value);
        p += npFormatFloat(p, value);
        break;
      }
      case kWriteByte:
        p += npFormatInt(p, *at);
        break;
      case kWriteId:
        p += npFormatInt(p, node->id);
        break;
      case kWriteParentId:
        p += npFormatInt(p, node->parent ? node->parent->id : 0);
        break;
      case kWriteLinkTarget: {
        NPnode* target = node->type == kNodeLink && node->children && node->childCapacity > 0
                             ? node->children[0]
                             : nullptr;
        p += npFormatInt(p, target ? target->id : 0);
        break;
      }
      case kWriteRecordSize:
        p += npFormatInt(p, kNPnodeRecordSize);
        break;
    }
    *p++ = ',';
  }
  p[-1] = '\n';
  *p = '\0';
  return (int)(p - buffer);
}

long long npWriteNodeSubtree(NPcsvWriter* out, NPnode* node, int format, NPdata* data) {
  (void)format;
  if (!node || out->failed) return out->failed ? -1 : 0;
  long long start = npCsvWriterBytes(out);
  RowBatch batch(out, data);
  if (!gatherSubtree(&batch, node) || !batch.flush()) return -1;
  return npCsvWriterBytes(out) - start;
}

long long npWriteNodeChunk(NPcsvWriter* out, int* rootIndex, NPdata* data) {
  if (out->failed) return -1;
  long long start = npCsvWriterBytes(out);
  if (*rootIndex == 0) {
    char* at = npCsvWriterReserve(out, kNPnodeHeaderMax);
    if (!at) return -1;
    npCsvWriterAdvance(out, (size_t)npWriteNodeHeader(at, data));
  }
  bool selectedOnly = data->io.file.saveSelect;
  long long block = npFileBlockSize();
  int index = *rootIndex;
  if (index > 0 && index >= data->map.nodeRootCount) return 0;
  RowBatch batch(out, data);
  for (; index < data->map.nodeRootCount; index++) {
    NPnode* root = data->map.roots[index];
    if (root && root->type != kNodeHUD && !(selectedOnly && !root->selected)) {
      if (!batch.add(root)) return -1;
      if (root->type != kNodeLink && root->childCount > 0 && !gatherSubtree(&batch, root))
        return -1;
    }
    // Rows still in the batch are not counted yet: a chunk passes a block by up to a batch.
    if (npCsvWriterBytes(out) - start > block) {
      index++;
      break;
    }
  }
  if (!batch.flush()) return -1;
  *rootIndex = index;
  return npCsvWriterBytes(out) - start;
}

int npWriteNodeFile(const char* path, NPdata* data) {
  NPfile* file = &data->io.file;
  NPcsvWriter out;
  if (!npCsvWriterInit(&out, nullptr, kNPnodeRowMax + kNPnodeHeaderMax, data)) {
    npPrintf("4214 error - malloc failed, cannot write file\n");
    npCsvWriterFree(&out);
    return 0;
  }
  file->saveSelect = data->io.key.alt ? 1 : 0;
  NPsaveFile save;
  if (!npSaveOpen(&save, path, data)) {
    npPrintf("err 4215 - file open failed, cannot write file\n");
    npCsvWriterFree(&out);
    file->saveSelect = 0;
    return 0;
  }
  out.file = &save;

  npPrintf("Writing...");
  int rootIndex = 0;
  bool ok = true;
  for (;;) {
    long long chunk = npWriteNodeChunk(&out, &rootIndex, data);
    if (chunk < 0) {
      ok = false;
      break;
    }
    if (chunk == 0) break;
    npPrintf(".");
    if (rootIndex >= data->map.nodeRootCount) break;
    npPrintf("-");
  }
  if (ok) ok = npCsvWriterFinish(&out);
  npPrintf("\n");
  long long total = out.total;
  if (!ok) {
    if (total == 0)
      npPrintf("err 4216 - file write failure, zero bytes written\n");
    else
      npPrintf("err 4216 - file write failure after %lld bytes: %s\n", total, strerror(out.error));
  }
  // the earlier file stays in place unless every row reached the disk
  if (!ok) npSaveFail(&save, out.error);
  if (!npSaveCommit(&save, data)) {
    if (ok) npPrintf("err 4217 - file close failed, return: %d\n", 0);
    ok = false;
  }
  if (ok) npPrintf("Bytes Written: %lld\n\n", total);

  npCsvWriterFree(&out);
  file->saveSelect = 0;
  return ok ? 1 : 0;
}

// ---- Reading ----

namespace {

enum { kColumns = kNPnodeColumnCount };

// One parsed row: its 94 values, each read by its column's rule, how many fields the row has
// (counted up to one past 94) and its line in the span it was parsed from.
struct ParsedRow {
  NPcolumnValue v[kColumns];
  int fields;
  int line;
};

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Index just past the first line end at or after pos (LF; CR with a LF after it taken along),
// or end.
inline int nextRow(const char* text, int pos, int end) {
  return pos < end ? pos + npLineLength(text + pos, end - pos) : end;
}

// Reads the 94 columns at cursor. The readers stop at a line end, so a short row reads zeros
// and never borrows the next row's fields.
inline const char* parseRow(const char* cursor, ParsedRow* row) {
  static const NPcolumnRule* const rules = npNodeColumns()->rules;
  int fields = 1;  // a field follows every comma a reader moved past
  for (int c = 0; c < kColumns; c++) {
    const char* before = cursor;
    row->v[c] = npNodeColumnRead(rules[c], &cursor);
    if (cursor > before && cursor[-1] == ',') fields++;
  }
  row->fields = fields;
  return cursor;
}

// Makes or finds the row's node and fills it: the node, or NULL. *status -1 on a failed size
// check, in which case the load defaults are not applied.
NPnode* applyRow(const ParsedRow& row, int format, int* status, NPdata* data) {
  static const NPnodeColumnTable* const table = npNodeColumns();
  const NPcolumnValue* v = row.v;
  *status = 0;
  // A row with fewer fields than the header's would read its later columns from the wrong place
  // (a junk line would become a root): it makes no node. Longer rows read their first 94.
  if (row.fields < kColumns) {
    *status = kNProwColumnsShort;
    return nullptr;
  }
  NPnode* node = npMapNodeAdd(v[table->id].i, v[table->type].i, v[table->branchLevel].i,
                              v[table->parentId].i, format, data);
  if (!node) return nullptr;
  npNodeStoreColumns(node, v);

  if (v[table->size].i != kNPnodeRecordSize) {
    *status = -1;
    return node;
  }
  npNodeReadDefaults(node);
  if (node->type == kNodeLink) node->child_index = v[table->linkTarget].i;  // for npMapSort
  data->map.loadedCount++;
  return node;
}

// Parses the rows between begin and end (both on row starts) into rows; the lines passed.
int parseSpan(const char* text, int begin, int end, std::vector<ParsedRow>* rows) {
  int pos = begin;
  int line = 0;
  while (pos < end) {
    line++;
    if (isLineEnd(text[pos])) {  // a blank line is no row
      pos = nextRow(text, pos, end);
      continue;
    }
    rows->emplace_back();
    const char* cursor = parseRow(text + pos, &rows->back());
    rows->back().line = line;
    pos = nextRow(text, (int)(cursor - text), end);
  }
  return line;
}

struct SpanJob {
  const char* text;
  int begin;
  int end;
  int lines;
  std::vector<ParsedRow> rows;
};

void parseSpanThread(void* arg) {
  SpanJob* job = (SpanJob*)arg;
  job->lines = parseSpan(job->text, job->begin, job->end, &job->rows);
}

// A large block is cut into spans of whole rows, each parsed on a thread of its own; the nodes
// are made span by span, in row order, as soon as each span is parsed.
enum { kSpanMin = 256 * 1024, kSpansMax = 16, kBackgroundSpansMax = 8 };

int spanCount(int length, bool background) {
  int n = length / kSpanMin;
  // In the background the nodes of the block before are being made meanwhile: a few threads
  // parse faster than that, and leave the cores to it.
  int most = background ? std::min(std::max(1, cpuCount() - 1), (int)kBackgroundSpansMax)
                        : std::min(cpuCount(), (int)kSpansMax);
  return std::max(1, std::min(n, most));
}

}  // namespace

// ---- Block parses ----

// The rows of one block: the text they came from, its spans, their parsed rows and the threads
// parsing them.
struct NPnodeRowParse {
  std::vector<SpanJob> jobs;  // kept from block to block, so their pages stay mapped
  std::vector<long> threads;  // -1: parsed here, when its nodes are made
  int spans = 0;
  int length = 0;             // of the whole block, for the size check's message
  char preview[41] = {};      // the first characters of the rows, printed when they are read
  bool started = false;
};

namespace {

void parseStart(NPnodeRowParse* parse, const char* text, int length, bool background) {
  parse->length = length;
  int start = isLineEnd(text[0]) ? npLineLength(text, length) : 0;
  size_t shown = strnlen(text + start, sizeof parse->preview - 1);
  memcpy(parse->preview, text + start, shown);
  parse->preview[shown] = '\0';
  text += start;
  length -= start;

  int n = spanCount(length, background);
  if ((int)parse->jobs.size() < n) parse->jobs.resize(n);
  parse->spans = n;
  // The first span is short, so that making nodes starts at once.
  int first = n > 1 ? std::min(length / n, kSpanMin / 4) : length;
  int begin = 0;
  for (int k = 0; k < n; k++) {
    long long cut = k == 0 ? first : first + (long long)(length - first) * k / (n - 1);
    int end = (k == n - 1) ? length : nextRow(text, std::max(begin, (int)cut), length);
    SpanJob& job = parse->jobs[k];
    job.text = text;
    job.begin = begin;
    job.end = end;
    job.lines = 0;
    job.rows.clear();
    begin = end;
  }
  // Made right away, the first span is parsed by the thread that makes its nodes. In the
  // background a span without a thread is parsed at once, while its text is sure to be there.
  parse->threads.assign(n, -1);
  for (int k = background ? 0 : 1; k < n; k++) {
    parse->threads[k] = nposBeginThread(parseSpanThread, &parse->jobs[k]);
    if (background && parse->threads[k] < 0) {
      parseSpanThread(&parse->jobs[k]);
      parse->threads[k] = -2;
    }
  }
  parse->started = true;
}

// Span k is parsed once this returns.
void parseJoin(NPnodeRowParse* parse, int k) {
  long& thread = parse->threads[k];
  if (thread < 0)
    parseSpanThread(&parse->jobs[k]);  // no thread for it: parse it here
  else
    nposJoinThread(thread);
  thread = -2;  // parsed
}

void printNode(const char* form, NPnode* node) {
  npPrintf(form, node->id, node->type, node->branch_level, node->color_index, node->record_id);
}

// Makes the nodes of a started parse, span by span as each is parsed.
int parseApply(NPnodeRowParse* parse, int format, NPdata* data) {
  if (!parse->started) return 0;
  npPrintf("File Version %d Contents: ", format);
  npPrintf("%s\n", parse->preview);
  npPrintf("Processing Nodes...\n");

  int count = 0;
  int nullRows = 0;
  int sizeErrors = 0;
  int shortRows = 0;
  int lineBase = 0;  // lines of the spans before
  NPnode* last = nullptr;
  bool lastNull = false;
  {
    NPsceneGuard hold;
    for (int k = 0; k < parse->spans; k++) {
      if (parse->threads[k] != -2) parseJoin(parse, k);
      for (const ParsedRow& row : parse->jobs[k].rows) {
        int status = 0;
        NPnode* node = applyRow(row, format, &status, data);
        if (status == kNProwColumnsShort) {
          if (++shortRows <= 3)
            npPrintf("err 4258 - line %d of the block has %d of %d columns, no node\n",
                     lineBase + row.line, row.fields, (int)kColumns);
          continue;
        }
        if (!node) {
          lastNull = true;
          if (++nullRows <= 3) npPrintf("err 2441 - npLoadMapFile node is null\n");
          continue;
        }
        lastNull = false;
        last = node;
        count++;
        if (count <= 3)
          printNode("node_id: %d  type: %d  level: %d  color_id: %d  record_id: %d\n", node);
        else if (count == 4)
          npPrintf("... ");
        else if (count % 1000 == 0)
          npPrintf("%d ", count);
        if (status < 0 && ++sizeErrors <= 3)
          npPrintf("err 4257 - unexpected end line size: %d\n", parse->length);
      }
      lineBase += parse->jobs[k].lines;
    }
    if (shortRows > 3)
      npPrintf("err 4258 - %d rows of this block have too few columns, no node\n", shortRows);
    if (sizeErrors > 3)
      npPrintf("err 4257 - %d rows of unexpected size in this block\n", sizeErrors);
    if (lastNull)
      npPostMsg("err 2350 - last node loaded from file is NULL", kNPmsgErr, data);
    else if (count > 3 && last)
      printNode("\nnode_id: %d  type: %d  level: %d  color_id: %d  record_id: %d\n", last);
  }
  parse->started = false;
  return count;
}

// The parse of npLoadMapFile, kept by each thread that reads blocks.
thread_local NPnodeRowParse tParse;

}  // namespace

void npNodeReadDefaults(NPnode* node) {
  if (!node) return;
  if (node->type == kNodePin && node->topo == kNPtopoDefault) {
    if (node->branch_level == 0) {
      node->topo = kNPtopoPin;
    } else if (node->parent) {
      int parentTopo = node->parent->topo;
      node->topo = (parentTopo == kNPtopoDefault || parentTopo == kNPtopoTorus ||
                    parentTopo == kNPtopoPin)
                       ? kNPtopoTorus
                       : kNPtopoPin;
    }
  }
  if (node->type == kNodeGrid) {
    if (node->aux_a.x == 0.0f) node->aux_a.x = 30.0f;
    if (node->aux_a.y == 0.0f) node->aux_a.y = 30.0f;
    if (node->aux_a.z == 0.0f) node->aux_a.z = 30.0f;
  }
}

NPnode* npReadNodeRow(const char* row, int blockLength, int format, int* status,
                      const char** cursor, NPdata* data) {
  ParsedRow parsed;
  const char* end = parseRow(row, &parsed);
  if (cursor) *cursor = end;
  int localStatus = 0;
  NPnode* node;
  {
    NPsceneGuard hold;
    node = applyRow(parsed, format, &localStatus, data);
  }
  if (localStatus == kNProwColumnsShort)
    npPrintf("err 4258 - row has %d of %d columns, no node\n", parsed.fields, (int)kColumns);
  else if (localStatus < 0)
    npPrintf("err 4257 - unexpected end line size: %d\n", blockLength);
  if (status) *status = localStatus;
  return node;
}

int npLoadMapFile(const char* text, int length, int format, NPdata* data) {
  if (!text || length <= 0) return 0;
  parseStart(&tParse, text, length, false);
  return parseApply(&tParse, format, data);
}

NPnodeRowParse* npNodeRowParseNew(void) { return new (std::nothrow) NPnodeRowParse; }

void npNodeRowParseFree(NPnodeRowParse* parse) {
  if (!parse) return;
  npNodeRowParseWait(parse);
  delete parse;
}

void npNodeRowParseStart(NPnodeRowParse* parse, const char* text, int length) {
  if (!parse) return;
  npNodeRowParseWait(parse);
  parse->started = false;
  if (!text || length <= 0) return;
  parseStart(parse, text, length, true);
}

void npNodeRowParseWait(NPnodeRowParse* parse) {
  if (!parse || !parse->started) return;
  for (int k = 0; k < parse->spans; k++)
    if (parse->threads[k] != -2) parseJoin(parse, k);
}

int npNodeRowParseApply(NPnodeRowParse* parse, int format, NPdata* data) {
  return parse ? parseApply(parse, format, data) : 0;
}
