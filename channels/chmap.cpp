// Channel maps, the channel file line reader, the property name table and the property lists.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "core/parse.h"

// ---- Lines and rows ----

int npChReadLine(FILE* file, char* line) {
  // Returns the number of characters kept, or -1 at the end of the file. kept counts what is
  // stored and consumed counts what is read, including quotes and line breaks.
  int kept = 0;
  int consumed = 0;
  if (!file) {
    line[0] = '\0';
    return -1;
  }
  // The limit is on characters read, so a longer line comes back in pieces, the rest on the next
  // call. The buffer needs kNPchLineMax + 1 characters, because the terminator may land at that
  // index.
  while (consumed < kNPchLineMax) {
    int c = getc(file);
    if (c == EOF) {
      line[0] = '\0';  // what was kept since the last line break is lost
      return -1;
    }
    consumed++;
    // Quotes vanish here, before the split, so a comma inside a quoted field still separates
    // fields.
    if (c == '"' || c == '\'') continue;
    if (c == '\r' || c == '\n') {
      // Blank lines, and the second half of a "\r\n" pair, are passed over because nothing has
      // been kept yet.
      if (kept > 0) break;
      continue;
    }
    line[kept++] = (char)c;
  }
  line[kept] = '\0';
  return kept;
}

// Splits in place: the fields point into line and last only until that buffer is used again. The
// array needs kNPchFieldMax + 1 pointers, one for the closing null. An empty line still gives one
// empty field, so a count of 0 from the row readers can only mean that no row was read.
int npChSplitLine(char* line, int length, char** fields) {
  // For example "1,5,2,ratio,0,0,1" loses its final 1 and still splits into seven fields, the last
  // one empty.
  if (length > 0) line[--length] = '\0';  // every line carries one spare last character
  int count = 0;
  fields[count++] = line;
  for (int i = 0; i < length; i++) {
    if (line[i] != ',') continue;
    line[i] = '\0';
    if (count >= kNPchFieldMax) break;  // the last kept field ends here
    fields[count++] = line + i + 1;
  }
  fields[count] = nullptr;
  return count;
}

// Null text, or text without leading digits, gives 0; reading stops at the first character that is
// not a digit.
int npChAtoi(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\v' || *text == '\f' ||
         *text == '\r')
    text++;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  // Unsigned arithmetic makes a number that is too long wrap instead of overflowing a signed int:
  // "4294967297" gives 1. A minus sign is applied at the end in the same way.
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + (uint32_t)(*text++ - '0');
  if (negative) value = 0u - value;
  return (int)value;
}

namespace {

int readRowFrom(FILE* file, char* line, char** fields) {
  int length = npChReadLine(file, line);
  if (length < 0) {
    fields[0] = nullptr;
    return 0;
  }
  return npChSplitLine(line, length, fields);
}

std::atomic<const NPchLineSource*> gLineSource{nullptr};

bool lineSourceLive(void) {
  // One load serves all the checks, so they look at the same source even if npChSetLineSource
  // changes the pointer meanwhile.
  const NPchLineSource* lines = gLineSource.load();
  return lines && lines->read && lines->live && lines->live();
}

const double kLineWait = 0.1;  // seconds between two looks for a stop or a new file

// Waits for the next line of the OSC line source, looking every kLineWait for the end of
// the run or a new file, so the loading thread never waits for ever.
int readLineSourceRow(NPch* ch, NPdata* data) {
  while (!ch->loaderStop.load() && !npChSourceSwapPending(ch) && lineSourceLive()) {
    char* line = gLineSource.load()->read(data, kLineWait);
    // Null means that no line came within the wait; going round again repeats the stop, swap and
    // live checks.
    if (!line) continue;
    size_t length = strnlen(line, kNPchLineMax);
    // The text is copied because the split writes into it and the fields must outlive the source's
    // string, which this function has to free.
    memcpy(ch->trackLine, line, length);
    ch->trackLine[length] = '\0';
    free(line);
    return npChSplitLine(ch->trackLine, (int)length, ch->trackFields);
  }
  ch->trackFields[0] = nullptr;
  return 0;
}

}  // namespace

// Only the pointer is kept, so the source must stay valid while it is set. Null makes the OSC
// source inactive.
void npChSetLineSource(const NPchLineSource* source) { gLineSource.store(source); }

bool npChSourceActive(NPtrackSource* source) {
  switch (source->sourceMode.load()) {
    case kNPtrackSourceFile: return source->trackFile != nullptr;
    case kNPtrackSourceOSC: return lineSourceLive();
    default: return false;
  }
}

