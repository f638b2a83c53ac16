// Text tags, record tags and the tag store.
#pragma once
#include "core/node.h"

enum {
  kNPtagTitleMax = 333,           // characters of a title, without its terminator
  kNPtextTagDescMax = 9,          // characters of a text tag's description
  kNPrecordTagDescMax = 11,       // characters of a record tag's description
  kNPtagListMax = 16383,          // text tags drawn in one frame
  kNPrecordListMax = 2097128,     // slots of the record tag list
  kNPtagMax = 2097127,            // a tag is refused when this many are stored
  kNPrecordTagSize = 372,
  kNPtagIndexSize = 4194304       // slots of the record tag index (a power of two, twice kNPtagMax)
};

// The text drawn beside a node; every node has one.
struct NPtextTag {
  int table_id;
  int record_id;
  char title[kNPtagTitleMax + 1];
  char description[kNPtextTagDescMax + 1];
  int titleSize;
  int descSize;
  int linkStart;                  // first character of a link title's text
  int linkEnd;                    // its last character
  int visibleLength;              // characters drawn
  int settingA;                   // three settings nothing reads
  int settingB;
  float settingC;
  float boxWidth;
  float boxHeight;
  NPubyteRGBA textColor;
  NPubyteRGBA boxColor;
  NPubyteRGBA borderColor;
};

// One record's title, keyed by record id and table id.
struct NPrecordTag {
  int id;
  int record_id;
  int table_id;
  char title[kNPtagTitleMax + 3];
  char description[kNPrecordTagDescMax + 1];
  int titleSize;
  int descSize;
  int size;                       // always 372
};

struct NPtags {
  NPnode** textTagList;           // kNPtagListMax: nodes whose tags are drawn this frame
  int textTagCount;
  NPrecordTag** recordList;       // kNPrecordListMax: the record tags, densely from 0
  int recordCount;
  // Index of recordList by (record_id, table_id): open addressing, slot = list index + 1, 0 empty.
  // Tags are indexed lazily (readers fill a tag's keys after adding it), up to indexedCount.
  int* recordIndex;
  int indexedCount;
};

void npInitTags(NPtags* tags);
// The end of the run: releases every record tag and the tag store's lists.
void npFreeTags(NPtags* tags);
void npInitTextTag(NPtextTag* tag);
// Gives the node a text tag with its defaults when it has none; false (after its message) when
// the block cannot be had.
bool npEnsureTextTag(NPnode* node);
NPrecordTag* npNewTag(void);
void npAddTag(NPrecordTag* tag, NPdata* data);
void npUpdateNodeTag(NPnode* node, NPdata* data);
void npSetNodeTag(NPnode* node, NPdata* data);
void npLayoutTag(NPtextTag* tag);
void npSyncTags(NPdata* data);

// The first stored record tag with these keys, or NULL.
NPrecordTag* npFindRecordTag(int recordID, int tableID, NPdata* data);
// Rebuilds the record tag index from the list (after tags' keys were changed in place).
void npReindexTags(NPtags* tags);
