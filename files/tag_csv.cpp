// The tag table CSV writer and reader.
#include "files/tag_csv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/lock.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "core/tag.h"
#include "files/csv_writer.h"

static const char kTagHeader[] = "np_tag_id,record_id,table_id,title,description\n";

enum { kTagRowMax = 3 * 12 + kNPtagTitleMax + kNPtextTagDescMax + 16 };

static long long writeTagTable(NPcsvWriter* out, NPdata* data) {
  long long start = npCsvWriterBytes(out);
  if (!npCsvWriterPut(out, kTagHeader, sizeof kTagHeader - 1)) return 0;
  int rowNumber = 0;
  for (int id = 4; id < kNPnodeMax; id++) {
    NPnode* node = data->map.nodeID[id];
    if (!node || !node->textTag || node->record_id == 0) continue;
    NPtextTag* tag = node->textTag;
    char* p = npCsvWriterReserve(out, kTagRowMax);
    if (!p) return 0;
    char* begin = p;
    p += npFormatInt(p, ++rowNumber);
    *p++ = ',';
    p += npFormatInt(p, node->record_id);
    *p++ = ',';
    p += npFormatInt(p, node->table_id);
    *p++ = ',';
    *p++ = '"';
    size_t n = strnlen(tag->title, kNPtagTitleMax);
    memcpy(p, tag->title, n);
    p += n;
    *p++ = '"';
    *p++ = ',';
    *p++ = '"';
    n = strnlen(tag->description, kNPtextTagDescMax);
    memcpy(p, tag->description, n);
    p += n;
    *p++ = '"';
    *p++ = '\n';
    npCsvWriterAdvance(out, (size_t)(p - begin));
    if (out->failed) return 0;
  }
  return npCsvWriterBytes(out) - start;
}

long long npMapToCSV(NPcsvWriter* out, int mapType, NPdata* data) {
  if (!out || out->failed || !data) return 0;
  switch (mapType) {
    case kNPmapTag:
      return writeTagTable(out, data);
    case kNPmapGlobals:
      return npMapGlobalsToCSV(out, data);
    default:
      return 0;
  }
}

static inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

int npCSVtoStr(char* dest, const char** cursor, int size) {
  if (size <= 0 || !cursor || !*cursor) {
    if (dest) dest[0] = '\0';
    return 0;
  }
  const char* p = *cursor;
  int count = 0;
  bool ended = false;
  if (*p == '"') {
    p++;
    while (count < size) {
      char c = *p;
      if (c == '\0') {
        ended = true;
        break;
      }
      if (c == '"' && (p[1] == ',' || p[1] == '\0' || isLineEnd(p[1]))) {
        p++;  // past the closing quote
        ended = true;
        break;
      }
      dest[count++] = (c == '\n') ? '\r' : c;
      p++;
    }
  } else {
    while (count < size) {
      char c = *p;
      if (c == ',' || c == '\0' || isLineEnd(c)) {
        ended = true;
        break;
      }
      dest[count++] = c;
      p++;
    }
  }
  dest[count] = '\0';
  if (ended) {
    if (*p == ',') p++;
  } else if (count > 0) {
    p--;  // at the last character copied
  }
  *cursor = p;
  return count;
}

// Index just past the first line end at or after pos, or end.
static int nextRow(const char* text, int pos, int end) {
  return pos < end ? pos + npLineLength(text + pos, end - pos) : end;
}

