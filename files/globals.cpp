// The globals file: the globals map written as a map item CSV, read back into the settings.
#include "files/globals.h"


#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/lock.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "files/csv_writer.h"
#include "files/file.h"
#include "files/map_item.h"
#include "files/node_csv.h"
#include "files/tag_csv.h"
#include "platform/save_file.h"

namespace {

// Applies the window settings of a globals file just read (registered by the window code).
NPwindowFn gWindowHook = nullptr;

const char kGlobalsHeader[] =
    "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";

}  // namespace

void npSetWindowHook(NPwindowFn apply) { gWindowHook = apply; }

bool npMapFilePath(char* path, int size, const char* name, int mapType, NPdata* data) {
  if (!path || size <= 0) return false;
  path[0] = '\0';
  const char* typeName = npMapTypeName(mapType, data);
  if (!typeName || !name) return false;
  int n = snprintf(path, (size_t)size, "%s%s%s%s", data->io.file.csvPath, name, typeName, ".csv");
  if (n < 0 || n >= size) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// ---- Writing ----

int npMapGlobalsToText(char* buffer, int size, NPdata* data) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  int length = 0;
  int header = (int)sizeof kGlobalsHeader - 1;
  if (header >= size) return 0;
  memcpy(buffer, kGlobalsHeader, (size_t)header + 1);
  length = header;

  NPmap* map = &data->map;
  char text[kNPmapValueTextMax];
  char value[2 * kNPmapValueTextMax];
  for (int i = 1; map->globalsMap && i <= map->globalsMapCount; i++) {
    NPmapItem* item = &map->globalsMap[i];
    npMapValueToStr(text, (int)sizeof text, item);
    // a quote in the value is written doubled, as CSV does, so it reads back whole
    int n = 0;
    for (const char* c = text; *c && n < (int)sizeof value - 2; c++) {
      value[n++] = *c;
      if (*c == '"') value[n++] = '"';
    }
    value[n] = '\0';
    n = snprintf(buffer + length, (size_t)(size - length),
                     "%d,\"%.255s\",%d,\"%.255s\",\"%.31s\",%d,\"%.255s\",\"%.255s\",\"%s\"\n", i,
                     item->mapPathA, item->itemA, item->elementA, item->typeTagA,
                     item->permissions, item->name, item->desc, value);
    if (n < 0 || n >= size - length) {
      buffer[length] = '\0';  // only whole rows
      break;
    }
    length += n;
  }
  return length;
}

long long npSaveMapCSV(const char* name, int mapType, NPdata* data) {
  char path[kNPpathMax];
  if (!npMapFilePath(path, (int)sizeof path, name, mapType, data)) return 0;
  char msg[kNPpathMax + 32];
  snprintf(msg, sizeof msg, "Save: %s", path);
  npPostMsg(msg, kNPmsgStatus, data);

  if (mapType == kNPmapNode) return npWriteNodeFile(path, data);
  return npWriteMapFile(path, mapType, data);
}

long long npWriteMapFile(const char* path, int mapType, NPdata* data) {
  NPcsvWriter out;
  if (!npCsvWriterInit(&out, nullptr, kNPmapRowTextMax, data)) {
    npCsvWriterFree(&out);
    return 0;
  }
  NPsaveFile save;
  if (!npSaveOpen(&save, path, data)) {
    npPrintf("err 4215 - file open failed, cannot write file\n");
    npCsvWriterFree(&out);
    return 0;
  }
  out.file = &save;

  npPrintf("Writing...");
  long long produced = npMapToCSV(&out, mapType, data);
  if (produced > 0) npPrintf(".");
  bool written = npCsvWriterFinish(&out) && produced > 0;
  long long count = out.total;
  npPrintf("\n");
  if (!written || count <= 0) {
    npPrintf("err 4326 - file write failure, zero bytes written\n");
    // no text (its work memory could not be had) never replaces the earlier file
    npSaveFail(&save, out.error ? out.error : ENOMEM);
    written = false;
  }
  // the earlier file stays in place unless the whole text reached the disk
  if (!npSaveCommit(&save, data)) {
    if (written) npPostMsg("err 4327 - file close failure", kNPmsgErr, data);
    written = false;
  } else {
    npPrintf("Bytes Written: %lld\n\n", count);
  }
  npCsvWriterFree(&out);
  return written ? count : 0;
}

// ---- Reading ----

