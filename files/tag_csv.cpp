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

namespace {

const char kTagHeader[] = "np_tag_id,record_id,table_id,title,description\n";

// the texts' quotes are written doubled, so each may take twice its length
enum { kTagRowMax = 3 * 12 + 2 * (kNPtagTitleMax + kNPtextTagDescMax) + 16 };

inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

int npQuoteText(char* out, const char* text, size_t length) {
  char* p = out;
  for (size_t i = 0; i < length; i++) {
    *p++ = text[i];
    if (text[i] == '"') *p++ = '"';
  }
  return (int)(p - out);
}

namespace {

long long writeTagTable(NPcsvWriter* out, NPdata* data) {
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

}  // namespace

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

namespace {

// Index just past the first line end at or after pos, or end.
int nextRow(const char* text, int pos, int end) {
  return pos < end ? pos + npLineLength(text + pos, end - pos) : end;
}

inline bool endsQuoted(char c) { return c == ',' || c == '\0' || isLineEnd(c); }

// Reads the quoted title at the cursor (on its opening quote) as this program writes it: "" is
// one quote, a quote followed by a comma, a line end or the end of the text closes it, and a line
// end inside is the title's (a line feed kept as a carriage return). True when it closed within
// size characters with no lone quote inside; then the cursor is past the closing quote and its
// comma. Only whole reads a title that is not so: a lone quote is kept as it stands and the
// characters past size are passed over up to the close, the cursor left where the reading ended.
bool readDoubledTitle(char* dest, int* length, const char** cursor, const char* end,
                             int size, bool whole) {
  const char* s = *cursor + 1;
  int count = 0;
  bool closed = false;
  bool clean = true;
  while (s < end && *s != '\0') {
    char c = *s;
    bool pair = false;
    if (c == '"') {
      char next = s + 1 < end ? s[1] : '\0';
      if (endsQuoted(next)) {
        s++;
        closed = true;
        break;
      }
      pair = next == '"';
      if (!pair) clean = false;
    }
    if (count >= size) clean = false;
    if (!clean && !whole) break;
    if (count < size) dest[count++] = (c == '\n') ? '\r' : c;
    s += pair ? 2 : 1;
  }
  dest[count] = '\0';
  *length = count;
  if (!whole && !(closed && clean)) return false;
  if (closed && s < end && *s == ',') s++;
  *cursor = s;
  return closed && clean;
}

// The title field at the cursor. A quoted title is read with its quotes doubled when it reads
// so cleanly (a title written now always does); any other, from a file written before quotes
// were doubled, as npCSVtoStr reads it. With doubledOnly, by the doubled rule whatever it holds.
// npTagRowScanFeed mirrors the first.
int readTitle(char* dest, const char** cursor, const char* end, int size,
                     bool doubledOnly) {
  if (size <= 0 || **cursor != '"') return npCSVtoStr(dest, cursor, size);
  int count = 0;
  if (readDoubledTitle(dest, &count, cursor, end, size, doubledOnly) || doubledOnly) return count;
  return npCSVtoStr(dest, cursor, size);
}

int loadTagRows(const char* text, int length, bool doubledOnly, NPdata* data) {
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
    tag->titleSize = readTitle(tag->title, &cursor, text + length,
                               std::min(left, (int)kNPtagTitleMax), doubledOnly);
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

}  // namespace

int npLoadTagRows(const char* text, int length, NPdata* data) {
  return loadTagRows(text, length, false, data);
}

int npLoadDoubledTagRows(const char* text, int length, NPdata* data) {
  return loadTagRows(text, length, true, data);
}

namespace {

// One character of a quoted title by the older rule (npCSVtoStr's); *ends when it is the line
// end that ends the row.
void olderStep(NPtagRowRead* r, char c, bool* ends) {
  bool lineEnd = isLineEnd(c);
  if (r->older == 2) {
    *ends = lineEnd;
    return;
  }
  if (r->older == 1) {   // after a quote
    if (endsQuoted(c)) {  // it was the closing quote
      r->older = 2;
      *ends = lineEnd;
      return;
    }
    if (++r->count >= kNPtagTitleMax) {  // the quote was the title's last character
      r->older = 2;
      return;
    }
    r->older = 0;
  }
  if (c == '\0') {
    r->older = 2;
  } else if (c == '"') {
    r->older = 1;
  } else if (++r->count >= kNPtagTitleMax) {
    r->older = 2;
    *ends = lineEnd;  // the reader stops on the last character it copied
  }
}

// One character of a quoted title by doubled quotes (readDoubledTitle's clean reading): it
// closes (2) at a quote followed by a comma, a line end or a zero byte, and is not the title's
// reading (3) at a lone quote, a zero byte or a character past the limit.
void doubledStep(NPtagRowRead* r, char c) {
  if (r->doubled == 0) {
    if (c == '\0')
      r->doubled = 3;
    else if (c == '"')
      r->doubled = 1;
    else if (r->doubledCount >= kNPtagTitleMax)
      r->doubled = 3;
    else
      r->doubledCount++;
  } else if (r->doubled == 1) {  // after a quote
    if (endsQuoted(c))
      r->doubled = 2;
    else if (c != '"' || r->doubledCount >= kNPtagTitleMax)
      r->doubled = 3;
    else {
      r->doubledCount++;  // a doubled quote
      r->doubled = 0;
    }
  }
}

enum Step {
  kNext,        // nothing for the other readings
  kReadAhead,   // the title's older row ends here while its doubled reading goes on: the rows
                // after are read ahead from here, as if it ended here
  kDoubledRow,  // the title read with doubled quotes after rows were read ahead: drop them
  kOlderRow,    // the title read by the older rule after rows were read ahead from its older
                // row end: the reading begun there goes on in its place
};

// One character of one reading; *ends when it is the line end that ends the row. Mirrors
// npLoadTagRows: the id fields end at a comma or a line end, the title as readTitle ends it (a
// zero byte ends any field), and the row at the first line end after the last character the
// title reader looked at.
Step stepRead(NPtagRowRead* r, char c, bool* ends) {
  bool lineEnd = isLineEnd(c);
  Step step = kNext;
  *ends = false;
  switch (r->state) {
    case 0:  // row start: a line end here is a blank line
      if (lineEnd) break;
      r->state = 1;
      r->ids = 0;
      r->count = 0;
      [[fallthrough]];
    case 1:  // np_tag_id, record_id, table_id
      if (lineEnd) {
        *ends = true;
      } else if (c == '\0') {
        r->state = 5;
      } else if (c == ',' && ++r->ids == 3) {
        r->state = 2;
      }
      break;
    case 2:  // the title's first character
      if (lineEnd) {
        *ends = true;
      } else if (c == '\0' || c == ',') {
        r->state = 5;
      } else if (c == '"') {
        r->state = 3;
        r->older = 0;
        r->doubled = 0;
        r->doubledCount = 0;
      } else {
        r->state = ++r->count >= kNPtagTitleMax ? 5 : 4;
      }
      break;
    case 4:  // a plain title, up to a comma, a line end or 333 characters
      if (lineEnd) {
        *ends = true;
      } else if (c == '\0' || c == ',' || ++r->count >= kNPtagTitleMax) {
        r->state = 5;
      }
      break;
    case 3: {  // a quoted title, read both ways until one is known to be its reading
      bool readAhead = r->older == 3;
      bool olderEnds = false;
      if (!readAhead) olderStep(r, c, &olderEnds);
      if (r->doubled < 2) doubledStep(r, c);
      if (r->doubled == 2) {
        r->state = 5;
        *ends = lineEnd;
        if (readAhead) step = kDoubledRow;
      } else if (r->doubled == 3) {
        if (readAhead) return kOlderRow;
        *ends = olderEnds;
        if (r->older == 2) r->state = 5;
      } else if (olderEnds) {
        r->older = 3;
        step = kReadAhead;
      }
      break;
    }
    case 5:  // the rest of the row
      *ends = lineEnd;
      break;
  }
  if (*ends) r->state = 0;
  return step;
}

// Row ends found by a reading read ahead: they hold once the readings before it are done.
void noteEnd(int* first, int* last, int at) {
  if (*first < 0) *first = at;
  *last = at;
}

}  // namespace

int npTagRowScanFeed(NPtagRowScan* scan, const char* text, int from, int length, int* first) {
  int firstEnd = -1;
  int last = -1;
  for (int j = 1; j <= scan->ahead; j++) scan->reads[j].first = scan->reads[j].last = -1;
  for (int i = from; i < length; i++) {
    char c = text[i];
    int n = scan->ahead + 1;
    for (int j = 0; j < n;) {
      NPtagRowRead* r = &scan->reads[j];
      bool ends = false;
      Step step = stepRead(r, c, &ends);
      if (step == kOlderRow) {
        NPtagRowRead* next = r + 1;
        if (j == 0) {
          if (next->first >= 0) {
            noteEnd(&firstEnd, &last, next->first);
            last = next->last;
          }
        } else {
          if (r->first >= 0) next->first = r->first;
          if (next->last < 0) next->last = r->last;
        }
        memmove(r, next, sizeof *r * (size_t)(scan->ahead - j));
        scan->ahead--;
        n--;
        continue;  // the reading now at j takes c too
      }
      if (step == kDoubledRow) {
        scan->ahead = j;
        n = j + 1;
      } else if (step == kReadAhead && scan->ahead + 1 < kNPtagRowReads) {
        NPtagRowRead* next = &scan->reads[++scan->ahead];
        *next = NPtagRowRead{};
        next->first = next->last = i;  // the older row end, once the title reads so
      }
      if (ends) {
        if (j == 0)
          noteEnd(&firstEnd, &last, i);
        else
          noteEnd(&r->first, &r->last, i);
      }
      j++;
    }
  }
  if (first) *first = firstEnd;
  return last;
}