// Returns 0 when there is no row to give, which the loading loop takes as the end of the source.
// In OSC mode the call blocks until a line comes, the source goes, or a stop or a new file is
// pending.
int npChReadTrackRow(NPch* ch, NPdata* data) {
  if (!npChSourceActive(&ch->source)) {
    ch->trackFields[0] = nullptr;
    return 0;
  }
  if (ch->source.sourceMode.load() == kNPtrackSourceOSC) return readLineSourceRow(ch, data);
  return readRowFrom(ch->source.trackFile, ch->trackLine, ch->trackFields);
}

// Rows go to mapLine and mapFields for both files, so the loading thread's trackLine and
// trackFields are never touched from here.
int npChReadRow(NPch* ch, bool fromMap, NPdata* data) {
  (void)data;
  FILE* file = nullptr;
  if (fromMap)
    file = ch->source.mapFile;
  else if (!gChLoadThreadActive.load() && ch->source.sourceMode.load() == kNPtrackSourceFile)
    file = ch->source.trackFile;  // the loading thread owns the file while it runs
  if (!file) {
    ch->mapFields[0] = nullptr;
    return 0;
  }
  return readRowFrom(file, ch->mapLine, ch->mapFields);
}

// ---- The property name table ----

#define NP_FIELD(member) offsetof(NPnode, member)
// Adds the offset of a part inside its struct to the offset of that struct in the node, so that
// one table serves every node.
#define NP_PART(member, Type, part) (offsetof(NPnode, member) + offsetof(Type, part))

// The list kind must match the member's real type, since npChMapProperty casts the address by it.
// Names are those used in map files and may differ from the member: "interval" reaches samples.
// The row count must equal kNPchPropertyCount, or the search would compare against a null name.
const NPchProperty kNPchProperties[kNPchPropertyCount] = {
    {"translate_x", NP_PART(translate, NPfloatXYZ, x), kNPchListFloat},
    {"translate_y", NP_PART(translate, NPfloatXYZ, y), kNPchListFloat},
    {"translate_z", NP_PART(translate, NPfloatXYZ, z), kNPchListFloat},
    {"rotate_x", NP_PART(rotate, NPfloatXYZ, x), kNPchListFloat},
    {"rotate_y", NP_PART(rotate, NPfloatXYZ, y), kNPchListFloat},
    {"rotate_z", NP_PART(rotate, NPfloatXYZ, z), kNPchListFloat},
    {"scale_x", NP_PART(scale, NPfloatXYZ, x), kNPchListFloat},
    {"scale_y", NP_PART(scale, NPfloatXYZ, y), kNPchListFloat},
    {"scale_z", NP_PART(scale, NPfloatXYZ, z), kNPchListFloat},
    {"geometry", NP_FIELD(geometry), kNPchListInt},
    {"ratio", NP_FIELD(ratio), kNPchListFloat},
    {"topo", NP_FIELD(topo), kNPchListInt},
    {"facet", NP_FIELD(facet), kNPchListInt},
    {"color_index", NP_FIELD(color_index), kNPchListInt},
    {"color_r", NP_PART(color, NPubyteRGBA, r), kNPchListUbyte},
    {"color_g", NP_PART(color, NPubyteRGBA, g), kNPchListUbyte},
    {"color_b", NP_PART(color, NPubyteRGBA, b), kNPchListUbyte},
    {"color_a", NP_PART(color, NPubyteRGBA, a), kNPchListUbyte},
    {"color_shift", NP_FIELD(color_shift), kNPchListFloat},
    {"texture_id", NP_FIELD(texture_id), kNPchListInt},
    {"hide", NP_FIELD(hide), kNPchListUbyte},
    {"tag_mode", NP_FIELD(tag_mode), kNPchListInt},
    {"tag_offset_x", NP_PART(tag_offset, NPfloatXYZ, x), kNPchListFloat},
    {"tag_offset_y", NP_PART(tag_offset, NPfloatXYZ, y), kNPchListFloat},
    {"tag_offset_z", NP_PART(tag_offset, NPfloatXYZ, z), kNPchListFloat},
    {"translate_rate_x", NP_PART(translate_rate, NPfloatXYZ, x), kNPchListFloat},
    {"translate_rate_y", NP_PART(translate_rate, NPfloatXYZ, y), kNPchListFloat},
    {"translate_rate_z", NP_PART(translate_rate, NPfloatXYZ, z), kNPchListFloat},
    {"rotate_rate_x", NP_PART(rotate_rate, NPfloatXYZ, x), kNPchListFloat},
    {"rotate_rate_y", NP_PART(rotate_rate, NPfloatXYZ, y), kNPchListFloat},
    {"rotate_rate_z", NP_PART(rotate_rate, NPfloatXYZ, z), kNPchListFloat},
    {"scale_rate_x", NP_PART(scale_rate, NPfloatXYZ, x), kNPchListFloat},
    {"scale_rate_y", NP_PART(scale_rate, NPfloatXYZ, y), kNPchListFloat},
    {"scale_rate_z", NP_PART(scale_rate, NPfloatXYZ, z), kNPchListFloat},
    {"selected", NP_FIELD(selected), kNPchListInt},
    {"shader", NP_FIELD(shader), kNPchListInt},
    {"average", NP_FIELD(average), kNPchListInt},
    {"interval", NP_FIELD(samples), kNPchListInt},
    {"lineWidth", NP_FIELD(line_width), kNPchListFloat},
    {"pointSize", NP_FIELD(point_size), kNPchListFloat},
};

