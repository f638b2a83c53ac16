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
  char* attribute;  // property name, heap copy, never freed
};

// One typed property list: node field addresses and the track column each is fed from.
// Slots at or after count hold NULL and 0.
struct NPchPropList {
  void* address[kNPchPropMax];
  void** next;  // first free slot, always address + count (NULL in a zero-filled record)
  int trackOffset[kNPchPropMax];
  int count;
};

// Where track rows come from. trackFile and sourceMode are replaced by the main thread while the
// loading thread reads: swap them only where the loading thread cannot be between two reads.
struct NPtrackSource {
  int sourceMode;   // kNPtrackSource...
  FILE* trackFile;  // NULL when none
  char* trackPath;  // heap copy, to reopen the file for another pass
  FILE* mapFile;    // the channel map file while it is read
};

// The channel record. The loading thread and the main thread share the circular buffer without a
// lock; the ring indices, its size and the column count are atomic so each side sees the other's
// writes in order (the track arrays are published before trackCount).
// Holds atomics, so it cannot be assigned: clear it with memset through a void pointer.
struct NPch {
  int fileNumber;  // channel file set number
  NPchMapRow chMap[kNPchMapMax];
  int chMapCount;
  char mapLine[kNPchLineMax + 1];      // line buffer of the map row reader
  char* mapFields[kNPchFieldMax + 1];  // fields of its last row and an end marker
  NPtrackSource source;
  char trackLine[kNPchLineMax + 1];
  char* trackFields[kNPchFieldMax + 1];
  unsigned char newSample;  // the read index moved and the sample is not yet applied
  std::atomic<int> channelReadIndex;   // sample being played (main thread; the loader resets it)
  std::atomic<int> channelWriteIndex;  // sample the loading thread writes next
  std::atomic<int> channelDataSize;    // samples playback cycles over, 1 to kNPtrackSamples
  int period;         // milliseconds between samples
  long long nextTime; // clock value after which the next sample is due
  std::atomic<int> trackCount;  // columns of the loaded track file
  float** floatTracks;          // trackCount + 1 pointers, the last NULL; kNPtrackSamples each
  unsigned char** ubyteTracks;
  int** intTracks;
  NPchPropList floatList;
  NPchPropList ubyteList;
  NPchPropList intList;
  unsigned char pause;
};
