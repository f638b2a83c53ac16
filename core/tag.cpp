// Text tags, record tags and the tag store.
#include "core/tag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/msg.h"
#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"

namespace {

NPtags* tagStore(NPdata* data) { return &data->io.gl.overlay.tags; }

}  // namespace

// The three counters start at zero together: indexedCount may never pass recordCount, as it marks
// how far recordList has been entered in recordIndex.
void npInitTags(NPtags* tags) {
  tags->textTagList = (NPnode**)npTableAlloc(kNPtagListMax, sizeof(NPnode*),
                                            "err 4278 - malloc failed to allocate tags node list\n");
  tags->recordList = (NPrecordTag**)npTableAlloc(
      kNPrecordListMax, sizeof(NPrecordTag*), "err 4279 - malloc failed to allocate record tag list\n");
  tags->recordIndex = (int*)npTableAlloc(kNPtagIndexSize, sizeof(int),
                                        "err 4279 - malloc failed to allocate record tag list\n");
  tags->textTagCount = 0;
  tags->recordCount = 0;
  tags->indexedCount = 0;
}

void npFreeTags(NPtags* tags) {
  // The records go first, while the list that points to them still exists. Text tags are not freed
  // here; they hang on their nodes.
  if (tags->recordList)
    for (int i = tags->recordCount - 1; i >= 0; i--) npNodeBlockFree(tags->recordList[i]);
  npNodeBlockFree(tags->recordIndex);
  npNodeBlockFree(tags->recordList);
  npNodeBlockFree(tags->textTagList);
  tags->recordIndex = nullptr;
  tags->recordList = nullptr;
  tags->textTagList = nullptr;
  tags->recordCount = tags->indexedCount = tags->textTagCount = 0;
}

void npInitTextTag(NPtextTag* tag) {
  if (!tag) return;
  // Wipes any title and description already there, so this is for a new tag; the non-zero defaults
  // follow.
  memset(tag, 0, sizeof(*tag));
  tag->settingA = 2;
  tag->settingB = 1;
  tag->settingC = 1.0f;
  tag->textColor = {255, 255, 255, 180};
  tag->boxColor = {0, 0, 0, 85};
  tag->borderColor = {255, 255, 255, 64};
}

// The new tag is not in the store yet; npAddTag puts it there.
NPrecordTag* npNewTag(void) {
  NPrecordTag* tag = (NPrecordTag*)gNodeCalloc(1, sizeof(NPrecordTag));
  if (!tag) {
    npPrintf("err 4279 - malloc failed to create npNewTag\n");
    return nullptr;
  }
  tag->size = kNPrecordTagSize;
  return tag;
}

// A stored tag is released by npFreeTags. When the list is full the tag is not taken over and
// remains the caller's.
void npAddTag(NPrecordTag* tag, NPdata* data) {
  NPtags* tags = tagStore(data);
  if (!tag || !tags->recordList) return;
  if (tags->recordCount >= kNPtagMax) {
    npPostMsg("error 4834 - kNPtagMax exceeded", kNPmsgErr, data);
    return;
  }
  tags->recordList[tags->recordCount++] = tag;
}

// ---- Record tag index ----

// (record_id, table_id) -> the first stored tag with those keys. Readers fill a tag's keys after
// adding it, so tags are indexed when a lookup comes, not when added.