namespace {

enum { kMapRowFields = 9, kTypeTagMax = 32 };

// One row of a map file split at its commas (quotes do not protect a comma, except in the value,
// which runs to the row's end).
struct MapRowFields {
  const char* start[kMapRowFields];
  const char* end[kMapRowFields];
  int count;
};

void splitMapRow(const char* row, const char* rowEnd, MapRowFields* f) {
  f->count = 0;
  const char* p = row;
  f->start[f->count] = p;
  while (p < rowEnd) {
    if (*p == ',' && f->count < kMapRowFields - 1) {
      f->end[f->count] = p;
      f->count++;
      f->start[f->count] = p + 1;
    }
    p++;
  }
  f->end[f->count] = rowEnd;
  f->count++;
}

// A field without its surrounding quotes: from after an opening quote to the next quote.
void unquote(const char** start, const char** end) {
  const char* s = *start;
  const char* e = *end;
  while (s < e && (*s == ' ' || *s == '\t')) s++;
  if (s < e && *s == '"') {
    s++;
    const char* q = (const char*)memchr(s, '"', (size_t)(e - s));
    if (q) e = q;
  }
  *start = s;
  *end = e;
}

// The value field: from after its opening quote to the closing quote, with each doubled quote
// read as one; a value without an opening quote is taken as it stands. The length written.
int unquoteValue(char* dest, int size, const char* s, const char* e) {
  while (s < e && (*s == ' ' || *s == '\t')) s++;
  int n = 0;
  if (s < e && *s == '"') {
    for (s++; s < e && n < size - 1; s++) {
      if (*s == '"') {
        if (s + 1 < e && s[1] == '"') {
          dest[n++] = '"';
          s++;
          continue;
        }
        break;  // the closing quote
      }
      dest[n++] = *s;
    }
  } else {
    for (; s < e && n < size - 1; s++) dest[n++] = *s;
  }
  dest[n] = '\0';
  return n;
}

void copyField(char* dest, int size, const char* s, const char* e) {
  int n = (int)(e - s);
  if (n > size - 1) n = size - 1;
  if (n < 0) n = 0;
  memcpy(dest, s, (size_t)n);
  dest[n] = '\0';
}

// A signed integer at the start of [s, e): blanks, a sign, at least one digit; what follows the
// digits is not read. False without a digit.
bool readSignedInt(const char* s, const char* e, long long* value) {
  while (s < e && (*s == ' ' || *s == '\t')) s++;
  bool negative = false;
  if (s < e && (*s == '-' || *s == '+')) {
    negative = *s == '-';
    s++;
  }
  if (s >= e || *s < '0' || *s > '9') return false;
  long long v = 0;
  while (s < e && *s >= '0' && *s <= '9') {
    if (v < 10000000000LL) v = v * 10 + (*s - '0');
    s++;
  }
  *value = negative ? -v : v;
  return true;
}

bool readFloat(const char* s, const char* e, float* value) {
  char text[64];
  copyField(text, (int)sizeof text, s, e);
  char* after = nullptr;
  errno = 0;
  float v = strtof(text, &after);
  if (after == text || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Reads the value text of one row into its item by the item's own type tag; the setting is
// changed only when every component is good. Prints what it stored; true when it stored it.
bool applyMapValue(NPmapItem* item, const char* fileTag, const char* value, const char* valueEnd) {
  const char* tag = item->typeTagA ? item->typeTagA : "";
  if (strcmp(fileTag, tag) != 0)
    npPrintf("warn 8334 - type tag %.20s of %.40s is not the item's %.8s, read as %.8s\n", fileTag,
             item->elementA, tag, tag);
  if (!item->mapRef) return false;  // a setting that does not exist yet (no database host)

  if (item->valueType == kNPtypeString || tag[0] == 's') {
    int length = (int)(valueEnd - value);
    if (length == 0 && npMapItemKeepsWhenEmpty(item)) {
      // scene sets write the password empty, older files the whole host: keep what is in use
      if (npMapItemIsSecret(item))
        npPrintf("\n");
      else
        npPrintf(" %.20s\n", (const char*)item->mapRef);
      return false;
    }
    int stored = npMapItemSetText(item, value, length);
    if (stored < 0) return false;
    if (stored < length)
      npPrintf("warn 8336 - value of %.40s cut to %d characters\n", item->elementA, stored);
    if (npMapItemIsSecret(item))
      npPrintf("\n");
    else
      npPrintf(" %.20s\n", (const char*)item->mapRef);
    return true;
  }

  int letters = (int)strlen(tag);
  if (letters > kNPmapComponentMax) letters = kNPmapComponentMax;
  unsigned char words[kNPmapComponentMax][4];
  char printed[kNPmapComponentMax * 24 + 1] = {0};
  int printedLength = 0;
  const char* p = value;
  for (int i = 0; i < letters; i++) {
    const char* comma = (const char*)memchr(p, ',', (size_t)(valueEnd - p));
    const char* partEnd = comma ? comma : valueEnd;
    bool good = false;
    if (tag[i] == 'i') {
      long long v = 0;
      good = readSignedInt(p, partEnd, &v) && npMapItemIntInRange(item, i, v);
      if (good) {
        int iv = (int)v;
        memcpy(words[i], &iv, 4);
        printedLength += snprintf(printed + printedLength, sizeof printed - printedLength, " %d",
                                  iv);
      }
    } else if (tag[i] == 'f') {
      float fv = 0;
      good = readFloat(p, partEnd, &fv);
      if (good) {
        memcpy(words[i], &fv, 4);
        printedLength += snprintf(printed + printedLength, sizeof printed - printedLength, " %f",
                                  fv);
      }
    }
    if (!good) {
      char text[48];
      copyField(text, (int)sizeof text, value, valueEnd);
      npPrintf("warn 8335 - bad or out of range value for %.40s: %.40s, kept\n", item->elementA,
               text);
      return false;
    }
    p = comma ? comma + 1 : valueEnd;
  }
  for (int i = 0; i < letters; i++) npMapItemSetWord(item, i, words[i]);
  npPrintf("%s\n", printed);
  return true;
}

// Where a window setting of the record is read into instead (see NPwindowSettings), or NULL for
// any other setting.
void* windowStage(const NPmapItem* item, NPwindowSettings* window, int* size, int* bit,
                  NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (item->mapRef == (void*)&gl->fullscreen) {
    *size = (int)sizeof window->fullscreen;
    *bit = kNPwindowHasFull;
    return &window->fullscreen;
  }
  if (item->mapRef == (void*)&gl->position_xy) {
    *size = (int)sizeof window->position_xy;
    *bit = kNPwindowHasPosition;
    return window->position_xy;
  }
  if (item->mapRef == (void*)&gl->window_size_xy) {
    *size = (int)sizeof window->window_size_xy;
    *bit = kNPwindowHasSize;
    return window->window_size_xy;
  }
  return nullptr;
}

// One value for an item, a window setting into window.
void applyItemValue(NPmapItem* item, const char* fileTag, const char* value, const char* valueEnd,
                    NPwindowSettings* window, NPdata* data) {
  int size = 0, bit = 0;
  void* stage = windowStage(item, window, &size, &bit, data);
  if (!stage) {
    applyMapValue(item, fileTag, value, valueEnd);
    return;
  }
  NPmapItem staged = *item;
  staged.mapRef = stage;
  staged.mapRefSize = size;
  if (applyMapValue(&staged, fileTag, value, valueEnd)) window->has |= bit;
}

// Hands the window settings read to the window code, or without it writes them in.
void handWindowSettings(const NPwindowSettings* window, NPdata* data) {
  if (gWindowHook)
    gWindowHook(window, data);
  else
    npWindowSettingsToRecord(window, data);
}

// The row's item and type tag, or NULL after the row's message.
NPmapItem* rowItem(const char* element, const char* fileTag, NPdata* data) {
  NPmapItem* item = npMapElementToItem(element, data);
  if (!item) {
    if (strcmp(element, "item_count") != 0)  // the count row is never applied
      npPrintf("warn 8324 - unknown npMapItemPtr element\n");
    return nullptr;
  }
  if (fileTag[0] != 'i' && fileTag[0] != 'f' && fileTag[0] != 's') {
    npPrintf("err 8333 - unknown type tag: %.20s\n", fileTag);
    return nullptr;
  }
  return item;
}

// One row of a map file (without its line end).
void readMapRow(const char* row, const char* rowEnd, NPwindowSettings* window, NPdata* data) {
  MapRowFields f;
  splitMapRow(row, rowEnd, &f);
  if (f.count < kMapRowFields) {
    if (rowEnd > row) npPrintf("warn 8325 - map row has %d of 9 columns, skipped\n", f.count);
    return;
  }
  const char* s = f.start[3];
  const char* e = f.end[3];
  unquote(&s, &e);
  char element[kNPmapNameCompare + 1];
  copyField(element, (int)sizeof element, s, e);

  s = f.start[4];
  e = f.end[4];
  unquote(&s, &e);
  char fileTag[kTypeTagMax];
  copyField(fileTag, (int)sizeof fileTag, s, e);

  // The value runs to the row's end; a doubled quote inside it stands for one quote.
  char value[kNPmapRowTextMax];
  int valueLength = unquoteValue(value, (int)sizeof value, f.start[8], f.end[8]);

  NPmapItem* item = rowItem(element, fileTag, data);
  if (item) applyItemValue(item, fileTag, value, value + valueLength, window, data);
}

}  // namespace

void npWindowSettingsToRecord(const NPwindowSettings* window, NPdata* data) {
  NPgl* gl = &data->io.gl;
  if (window->has & kNPwindowHasFull) gl->fullscreen = window->fullscreen;
  if (window->has & kNPwindowHasPosition) {
    gl->position_xy.x = window->position_xy[0];
    gl->position_xy.y = window->position_xy[1];
  }
  if (window->has & kNPwindowHasSize) {
    gl->window_size_xy.x = window->window_size_xy[0];
    gl->window_size_xy.y = window->window_size_xy[1];
  }
}

bool npSetMapItemText(const char* element, const char* typeTag, const char* value, NPdata* data) {
  if (!data) data = gData;
  if (!data || !element || !typeTag || !value) return false;
  char tag[kTypeTagMax];
  snprintf(tag, sizeof tag, "%s", typeTag);
  NPmapItem* item = rowItem(element, tag, data);
  if (!item) return false;
  NPwindowSettings window = {};
  {
    NPsceneGuard hold;
    applyItemValue(item, tag, value, value + strlen(value), &window, data);
  }
  if (window.has) handWindowSettings(&window, data);
  return true;
}

int npLoadMapCSV(const char* path, NPdata* data) {
  if (!data) data = gData;
  if (!data) return 0;
  // Up to one 8 MiB block, however small the read block is made.
  int blockSize = npFileBlockSize() > kNPfileBlockSize ? npFileBlockSize() : kNPfileBlockSize;
  char* buffer = (char*)malloc((size_t)blockSize + 1);
  if (!buffer) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", blockSize);
    return 0;
  }
  FILE* file = npFileOpen(path, "r", data);
  if (!file) {
    free(buffer);
    return 0;
  }
  int count = npFileRead(buffer, file);
  if (count > 0 && npFileBlockSize() < blockSize) {
    size_t more;
    while (count < blockSize &&
           (more = fread(buffer + count, 1, (size_t)(blockSize - count), file)) > 0)
      count += (int)more;
  }
  npFileClose(file);
  if (count <= 0) {
    free(buffer);
    return 0;
  }
  buffer[count] = '\0';

  // a spreadsheet's UTF-8 byte-order mark before the header is no part of it
  const char* start = buffer;
  if (count >= 3 && memcmp(buffer, "\xEF\xBB\xBF", 3) == 0) start += 3;
  const char* text = npSkipBlanks(start, count - (int)(start - buffer));
  if (!text) {
    npPostMsg("err 8311 - file buffer is blank", kNPmsgErr, data);
    free(buffer);
    return 0;
  }
  int length = count - (int)(text - buffer);
  int mapType = npMapTypeFromHeader(text, data);

  int lastBreak = npLastLineBreak(text, length);
  if (lastBreak == 0) {  // the text starts with no blank, so 0 means none
    npPrintf("err 8312 - no EOL in file chunk\n");
    free(buffer);
    return 0;
  }

  int result = 0;
  NPwindowSettings window = {};
  int rowStart = npLineLength(text, length);
  if (rowStart < lastBreak) {
    result = 1;
    NPsceneGuard hold;  // a load thread writes the settings between two frames
    int at = rowStart;
    while (at < lastBreak) {
      int rowLength = 0;
      while (at + rowLength < lastBreak && text[at + rowLength] != '\n' &&
             text[at + rowLength] != '\r')
        rowLength++;
      readMapRow(text + at, text + at + rowLength, &window, data);
      at += rowLength;
      while (at < lastBreak && (text[at] == '\n' || text[at] == '\r')) at++;
      if (at == lastBreak) break;
    }
  }
  free(buffer);

  if (mapType == kNPmapGlobals) handWindowSettings(&window, data);
  return result;
}

void npLoadGlobals(NPdata* data) {
  npInitMapItems(data);
  // the same name the save below writes
  char path[kNPpathMax];
  npMapFilePath(path, (int)sizeof path, "qaro", kNPmapGlobals, data);
  if (npLoadMapCSV(path, data) == 1) {
    npPrintf("Loaded %s\n\n", path);
    return;
  }
  if (npSaveMapCSV("qaro", kNPmapGlobals, data) > 0) npPrintf("Saved %s\n\n", path);
}

// The globals map's rows for npMapToCSV.
long long npMapGlobalsToCSV(NPcsvWriter* out, NPdata* data) {
  if (!out || !data) return 0;
  int size = kNPmapRowTextMax * (data->map.globalsMapCount + 2);
  char* text = npCsvWriterReserve(out, (size_t)size);
  if (!text) return 0;
  int length = npMapGlobalsToText(text, size, data);
  npCsvWriterAdvance(out, (size_t)length);
  return length;
}