#undef NP_FIELD
#undef NP_PART

const NPchProperty* npChFindProperty(const char* name) {
  if (!name) return nullptr;
  for (const NPchProperty& property : kNPchProperties)
    if (strcmp(property.name, name) == 0) return &property;
  return nullptr;
}

// ---- Property lists ----

namespace {

// The raw address is kept, so a node's entries must be removed with npChForgetNode before its
// memory goes. Duplicates are not looked for: subscribing a node twice lists its properties twice.
void addMapping(NPchPropList* list, const char* kind, int trackOffset, void* address) {
  if (list->count >= kNPchPropMax) return;  // full: the entry is dropped without a word
  npPrintf("mapping %s trackOffset %d to memory address %p\n", kind, trackOffset, address);
  list->address[list->count] = address;
  list->trackOffset[list->count] = trackOffset;
  list->count++;
  // next follows count in every function that changes the list; with three entries it points at
  // address[3].
  list->next = &list->address[list->count];
}

void subscribeNodeCB(NPnode* node, NPdata* data) { npChSubscribeNode(node, data); }

}  // namespace

void npChAddFloatMapping(int trackOffset, float* address, NPdata* data) {
  addMapping(&data->io.ch.floatList, "float", trackOffset, address);
}

void npChAddUbyteMapping(int trackOffset, unsigned char* address, NPdata* data) {
  addMapping(&data->io.ch.ubyteList, "uchar", trackOffset, address);
}

void npChAddIntMapping(int trackOffset, int* address, NPdata* data) {
  addMapping(&data->io.ch.intList, "int", trackOffset, address);
}

void npChMapProperty(int trackOffset, NPnode* node, const char* name, NPdata* data) {
  if (!node || !name) return;
  npPrintf("Map trackOffset %d to property %s\n", trackOffset, name);
  const NPchProperty* property = npChFindProperty(name);
  if (!property) {
    npPrintf("unknown property '%s'\n", name);
    return;
  }
  // The table offset is in bytes, so the node is addressed as char before the offset is added.
  char* field = reinterpret_cast<char*>(node) + property->offset;
  switch (property->list) {
    case kNPchListFloat:
      npChAddFloatMapping(trackOffset, reinterpret_cast<float*>(field), data);
      break;
    case kNPchListUbyte:
      npChAddUbyteMapping(trackOffset, reinterpret_cast<unsigned char*>(field), data);
      break;
    default:
      npChAddIntMapping(trackOffset, reinterpret_cast<int*>(field), data);
      break;
  }
}

void npChClearList(NPchPropList* list) {
  // slots at or after count are clear already
  int count = list->count;
  // Keeps the loop inside the arrays whatever count holds.
  if (count > kNPchPropMax) count = kNPchPropMax;
  for (int i = 0; i < count; i++) {
    list->address[i] = nullptr;
    list->trackOffset[i] = 0;
  }
  list->count = 0;
  list->next = &list->address[0];
}

void npChSubscribeNode(NPnode* node, NPdata* data) {
  // Channel 0 means that the node takes no channel input.
  if (!node || node->ch_input_id == 0) return;
  NPch* ch = &data->io.ch;
  ch->nextTime = npChClock();  // the next frame plays a sample
  int channel = node->ch_input_id;
  // Every row of the node's channel adds an entry, so one channel can drive several properties:
  // rows 5,0,translate_x and 5,1,color_r put one entry in the float list and one in the ubyte
  // list.
  for (int i = 0; i < ch->chMapCount; i++) {
    const NPchMapRow& row = ch->chMap[i];
    if (row.channel_id == channel && row.attribute)
      npChMapProperty(row.track_id, node, row.attribute, data);
  }
  npPrintf("npChSubscribeNode, list of node property memory address goes from %p to %p\n",
           (void*)&ch->ubyteList.address[0], (void*)ch->ubyteList.next);
}

