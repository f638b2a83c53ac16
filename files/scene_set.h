// Scene sets: a globals file, a node table and a tag table named from one scene name.
#pragma once

struct NPdata;

// The quick slots of commands 9, 10 and 11.
#define kNPsceneSlot1 "qaro0001"
#define kNPsceneSlot2 "qaro0002"
#define kNPsceneSlot3 "qaro0003"

// Asks for a thumbnail of the next frame ("usr/images/<name>.tiff") and writes the three files
// of the set into the CSV folder. The sum of the three writes' results.
long long npSaveScene(const char* name, NPdata* data);

// Reads the set's globals file at once (its window settings applied), then starts the loads of
// its node table and tag table, each on a load thread of its own. The globals read's result plus
// the two load starts' results.
int npOpenScene(const char* name, NPdata* data);
