// The track loading thread: reads a track file into the circular buffer of tracks.
//
// The ring is shared with playback without a lock. The loading thread writes the write index,
// the data size and the tracks; the main thread writes the read index. The loader never stores
// into the slot being played and playback never moves onto the slot to be written next. When
// the loader starts the ring again for a new file it moves its write index to 0 and
// asks the main thread to put the read index back to the start. A file that fills the ring is
// read again and again, each pass following the last in the ring.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "files/file.h"
#include "platform/os.h"

namespace {

// Guards the hand-over of a new source to the running thread, and the thread's start and end,
// so that a file handed over just as the thread ends is never lost.
std::mutex gSourceLock;

const double kFullWait = 0.1;  // seconds between two looks at a full ring

void closeTrackFile(NPtrackSource* source) {
  if (!source->trackFile) return;
  npFileClose(source->trackFile);  // prints " err 4286 - file close result: %d" itself
  source->trackFile = nullptr;
}

// Takes over a source handed to the running thread: closes the file being read and continues with
// the new one (none: OSC mode). Called with gSourceLock held.
void takeSwapLocked(NPch* ch) {
  NPtrackSource* source = &ch->source;
  closeTrackFile(source);
  free(source->trackPath);
  source->trackPath = source->pendingPath;
  source->trackFile = source->pendingFile;
  source->sourceMode.store(source->pendingFile ? kNPtrackSourceFile : kNPtrackSourceOSC);
  source->pendingPath = nullptr;
  source->pendingFile = nullptr;
  source->pendingSwap = 0;
}

bool takeSwap(NPch* ch) {
  std::lock_guard<std::mutex> hold(gSourceLock);
  if (!ch->source.pendingSwap) return false;
  takeSwapLocked(ch);
  return true;
}

// Starts the ring again at slot 0 for a new file. The data size starts again too, so that a file
// shorter than the one before plays round instead of stalling at its end.
void restartRing(NPch* ch) {
  ch->channelDataSize.store(1);
  ch->readResetRequest.store(1);
  ch->channelWriteIndex.store(0);
  // A step that read the old write index may still be choosing its slot; let it finish.
  while (ch->stepping.load()) std::this_thread::yield();
}

// Publishes a complete set; the one it replaces is freed by the main thread.
void publishTracks(NPch* ch, NPchTrackSet* set) {
  NPchTrackSet* old = ch->tracks.exchange(set);
  if (!old) return;
  NPchTrackSet* head = ch->retired.load();
  do {
    old->retiredNext = head;
  } while (!ch->retired.compare_exchange_weak(head, old));
}

// Waits while the slot to be written is the one being played. False when the thread must stop
// waiting (end of the run, or a new file handed over).
bool waitForSlot(NPch* ch, int slot) {
  while (slot == ch->channelReadIndex.load()) {
    if (ch->loaderStop.load() || npChSourceSwapPending(ch)) return false;
    nposSleep(kFullWait);
  }
  return true;
}

}  // namespace

bool npChSourceSwapPending(NPch* ch) {
  std::lock_guard<std::mutex> hold(gSourceLock);
  return ch->source.pendingSwap != 0;
}