void npChUnsubscribeNode(NPchPropList* list, NPnode* node) {
  if (!list || !node) return;
  // An entry belongs to the node when its address lies within the node's bytes, so no property
  // names are needed. The comparison uses integers because ordering pointers into unrelated
  // objects is not defined.
  uintptr_t first = reinterpret_cast<uintptr_t>(node);
  uintptr_t end = first + sizeof(NPnode);
  int i = 0;
  while (i < list->count) {
    uintptr_t at = reinterpret_cast<uintptr_t>(list->address[i]);
    if (at < first || at >= end) {
      i++;
      continue;
    }
    // With four entries and a match at 1, entry 3 moves to slot 1 and count becomes 3. Slot 1 is
    // tested again because the moved entry may belong to the same node. The order of the list is
    // not kept.
    int last = list->count - 1;  // the last entry fills the gap; the same slot is looked at again
    list->address[i] = list->address[last];
    list->trackOffset[i] = list->trackOffset[last];
    list->address[last] = nullptr;
    list->trackOffset[last] = 0;
    list->count = last;
    list->next = &list->address[last];
  }
}

// A node's properties are spread over the three lists by type, so each list has to be searched.
void npChForgetNode(NPnode* node, NPdata* data) {
  if (!data) return;
  npChUnsubscribeNode(&data->io.ch.floatList, node);
  npChUnsubscribeNode(&data->io.ch.ubyteList, node);
  npChUnsubscribeNode(&data->io.ch.intList, node);
}

void npChSubscribeAll(NPdata* data) {
  NPch* ch = &data->io.ch;
  if (!npChIsMainThread()) {
    // The lists belong to playback on the main thread: it rebuilds them at its next frame.
    ch->subscribeAllRequest.store(1);
    return;
  }
  // Cleared before the rebuild, so a request that arrives during the walk stays set and is not
  // lost.
  ch->subscribeAllRequest.store(0);
  // Subscribing only appends, so without this every node would be listed again on top of its old
  // entries.
  npChEmptyLists(ch);
  npTraverseTree(subscribeNodeCB, data);
}

// The rows need not be sorted. With channels 2, 5 and 9, the one before 5 is 2, before 2 is 0, and
// before 0 is 9, so stepping down passes through 0 and wraps to the top.
int npChGetChannelBefore(NPch* ch, int channel) {
  int best = 0;
  bool found = false;
  for (int i = 0; i < ch->chMapCount; i++) {
    int id = ch->chMap[i].channel_id;
    if (channel == 0) {
      if (id > best) best = id;  // the highest channel above 0
    } else if (id < channel && (!found || id > best)) {
      best = id;
      found = true;
    }
  }
  return best;
}

int npChGetChannelAfter(NPch* ch, int channel) {
  int best = 0;
  // Needed because best starts at 0, and no id above a channel of 0 or more could be less than
  // that. With channels 2, 5 and 9, the one after 0 is 2 and after 9 is 0.
  bool found = false;
  for (int i = 0; i < ch->chMapCount; i++) {
    int id = ch->chMap[i].channel_id;
    if (id > channel && (!found || id < best)) {
      best = id;
      found = true;
    }
  }
  return best;
}

// ---- The channel map file ----

namespace {

enum { kMapRowMinFields = 4 };  // id, channel, track, attribute

}  // namespace

// Uses fields 1 to 3 only: "1,5,2,ratio,0,0,1" maps track 2 of channel 5 to ratio. The attribute
// name is not checked until a node subscribes.
void npChMapAddRow(char** fields, NPdata* data) {
  NPch* ch = &data->io.ch;
  int count = 0;
  while (count <= kNPchFieldMax && fields[count]) {
    npPrintf("token %s\n", fields[count]);
    count++;
  }
  if (count < kMapRowMinFields) {
    // no channel, track and attribute to read
    npPrintf("warn 4589 - channel map row of %d fields skipped\n", count);
    return;
  }
  int track = npChAtoi(fields[2]);
  int channel = npChAtoi(fields[1]);
  npPrintf("Mapped track offset %d to attribute %s\n", track, fields[3]);
  if (ch->chMapCount >= kNPchMapMax) return;  // full: dropped without a word
  NPchMapRow* row = &ch->chMap[ch->chMapCount];
  // The field points into the line buffer that the next row overwrites, so the row needs a copy of
  // its own. npChSubscribeNode passes over rows whose attribute is null.
  row->attribute = npNewStrcpy(fields[3], data);
  row->track_id = track;
  row->channel_id = channel;
  ch->chMapCount++;
}

bool npChFilePath(char* buffer, size_t size, const char* folder, const char* name,
                  const char* suffix) {
  if (!buffer || size == 0) return false;
  // The folder must bring its own separator: "csv/", "qaroch" and "0003" give
  // "csv/qaroch0003.csv".
  int n = snprintf(buffer, size, "%s%s%s.csv", folder ? folder : "", name ? name : "",
                   suffix ? suffix : "");
  // snprintf returns the full length even when it cuts the text. That example has 18 characters
  // and needs a size of at least 19; a cut path is emptied so that it cannot name another file.
  if (n < 0 || (size_t)n >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