int npLoadTagRows(const char* text, int length, NPdata* data) {
  if (!text || length <= 0) return 0;
  int pos = isLineEnd(text[0]) ? npLineLength(text, length) : 0;

  NPsceneGuard hold;
  NPtags* tags = &data->io.gl.overlay.tags;
  int count = 0;
  NPrecordTag last{};
  while (pos < length) {
    if (isLineEnd(text[pos])) {  // a blank line is no row
      pos = nextRow(text, pos, length);
      continue;
    }
    NPrecordTag* tag = npNewTag();
    if (!tag) {  // the row cannot be kept; npNewTag said why
      pos = nextRow(text, pos, length);
      continue;
    }
    int before = tags->recordCount;
    npAddTag(tag, data);
    bool stored = tags->recordCount > before;

    const char* cursor = text + pos;
    tag->id = npCSVtoInt(&cursor);
    tag->record_id = npCSVtoInt(&cursor);
    tag->table_id = npCSVtoInt(&cursor);
    int left = length - (int)(cursor - text);
    tag->titleSize = npCSVtoStr(tag->title, &cursor, std::min(left, (int)kNPtagTitleMax));
    pos = nextRow(text, (int)(cursor - text), length);

    count++;
    if (count <= 3)
      npPrintf("id: %d  record_id: %d table_id: %d tag: %.12s \n", tag->id, tag->record_id,
               tag->table_id, tag->title);
    else if (count == 4)
      npPrintf("... ");
    else if (count % 1000 == 0)
      npPrintf("%d ", tag->id);
    last = *tag;
    if (!stored) free(tag);  // a full store refused it
  }
  if (count > 3)
    npPrintf("id: %d  record_id: %d table_id: %d tag: %.12s desc: %.8s\n", last.id, last.record_id,
             last.table_id, last.title, last.description);
  npPrintf("Tag Count: %d\n", count);
  return count;
}

int npTagRowScanFeed(NPtagRowScan* scan, const char* text, int from, int length, int* first) {
  // Mirrors npLoadTagRows: the id fields end at a comma or a line end, the title as npCSVtoStr
  // ends it (a zero byte ends any field), and the row at the first line end after the last
  // character the title reader looked at.
  int last = -1;
  if (first) *first = -1;
  for (int i = from; i < length; i++) {
    char c = text[i];
    bool lineEnd = isLineEnd(c);
    bool ends = false;  // c is the line end that ends the row
    switch (scan->state) {
      case 0:  // row start: a line end here is a blank line
        if (lineEnd) break;
        scan->state = 1;
        scan->ids = 0;
        scan->count = 0;
        [[fallthrough]];
      case 1:  // np_tag_id, record_id, table_id
        if (lineEnd) {
          ends = true;
        } else if (c == '\0') {
          scan->state = 5;
        } else if (c == ',' && ++scan->ids == 3) {
          scan->state = 2;
        }
        break;
      case 2:  // the title's first character
        if (lineEnd) {
          ends = true;
        } else if (c == '\0' || c == ',') {
          scan->state = 5;
        } else if (c == '"') {
          scan->state = 3;
        } else {
          scan->state = ++scan->count >= kNPtagTitleMax ? 5 : 4;
        }
        break;
      case 4:  // a plain title, up to a comma, a line end or 333 characters
        if (lineEnd) {
          ends = true;
        } else if (c == '\0' || c == ',') {
          scan->state = 5;
        } else if (++scan->count >= kNPtagTitleMax) {
          scan->state = 5;
        }
        break;
      case 6:  // after a quote inside a quoted title
        if (lineEnd || c == ',' || c == '\0') {  // it was the closing quote
          scan->state = 5;
          ends = lineEnd;
          break;
        }
        if (++scan->count >= kNPtagTitleMax) {  // the quote was the title's last character
          scan->state = 5;
          break;
        }
        scan->state = 3;
        [[fallthrough]];
      case 3:  // a quoted title: line ends are part of it
        if (c == '\0') {
          scan->state = 5;
        } else if (c == '"') {
          scan->state = 6;
        } else if (++scan->count >= kNPtagTitleMax) {
          scan->state = 5;
          ends = lineEnd;  // the reader stops on the last character it copied
        }
        break;
      case 5:  // the rest of the row
        ends = lineEnd;
        break;
    }
    if (!ends) continue;
    scan->state = 0;
    if (first && *first < 0) *first = i;
    last = i;
  }
  return last;
}