void npCircularBufferLoadLoop(void* argument) {
  NPdata* data = static_cast<NPdata*>(argument);
  NPch* ch = &data->io.ch;
  NPtrackSource* source = &ch->source;
  NPchTrackSet* set = nullptr;
  bool header = true;  // the next row is a file's header
  bool ended = false;  // the thread has given up its place (gChLoadThreadActive cleared)

  for (;;) {
    if (ch->loaderStop.load()) break;

    if (header && npChSourceActive(source)) {
      int fields = npChReadTrackRow(ch, data);
      // the OSC source gives no header when the run ends, a new file comes or its producer
      // goes: no tracks are made then, and what plays stays
      if (fields > 0 || source->sourceMode.load() != kNPtrackSourceOSC) {
        header = false;
        int count = fields > 0 ? SaveHeader(ch->trackFields, data) : 0;
        set = CreateTracks(count, data);
        if (!set) {
          closeTrackFile(source);  // nothing to store into: this load ends
        } else {
          publishTracks(ch, set);
          restartRing(ch);
        }
      }
    }

    bool swapped = false;
    while (set && !header && !ch->loaderStop.load() && npChReadTrackRow(ch, data) > 0) {
      int write = ch->channelWriteIndex.load();
      if (!waitForSlot(ch, write)) {
        swapped = takeSwap(ch);
        break;
      }
      npChStoreRow(set->count, write, set->floatTracks, set->ubyteTracks, set->intTracks,
                   ch->trackFields);
      write++;
      if (write > ch->channelDataSize.load()) ch->channelDataSize.store(write);
      if (write == kNPtrackSamples) write = 0;
      ch->channelWriteIndex.store(write);
      if (takeSwap(ch)) {
        swapped = true;
        break;
      }
    }
    if (swapped) {
      header = true;
      continue;
    }
    if (ch->loaderStop.load()) break;

    // The end of the file.
    if (source->sourceMode.load() == kNPtrackSourceFile) closeTrackFile(source);
    if (set && ch->channelDataSize.load() == kNPtrackSamples &&
        source->sourceMode.load() == kNPtrackSourceFile) {
      // Another pass follows on in the ring, so every row plays in order, the last one before
      // the first again.
      npPrintf("LOOPING AT END OF TRACK\n");
      source->trackFile = npFileOpen(source->trackPath, "r", data);
      if (source->trackFile) npChReadTrackRow(ch, data);  // passes over the header
    }
    // the OSC source stops giving rows when a new file is handed over
    if (source->sourceMode.load() == kNPtrackSourceOSC && takeSwap(ch)) {
      header = true;
      continue;
    }
    if (npChSourceActive(source)) continue;

    // Nothing more to read: end, unless a new file was handed over meanwhile.
    std::lock_guard<std::mutex> hold(gSourceLock);
    if (source->pendingSwap) {
      takeSwapLocked(ch);
      header = true;
      continue;
    }
    gChLoadThreadActive.store(false);  // from here on a new load starts a thread of its own
    ended = true;
    break;
  }

  if (!ended) {  // the end of the run stopped the thread
    closeTrackFile(source);
    std::lock_guard<std::mutex> hold(gSourceLock);
    gChLoadThreadActive.store(false);
  }
  npPostMsg("..npCircularBufferLoadLoop exit", kNPmsgStatus, data);
}

void npLoadChTracks(const char* path, NPdata* data) {
  NPch* ch = &data->io.ch;
  NPtrackSource* source = &ch->source;
  FILE* file = npFileOpen(path, "r", data);
  char* copy = nullptr;
  if (file) {
    copy = npNewStrcpy(path, data);
    if (!copy) {  // npNewStrcpy has posted its error
      npFileClose(file);
      return;
    }
  }

  long previous = 0;
  {
    std::lock_guard<std::mutex> hold(gSourceLock);
    if (gChLoadThreadActive.load()) {
      // The running thread switches to the new source itself and closes the file it reads.
      if (source->pendingFile) npFileClose(source->pendingFile);  // an earlier one not yet taken
      free(source->pendingPath);
      source->pendingFile = file;
      source->pendingPath = copy;
      source->pendingSwap = 1;
      return;
    }
    if (!file) {
      source->sourceMode.store(kNPtrackSourceOSC);
      return;
    }
    previous = ch->loaderThread;
    ch->loaderThread = 0;
  }
  // The previous thread has given up its place; wait for its last steps.
  if (previous > 0) nposJoinThread(previous);

  std::lock_guard<std::mutex> hold(gSourceLock);
  closeTrackFile(source);
  free(source->trackPath);
  source->trackPath = copy;
  source->trackFile = file;
  source->sourceMode.store(kNPtrackSourceFile);
  ch->loaderStop.store(0);
  gChLoadThreadActive.store(true);
  long id = nposBeginThread(npCircularBufferLoadLoop, data);
  if (id < 0) {
    gChLoadThreadActive.store(false);
    closeTrackFile(source);
    npPostMsg("err 2946 - track loading thread could not start", kNPmsgErr, data);
    return;
  }
  ch->loaderThread = id;
  // posted under the lock, so the thread's exit line cannot come first
  npPostMsg("..track loading thread has started", kNPmsgStatus, data);
}

void npChStopLoader(NPdata* data) {
  NPch* ch = &data->io.ch;
  NPtrackSource* source = &ch->source;
  ch->loaderStop.store(1);
  long id;
  {
    std::lock_guard<std::mutex> hold(gSourceLock);
    id = ch->loaderThread;
    ch->loaderThread = 0;
  }
  if (id > 0) nposJoinThread(id);

  std::lock_guard<std::mutex> hold(gSourceLock);
  closeTrackFile(source);
  if (source->pendingFile) npFileClose(source->pendingFile);
  source->pendingFile = nullptr;
  free(source->pendingPath);
  source->pendingPath = nullptr;
  source->pendingSwap = 0;
  free(source->trackPath);
  source->trackPath = nullptr;

  npChFreeTracks(ch->tracks.exchange(nullptr));
  npChFreeRetired(ch);
}
