// Channels: channel maps binding channels to node properties, track files streamed into a
// circular buffer by a loading thread, and the playback that writes one sample every period.
// Calls core, platform and files (the file helpers).
#pragma once
#include <atomic>
#include <cstddef>

#include "channels/ch_types.h"

struct NPdata;
struct NPnode;

// ---- The channel clock: monotonic milliseconds, read from the platform clock (its test seam
// sets both).
long long npChClock(void);

// ---- Channel file lines. One line read takes characters one at a time, drops '"' and '\'',
// ends at CR or LF once a character is kept, consumes at most kNPchLineMax characters, and yields
// nothing at the end of the file (a last line without a line break is lost).
// line holds kNPchLineMax + 1 bytes. Returns the kept length, or -1 at the end of the file.
int npChReadLine(FILE* file, char* line);
// Drops the line's last character, then cuts it at every comma into at most kNPchFieldMax
// fields (fields gets a NULL after the last). Returns the field count (at least 1).
int npChSplitLine(char* line, int length, char** fields);
// The integer of a text as atoi reads it (blanks, a sign, digits; 0 when none); wraps at 32 bits.
int npChAtoi(const char* text);

// ---- The line source of OSC mode, registered by the OSC receiver at start-up. read gives the
// next line (a heap text the caller frees) or NULL when none came within waitSeconds; live says
// whether anything can still produce lines. A line is a track file's line with its spare last
// character. NULL unregisters.
struct NPchLineSource {
  char* (*read)(NPdata* data, double waitSeconds);
  bool (*live)(void);
};
void npChSetLineSource(const NPchLineSource* source);

// ---- Rows of the two readers. The fields stay valid until the next read through that reader.
// The next track row into trackLine/trackFields (the loading thread's reader): its field count,
// or 0 when none comes (end of the file; in OSC mode: the end of the run, a new file handed
// over, or no producer left; until then it waits for a line).
int npChReadTrackRow(NPch* ch, NPdata* data);
// The next row into mapLine/mapFields: from mapFile when fromMap is set, else from the track
// file (nothing while the loading thread runs: the track file is its own then; nothing in OSC
// mode, whose lines only the loading thread waits for).
int npChReadRow(NPch* ch, bool fromMap, NPdata* data);
// True while the source can deliver rows: file mode with a file open, OSC mode while the line
// source is live.
bool npChSourceActive(NPtrackSource* source);
// A new source waits for the running loading thread.
bool npChSourceSwapPending(NPch* ch);

// ---- Property lists.
void npChAddFloatMapping(int trackOffset, float* address, NPdata* data);
void npChAddUbyteMapping(int trackOffset, unsigned char* address, NPdata* data);
void npChAddIntMapping(int trackOffset, int* address, NPdata* data);
// Appends the named property field of node (the 40 names of the property table) to its list.
void npChMapProperty(int trackOffset, NPnode* node, const char* name, NPdata* data);

// One row of the property name table.
enum { kNPchListFloat = 0, kNPchListUbyte = 1, kNPchListInt = 2 };
struct NPchProperty {
  const char* name;
  size_t offset;  // of the field inside NPnode
  int list;       // kNPchList...
};
enum { kNPchPropertyCount = 40 };
extern const NPchProperty kNPchProperties[kNPchPropertyCount];
// The table row of a name (exact, case-sensitive), or NULL.
const NPchProperty* npChFindProperty(const char* name);

// Subscribes the node's channel (nothing for channel 0): restarts the playback clock and maps
// every map row of the channel onto the node. Adds entries; removes none.
void npChSubscribeNode(NPnode* node, NPdata* data);
// Removes from one list every entry that points inside the node's record.
void npChUnsubscribeNode(NPchPropList* list, NPnode* node);
// Takes a node out of all three property lists (a node being released).
void npChForgetNode(NPnode* node, NPdata* data);
// Empties the three lists and subscribes every node of the tree. Called from a thread other
// than the main thread, it only asks: the main thread runs it at the start of its next frame.
void npChSubscribeAll(NPdata* data);
// Empties one list (used slots cleared).
void npChClearList(NPchPropList* list);
// Empties the three lists.
void npChEmptyLists(NPch* ch);
// True on the thread that runs the frames (the one that initialised the channels), and before
// any did: the property lists are touched there only.
bool npChIsMainThread(void);

// The largest channel of the map below channel (0: none; given 0, the largest of all), and
// the smallest above it (0: none).
int npChGetChannelBefore(NPch* ch, int channel);
int npChGetChannelAfter(NPch* ch, int channel);

// ---- The channel map and the channel file set.
void npLoadChMap(const char* path, NPdata* data);
void npChMapAddRow(char** fields, NPdata* data);
void npSaveChMap(const char* path, NPdata* data);
// folder + name + suffix + ".csv" into buffer (size bytes). False when it does not fit
// (the buffer then holds an empty text).
bool npChFilePath(char* buffer, size_t size, const char* folder, const char* name,
                  const char* suffix);
// Loads the set fileNumber: the track file "qaroch%04d.csv", the map "qarochmap%04d.csv", then
// re-subscribes every node.
void npLoadChSet(NPdata* data);

// ---- Start-up, track loading and playback.
void npInitChData(NPdata* data);
void npInitCh(NPdata* data);
// Opens a track file and streams it into the ring. A thread that runs already is handed the new
// file and switches to it; a file that cannot be opened switches the source to OSC mode.
void npLoadChTracks(const char* path, NPdata* data);
// The number of fields of the header row.
int SaveHeader(char** fields, NPdata* data);
// A new track set of count columns, every track zeroed; NULL (with its message) when memory
// runs out. npChFreeTracks releases one.
NPchTrackSet* CreateTracks(int count, NPdata* data);
void npChFreeTracks(NPchTrackSet* set);
// Frees the sets that a newer load replaced. Main thread, between two frames (playback holds no
// set then), or once the loading thread has ended.
void npChFreeRetired(NPch* ch);
// Stores one row at sample index into the first count columns (missing fields store 0).
// False when given no row or an index outside the buffer.
bool npChStoreRow(int count, int index, float** floatTracks, unsigned char** ubyteTracks,
                  int** intTracks, char** fields);
// The loading thread's procedure (argument: the NPdata).
void npCircularBufferLoadLoop(void* argument);
// Per frame on the main thread: pending requests, then one step of the channel clock and the
// samples applied.
void npUpdateCh(NPdata* data);
void npChApplyValues(NPdata* data);
// The pause command: flips pause, restarts the clock, posts "pause: %d\n". Returns the new value.
int npChPause(NPdata* data);
// The columns of the loaded track file (0 before a load).
int npChTrackCount(NPch* ch);
// End of the run: stops and joins the loading thread, then frees the tracks and the source.
void npChStopLoader(NPdata* data);

// Set while the loading thread runs; at most one loading thread exists.
extern std::atomic<bool> gChLoadThreadActive;
