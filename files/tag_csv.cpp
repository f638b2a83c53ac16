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

// the texts' quotes are written doubled, so each may take twice its length
enum { kTagRowMax = 3 * 12 + 2 * (kNPtagTitleMax + kNPtextTagDescMax) + 16 };

int npQuoteText(char* out, const char* text, size_t length) {
  char* p = out;
  for (size_t i = 0; i < length; i++) {
    *p++ = text[i];
    if (text[i] == '"') *p++ = '"';
  }
  return (int)(p - out);
}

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
    p += npQuoteText(p, tag->title, strnlen(tag->title, kNPtagTitleMax));
    *p++ = '"';
    *p++ = ',';
    *p++ = '"';
    p += npQuoteText(p, tag->description, strnlen(tag->description, kNPtextTagDescMax));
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

static inline bool endsQuoted(char c) { return c == ',' || c == '\0' || isLineEnd(c); }

// A quoted title as it is written now, each quote inside it doubled: a quote followed by a
// comma, a line end or the end closes it; a lone quote followed by anything else is kept as it
// stands (*lone: the character after the first such quote, NULL when there is none). Line ends
// inside are the title's, a line feed kept as a carriage return. The cursor as npCSVtoStr
// leaves it.
static int readDoubledTitle(char* dest, const char** cursor, const char* end, int size,
                            const char** lone) {
  const char* s = *cursor + 1;  // past the opening quote
  int count = 0;
  bool ended = false;
  *lone = nullptr;
  while (count < size) {
    if (s >= end || *s == '\0') {
      ended = true;
      break;
    }
    char c = *s;
    if (c == '"') {
      char next = s + 1 < end ? s[1] : '\0';
      if (next == '"') {
        dest[count++] = '"';
        s += 2;
        continue;
      }
      if (endsQuoted(next)) {
        s++;  // past the closing quote
        ended = true;
        break;
      }
      if (!*lone) *lone = s + 1;
    }
    dest[count++] = (c == '\n') ? '\r' : c;
    s++;
  }
  dest[count] = '\0';
  if (ended) {
    if (s < end && *s == ',') s++;
  } else {
    s--;  // at the last character taken
  }
  *cursor = s;
  return count;
}

// The title field at the cursor. A quoted title is read with its quotes doubled, unless a lone
// quote inside it comes before the line end that ends the row by the older rule (files written
// before quotes were doubled): then by that rule, npCSVtoStr's. npTagRowScanFeed mirrors this.
static int readTitle(char* dest, const char** cursor, const char* end, int size) {
  const char* start = *cursor;
  if (size <= 0 || *start != '"') return npCSVtoStr(dest, cursor, size);
  const char* lone = nullptr;
  char doubled[kNPtagTitleMax + 1];
  const char* doubledEnd = start;
  int doubledCount =
      readDoubledTitle(doubled, &doubledEnd, end, std::min(size, (int)kNPtagTitleMax), &lone);
  if (lone) {
    int count = npCSVtoStr(dest, cursor, size);
    const char* rowEnd = *cursor;
    while (rowEnd < end && !isLineEnd(*rowEnd)) rowEnd++;
    if (lone < rowEnd) return count;
  }
  memcpy(dest, doubled, (size_t)doubledCount + 1);
  *cursor = doubledEnd;
  return doubledCount;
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
    tag->titleSize =
        readTitle(tag->title, &cursor, text + length, std::min(left, (int)kNPtagTitleMax));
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

namespace {

// One character of a quoted title by the older rule (npCSVtoStr's); *ends when it is the line
// end that ends the row.
void olderStep(NPtagRowScan* scan, char c, bool* ends) {
  bool lineEnd = isLineEnd(c);
  if (scan->older == 2) {
    *ends = lineEnd;
    return;
  }
  if (scan->older == 1) {  // after a quote
    if (endsQuoted(c)) {   // it was the closing quote
      scan->older = 2;
      *ends = lineEnd;
      return;
    }
    if (++scan->count >= kNPtagTitleMax) {  // the quote was the title's last character
      scan->older = 2;
      return;
    }
    scan->older = 0;
  }
  if (c == '\0') {
    scan->older = 2;
  } else if (c == '"') {
    scan->older = 1;
  } else if (++scan->count >= kNPtagTitleMax) {
    scan->older = 2;
    *ends = lineEnd;  // the reader stops on the last character it copied
  }
}

// One character of a quoted title by the doubled-quote rule (readDoubledTitle's). A lone quote
// stops it (state 3) unless the rule is chosen, when the quote is kept.
void doubledStep(NPtagRowScan* scan, char c, bool* ends) {
  bool lineEnd = isLineEnd(c);
  if (scan->doubled == 2) {
    *ends = lineEnd;
    return;
  }
  if (scan->doubled == 1) {  // after a quote
    if (c == '"') {          // a doubled quote
      scan->doubled = ++scan->doubledCount >= kNPtagTitleMax ? 2 : 0;
      return;
    }
    if (endsQuoted(c)) {  // the closing quote
      scan->doubled = 2;
      *ends = lineEnd;
      return;
    }
    if (scan->rule != 2) {
      scan->doubled = 3;
      return;
    }
    if (++scan->doubledCount >= kNPtagTitleMax) {  // the lone quote was the last character
      scan->doubled = 2;
      return;
    }
    scan->doubled = 0;
  }
  if (c == '\0') {
    scan->doubled = 2;
  } else if (c == '"') {
    scan->doubled = 1;
  } else if (++scan->doubledCount >= kNPtagTitleMax) {
    scan->doubled = 2;
    *ends = lineEnd;
  }
}

}  // namespace

int npTagRowScanFeed(NPtagRowScan* scan, const char* text, int from, int length, int* first) {
  // Mirrors npLoadTagRows: the id fields end at a comma or a line end, the title as readTitle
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
          scan->rule = 0;
          scan->older = 0;
          scan->doubled = 0;
          scan->doubledCount = 0;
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
      case 3: {  // a quoted title: line ends are part of it
        bool olderEnds = false;
        bool doubledEnds = false;
        if (scan->rule != 2) olderStep(scan, c, &olderEnds);
        if (scan->rule != 1) doubledStep(scan, c, &doubledEnds);
        if (scan->rule == 0) {
          if (scan->doubled == 3)
            scan->rule = 1;  // a lone quote before the older rule's row end: an older file
          else if (scan->doubled == 2 || olderEnds)
            scan->rule = 2;  // ended, or still open at the older row end: that line end is its
        }
        if (scan->rule == 1) {
          ends = olderEnds;
          if (scan->older == 2) scan->state = 5;
        } else if (scan->rule == 2) {
          ends = doubledEnds;
          if (scan->doubled == 2) scan->state = 5;
        }
        break;
      }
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