namespace {

// The arithmetic is unsigned so that it may wrap. The final mask reaches every slot only if
// kNPtagIndexSize is a power of two.
unsigned tagHash(int recordID, int tableID) {
  unsigned h = (unsigned)recordID * 0x9E3779B1u ^ ((unsigned)tableID * 0x85EBCA77u + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h & (kNPtagIndexSize - 1);
}

// Open addressing with linear probing. A slot holds the list index plus one, so 0 can mean empty:
// the tag at list index 4 is stored as 5. The probe stops only at a match or an empty slot, so the
// table must stay larger than the number of distinct keys.
void indexTag(NPtags* tags, int listIndex) {
  NPrecordTag* tag = tags->recordList[listIndex];
  if (!tag) {
    npPrintf("err 2985 - npSetNodeTag null tag in recordList\n");
    return;
  }
  unsigned slot = tagHash(tag->record_id, tag->table_id);
  while (tags->recordIndex[slot]) {
    NPrecordTag* stored = tags->recordList[tags->recordIndex[slot] - 1];
    if (stored && stored->record_id == tag->record_id && stored->table_id == tag->table_id)
      return;  // the first stored keeps the key
    slot = (slot + 1) & (kNPtagIndexSize - 1);
  }
  tags->recordIndex[slot] = listIndex + 1;
}

// Each tag is entered once, under the keys it has at that moment. A key changed afterwards is not
// noticed until npReindexTags runs.
void indexNewTags(NPtags* tags) {
  while (tags->indexedCount < tags->recordCount) indexTag(tags, tags->indexedCount++);
}

}  // namespace

void npReindexTags(NPtags* tags) {
  if (!tags->recordIndex) return;
  // Clearing every slot also drops entries filed under old keys; resetting indexedCount then makes
  // the whole list count as new.
  memset(tags->recordIndex, 0, sizeof(int) * kNPtagIndexSize);
  tags->indexedCount = 0;
  indexNewTags(tags);
}

NPrecordTag* npFindRecordTag(int recordID, int tableID, NPdata* data) {
  NPtags* tags = tagStore(data);
  if (!tags->recordList || !tags->recordIndex) return nullptr;
  // Catches up with tags added since the last lookup; without it they would not be found.
  indexNewTags(tags);
  // Probes in the same order as indexTag. Slots are never emptied singly, so an empty one proves
  // that the key is absent.
  unsigned slot = tagHash(recordID, tableID);
  while (tags->recordIndex[slot]) {
    NPrecordTag* stored = tags->recordList[tags->recordIndex[slot] - 1];
    if (stored && stored->record_id == recordID && stored->table_id == tableID) return stored;
    slot = (slot + 1) & (kNPtagIndexSize - 1);
  }
  return nullptr;
}

// ---- Text tags ----

namespace {

// Copies at most max characters of src (which need not be terminated within srcSize).
int copyText(char* dst, int max, const char* src, size_t srcSize) {
  // dst needs room for max + 1 bytes, as the terminator is written after the text.
  size_t n = strnlen(src, srcSize);
  if (n > (size_t)max) n = (size_t)max;
  memcpy(dst, src, n);
  dst[n] = '\0';
  return (int)n;
}

// Writes "id: " and the id, as "id: %d" would; every new node's title, so no printf.
int idTitle(char* title, int id) {
  char digits[12];
  int n = 0;
  // Negating as unsigned also handles the lowest int, whose magnitude does not fit in an int.
  unsigned v = id < 0 ? 0u - (unsigned)id : (unsigned)id;
  do {
    // Digits come out lowest first and are copied back in reverse: 42 is held as "2", "4" and
    // gives "id: 42", length 6. The do loop lets id 0 still yield one digit.
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  memcpy(title, "id: ", 4);
  int length = 4;
  if (id < 0) title[length++] = '-';
  while (n > 0) title[length++] = digits[--n];
  title[length] = '\0';
  return length;
}

// The node must already have its text tag; both callers see to that through npEnsureTextTag. The
// layout comes last because it measures the title just written.
void fillNodeTag(NPnode* node, NPdata* data) {
  if (node->record_id == 0) {
    NPtextTag* text = node->textTag;
    text->titleSize = idTitle(text->title, node->id);
  } else {
    npSetNodeTag(node, data);
  }
  npLayoutTag(node->textTag);
}

// Index of the first c in text[from, to), or -1.
int findChar(const char* text, int from, int to, char c) {
  for (int i = from; i < to; i++)
    if (text[i] == c) return i;
  return -1;
}

}  // namespace

// Fills the texts only. The box size and link range stay those of the old title until npLayoutTag
// runs.
void npSetNodeTag(NPnode* node, NPdata* data) {
  if (!node || !node->textTag) return;
  NPtextTag* text = node->textTag;
  NPrecordTag* tag = npFindRecordTag(node->record_id, node->table_id, data);
  if (tag) {
    text->titleSize = copyText(text->title, kNPtagTitleMax, tag->title, sizeof(tag->title));
    text->descSize = copyText(text->description, kNPtextTagDescMax, tag->description,
                              sizeof(tag->description));
  } else {
    // No stored tag has these keys, so the title names the record, as in "record: 57", and the old
    // description is cleared.
    text->titleSize = snprintf(text->title, sizeof(text->title), "record: %d", node->record_id);
    text->description[0] = '\0';
    text->descSize = 0;
  }
}

bool npEnsureTextTag(NPnode* node) {
  // An existing tag is kept with its colours and settings; only a new one gets the defaults.
  if (node->textTag) return true;
  node->textTag = (NPtextTag*)gNodeCalloc(1, sizeof(NPtextTag));
  if (!node->textTag) {
    npPrintf("err 4221 - malloc failed to create text tag\n");
    return false;
  }
  npInitTextTag(node->textTag);
  return true;
}

void npUpdateNodeTag(NPnode* node, NPdata* data) {
  if (!node || !npEnsureTextTag(node)) return;
  fillNodeTag(node, data);
}

void npLayoutTag(NPtextTag* tag) {
  if (!tag) return;
  // Ends the title inside its buffer before strlen reads it; titleSize is then measured afresh,
  // whatever the writer had set.
  tag->title[kNPtagTitleMax] = '\0';
  int size = (int)strlen(tag->title);
  tag->titleSize = size;
  tag->linkStart = 0;
  tag->linkEnd = 0;
  tag->visibleLength = size;

  // A link title, <a href="address">text</a>, shows only its text. Everything is searched
  // within the title; an anchor without its closing marks is shown whole.
  if (strncmp(tag->title, "<a href=\"", 9) == 0) {
    int quote = findChar(tag->title, 9, size, '"');
    // Steps over the quote and the ">" after it. If the quote is the last character, start lands
    // past size and the title is treated as plain.
    int start = quote >= 0 ? quote + 2 : -1;
    int close = (start >= 0 && start <= size) ? findChar(tag->title, start, size, '<') : -1;
    if (close >= 0) {
      tag->linkStart = start;
      // Both ends are inclusive. In <a href="x">Go</a> the quote is at 10, start is 12 and the "<"
      // is at 14, so linkEnd is 13 and two characters show.
      tag->linkEnd = close - 1;
      tag->visibleLength = tag->linkEnd - tag->linkStart + 1;
    }
  }
  // Nine units per visible character plus ten: "id: 42" gives 64, and the link text "Go" gives 28.
  tag->boxWidth = (float)(tag->visibleLength * 9 + 10);
  tag->boxHeight = 21.0f;
}

void npSyncTags(NPdata* data) {
  NPmap* map = &data->map;
  // Cleared before the allocation, so a failed sync also leaves both flags down.
  map->nodesReady = 0;
  map->tagsReady = 0;

  NPnode** nodes = (NPnode**)gNodeCalloc(kNPnodeMax, sizeof(NPnode*));
  if (!nodes) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", 16008800);
    return;
  }
  // Keys may have been written after the tags were indexed; start the index afresh.
  npReindexTags(tagStore(data));

  int count = 0;
  // Ids start at 1, so the gathered nodes always fit the array.
  if (map->nodeID)
    for (int id = 1; id < kNPnodeMax; id++)
      if (map->nodeID[id]) nodes[count++] = map->nodeID[id];
  for (int i = 0; i < count; i++) {
    NPnode* node = nodes[i];
    // a HUD item's tag is the text it shows (the tool's name, ...), no record's title
    if (node->type == kNodeHUD) continue;
    // A node whose tag cannot be allocated is skipped and the rest still get theirs.
    if (!npEnsureTextTag(node)) continue;
    fillNodeTag(node, data);
  }
  // The count is of all nodes gathered, including the HUD items and any skipped above.
  npPrintf("tag count J: %d\n", count);
  free(nodes);
}
