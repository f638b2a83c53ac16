// Channel state: the channel map, the track source and circular buffer, and the property lists
// that playback writes samples through.
#pragma once

#include <atomic>
#include <cstdio>

enum {
  kNPchMapMax = 50000,     // channel map rows
  kNPchPropMax = 500000,   // entries per property list
  kNPchLineMax = 10000,    // characters one line read consumes at most
  kNPchFieldMax = 999,     // fields kept of one row
  kNPchPeriod = 60,        // milliseconds between two samples
  kNPtrackSamples = 65535, // samples per track in the circular buffer
  kNPtrackReadStart = 65534  // read index after a (re)start of the loading thread
};

// Where track rows come from.
enum { kNPtrackSourceFile = 1, kNPtrackSourceOSC = 2 };

// One channel map row: a channel feeds a node property from one track column.
struct NPchMapRow {
  int channel_id;
  int track_id;     // track column, 0 the first; becomes trackOffset of what it feeds
  char* attribute;  // property name, heap copy, never freed; NULL when the copy failed
};

// One typed property list: node field addresses and the track column each is fed from.
// Slots at or after count hold NULL and 0. Used on the main thread only.
struct NPchPropList {
  void* address[kNPchPropMax];
  void** next;  // first free slot, always address + count (NULL in a zero-filled record)
  int trackOffset[kNPchPropMax];
  int count;
};

// The tracks of one loaded track file: column j's samples as floats, bytes and ints, each array
// count + 1 pointers with a NULL last. A set is built whole by the loading thread and then
// published in one step; a replaced set is freed by the main thread between two frames.
struct NPchTrackSet {
  int count;  // columns of the track file's header (trackCount)
  float** floatTracks;
  unsigned char** ubyteTracks;
  int** intTracks;
  NPchTrackSet* retiredNext;  // the list of replaced sets waiting to be freed
};

// Where track rows come from. While the loading thread runs it owns trackFile and trackPath;
// the main thread hands it a new file through the pending members (under the channel lock).
struct NPtrackSource {
  std::atomic<int> sourceMode;  // kNPtrackSource...
  FILE* trackFile;   // NULL when none
  char* trackPath;   // heap copy, to reopen the file for another pass
  FILE* mapFile;     // the channel map file while it is read (main thread)
  unsigned char pendingSwap;  // a new source waits for the running thread
  FILE* pendingFile;          // its open file, NULL: switch to OSC mode
  char* pendingPath;          // its path copy
};

// The channel record. The loading thread and the main thread share the circular buffer without a
// lock: the read index is written only by the main thread and the write index only by the
// loading thread; when the loading thread restarts the ring it asks the main thread to move the
// read index (readResetRequest).
// Holds atomics, so it cannot be assigned: clear it with memset through a void pointer.
struct NPch {
  int fileNumber;  // channel file set number
  NPchMapRow chMap[kNPchMapMax];
  int chMapCount;
  char mapLine[kNPchLineMax + 1];      // line buffer of the map row reader
  char* mapFields[kNPchFieldMax + 1];  // fields of its last row and an end marker
  NPtrackSource source;
  char trackLine[kNPchLineMax + 1];    // line buffer of the track row reader (loading thread)
  char* trackFields[kNPchFieldMax + 1];
  unsigned char newSample;  // the read index moved and the sample is not yet applied
  std::atomic<int> channelReadIndex;   // sample being played
  std::atomic<int> channelWriteIndex;  // sample the loading thread writes next
  std::atomic<int> channelDataSize;    // samples playback cycles over, 1 to kNPtrackSamples
  int period;         // milliseconds between samples
  long long nextTime; // channel clock value after which the next sample is due
  std::atomic<NPchTrackSet*> tracks;   // the tracks playback reads; NULL before a load
  std::atomic<NPchTrackSet*> retired;  // replaced sets, freed by the main thread
  NPchPropList floatList;
  NPchPropList ubyteList;
  NPchPropList intList;
  unsigned char pause;

  std::atomic<unsigned char> readResetRequest;    // loader -> main: read index to the start
  std::atomic<unsigned char> stepping;            // main is between reading and moving the indices
  std::atomic<unsigned char> subscribeAllRequest; // another thread asked for npChSubscribeAll
  std::atomic<unsigned char> loaderStop;          // end of the run: the loading thread ends
  long loaderThread;                              // its thread id, 0 when none was started
};
