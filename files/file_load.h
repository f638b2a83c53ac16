// Opening a file by its type, and the file load thread that reads a CSV table in blocks,
// recognises it by its header and hands its rows to the node or tag reader.
// The files layer (CSV tables, file types, the load thread, map items, the globals file, scene
// sets, FileViz) calls core and platform only; what a load must tell the layers above (channels,
// render) goes through hooks they register at start-up (npFileSetLoadHooks, npSetWindowHook).
#pragma once

struct NPdata;
struct NPfileLoad;

// Opens a file: an image becomes the current node's texture, a table loads on a thread of its
// own, a 3D model is ignored. 0, or 1 when the thread's argument cannot be allocated.
int npLoadFileByType(const char* path, NPdata* data);

// The thread procedure of a table load; it owns and frees its NPfileLoadArg.
void npFileLoadThread(void* argument);

// Recognises a table by its header line. Sets *fileType (12) and *mapType and returns the
// text after the header's line end; with no known header leaves both as they were and returns
// the first character that is not a blank; for a text under 40 bytes sets both to 0.
const char* npGetMapType(int* fileType, int* mapType, const char* text, int length,
                         NPdata* data);

// Reads a block of rows of the load's map type (header removed; text[length] a line end or the
// terminator). The rows read, also kept in the load (and in tagRowCount for tags).
int npLoadMapBlock(NPfileLoad* load, const char* text, int length, NPdata* data);

// The end of a load: for a node table the sort, the selection, the channel re-subscription and
// the tag sync when the tags are ready; for a tag table the tag sync when the nodes are ready.
void npLoadSync(NPfileLoad* load, NPdata* data);

// Syncs the record tags to the nodes when the nodes are ready, else marks the tags ready.
void npSyncTagsWhenReady(NPfileLoad* load, NPdata* data);

// What the loader hands to the layers above it, registered at start-up: the end of a node
// table's sort (the channel map re-subscribes the new nodes) and an image file opened (made a
// texture: its name, or 0). Either may be NULL.
typedef void (*NPnodeLoadDoneFn)(NPdata* data);
typedef int (*NPimageOpenFn)(const char* path, NPdata* data);
void npFileSetLoadHooks(NPnodeLoadDoneFn nodesLoaded, NPimageOpenFn openImage);

// Brackets the start of loads that belong together (a scene open's node and tag tables): no
// tag sync runs until the batch has ended, so a load that ends before its partner has even
// started cannot pair with flags left by an earlier, unrelated load.
void npFileLoadBatchBegin(void);
void npFileLoadBatchEnd(NPdata* data);

// Load threads running or about to run.
int npFileLoadsRunning(void);

// The node-load turn: node table loads share the load sort table, so one runs at a time. A load
// on the main thread (a database load) must not wait for it while it holds the scene lock that a
// load thread needs to finish: it tries, and true means it has the turn until npNodeLoadTurnEnd.
// False while a load thread runs or holds the turn.
bool npNodeLoadTurnTry(void);
void npNodeLoadTurnEnd(void);
// Waits until no load thread runs (tests, benchmarks and the end of the run).
void npFileLoadWait(void);
