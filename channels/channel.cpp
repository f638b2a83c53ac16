// The channel record, track sets, the channel clock and the per-frame playback.
#include "channels/channel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"

// Plays loaded tracks into node fields. Once per frame npUpdateCh frees replaced track sets,
// serves requests left by other threads and moves the read index by at most one sample;
// npChApplyValues then copies that sample of each mapped column through the property lists.
// CreateTracks makes the zeroed columns and npChStoreRow fills them one row at a time. The
// indices, the track set pointer and the request flags are atomics shared with the loading thread,
// while the property lists belong to the thread that ran the initialisation.
std::atomic<bool> gChLoadThreadActive{false};

namespace {

// One year of milliseconds: until a node subscribes nothing plays.
const long long kIdleDelay = 31536000000LL;

// The thread that runs the frames (the one that initialised the channels). The property lists
// are touched on it only.
std::atomic<std::thread::id> gMainThread{std::thread::id()};

}  // namespace

// A default thread id means that no initialisation has run yet, and then every thread passes.
bool npChIsMainThread(void) {
  std::thread::id main = gMainThread.load();
  return main == std::thread::id() || main == std::this_thread::get_id();
}

// Rounds to the nearest millisecond: 1.2346 s gives 1235.
long long npChClock(void) { return llround(nposGetTime() * 1000.0); }

// ---- Track sets ----

void npChFreeTracks(NPchTrackSet* set) {
  if (!set) return;
  // Accepts a set that CreateTracks left half built: the outer arrays may be NULL, and so may
  // single columns within count.
  for (int j = 0; j < set->count; j++) {
    if (set->floatTracks) free(set->floatTracks[j]);
    if (set->ubyteTracks) free(set->ubyteTracks[j]);
    if (set->intTracks) free(set->intTracks[j]);
  }
  free(set->floatTracks);
  free(set->ubyteTracks);
  free(set->intTracks);
  free(set);
}

NPchTrackSet* CreateTracks(int count, NPdata* data) {
  if (count < 0) count = 0;
  NPchTrackSet* set = (NPchTrackSet*)calloc(1, sizeof(NPchTrackSet));
  if (set) {
    // The extra zeroed slot is the NULL that ends each pointer array.
    set->floatTracks = (float**)calloc((size_t)count + 1, sizeof(float*));
    set->ubyteTracks = (unsigned char**)calloc((size_t)count + 1, sizeof(unsigned char*));
    set->intTracks = (int**)calloc((size_t)count + 1, sizeof(int*));
  }
  if (!set || !set->floatTracks || !set->ubyteTracks || !set->intTracks) {
    npPostMsg("err 2944 - malloc failed, CreateTracks", kNPmsgErr, data);
    npChFreeTracks(set);
    return nullptr;
  }
  // count stays at the columns made so far, so a partial set frees cleanly
  for (int j = 0; j < count; j++) {
    float* f = (float*)calloc(kNPtrackSamples, sizeof(float));
    unsigned char* b = (unsigned char*)calloc(kNPtrackSamples, sizeof(unsigned char));
    int* n = (int*)calloc(kNPtrackSamples, sizeof(int));
    set->floatTracks[j] = f;
    set->ubyteTracks[j] = b;
    set->intTracks[j] = n;
    // The column is counted before its check, so npChFreeTracks also releases those of its three
    // arrays that were allocated.
    set->count = j + 1;
    if (!f || !b || !n) {
      npPostMsg("err 2945 - malloc failed, CreateTracks", kNPmsgErr, data);
      npChFreeTracks(set);
      return nullptr;
    }
  }
  return set;
}

int npChTrackCount(NPch* ch) {
  NPchTrackSet* set = ch->tracks.load();
  return set ? set->count : 0;
}

void npChFreeRetired(NPch* ch) {
  // Taking the whole list in one exchange leaves it empty, so a set retired during this loop
  // starts a new list for the next call.
  NPchTrackSet* set = ch->retired.exchange(nullptr);
  while (set) {
    NPchTrackSet* next = set->retiredNext;
    npChFreeTracks(set);
    set = next;
  }
}

bool npChStoreRow(int count, int index, float** floatTracks, unsigned char** ubyteTracks,
                  int** intTracks, char** fields) {
  if (!fields || index < 0 || index >= kNPtrackSamples) return false;
  bool more = true;  // a short row leaves its missing columns at 0
  for (int j = 0; j < count; j++) {
    // After the first NULL no further field is read, because the entries behind the end marker may
    // be left over from a longer row.
    const char* text = (more && fields[j]) ? fields[j] : nullptr;
    if (!text) more = false;
    int v = text ? npChAtoi(text) : 0;
    floatTracks[j][index] = text ? strtof(text, nullptr) : 0.0f;
    // Bytes keep the low 8 bits of the integer, so 300 is stored as 44 and -1 as 255. A text of
    // "2.7" gives 2.7 as a float but 2 here and in the int track.
    ubyteTracks[j][index] = (unsigned char)(v & 0xff);
    intTracks[j][index] = v;
  }
  return true;
}

int SaveHeader(char** fields, NPdata* data) {
  (void)data;
  int count = 0;
  while (fields && count < kNPchFieldMax && fields[count]) count++;
  return count;
}

// ---- Start-up ----

void npChEmptyLists(NPch* ch) {
  npChClearList(&ch->floatList);
  npChClearList(&ch->ubyteList);
  npChClearList(&ch->intList);
}

void npInitChData(NPdata* data) {
  NPch* ch = &data->io.ch;
  gMainThread.store(std::this_thread::get_id());
  memset((void*)ch->chMap, 0, sizeof ch->chMap);
  ch->chMapCount = 0;
  ch->newSample = 0;
  ch->channelReadIndex.store(0);
  ch->channelWriteIndex.store(0);
  ch->channelDataSize.store(0);
  ch->period = 0;
  ch->nextTime = 0;
  ch->tracks.store(nullptr);
  ch->pause = 0;
  npChEmptyLists(ch);
}

void npInitCh(NPdata* data) {
  NPch* ch = &data->io.ch;
  gMainThread.store(std::this_thread::get_id());
  memset((void*)ch->chMap, 0, sizeof ch->chMap);
  ch->chMapCount = 0;
  ch->fileNumber = 1;
  ch->newSample = 1;
  // The next step adds 1 and wraps, so with a data size of 65535, or the 1 set below, it lands on
  // sample 0. As the write index is 0 too, playback holds until the loading thread has moved on.
  ch->channelReadIndex.store(kNPtrackReadStart);
  ch->channelWriteIndex.store(0);
  ch->channelDataSize.store(1);
  ch->period = kNPchPeriod;
  ch->nextTime = npChClock() + kIdleDelay;
  ch->tracks.store(nullptr);
  npChEmptyLists(ch);
  ch->pause = 0;
  npAddThreadStop(npChStopLoader);
}

// ---- Playback ----

void npChApplyValues(NPdata* data) {
  NPch* ch = &data->io.ch;
  if (!ch->newSample) return;
  // Cleared before the checks, so a sample that arrives without tracks is dropped, not retried.
  // Between samples the mapped fields are not rewritten.
  ch->newSample = 0;
  NPchTrackSet* set = ch->tracks.load();
  int at = ch->channelReadIndex.load();
  if (!set || at < 0 || at >= kNPtrackSamples) return;
  int columns = set->count;

  // count is read again before every entry
  NPchPropList* list = &ch->floatList;
  for (int i = 0; i < list->count; i++) {
    int track = list->trackOffset[i];
    // An entry mapped to a column that the file lacks is skipped, and its field keeps its value.
    if (track < 0 || track >= columns || !list->address[i]) continue;
    *static_cast<float*>(list->address[i]) = set->floatTracks[track][at];
  }
  list = &ch->ubyteList;
  for (int i = 0; i < list->count; i++) {
    int track = list->trackOffset[i];
    if (track < 0 || track >= columns || !list->address[i]) continue;
    *static_cast<unsigned char*>(list->address[i]) = set->ubyteTracks[track][at];
  }
  list = &ch->intList;
  for (int i = 0; i < list->count; i++) {
    int track = list->trackOffset[i];
    if (track < 0 || track >= columns || !list->address[i]) continue;
    *static_cast<int*>(list->address[i]) = set->intTracks[track][at];
  }
}

void npUpdateCh(NPdata* data) {
  NPch* ch = &data->io.ch;
  npChFreeRetired(ch);
  if (ch->subscribeAllRequest.load()) npChSubscribeAll(data);  // asked for by a load thread
  // The exchange reads and clears the request in one step, so one raised just afterwards stays set
  // for the next frame.
  if (ch->readResetRequest.exchange(0)) ch->channelReadIndex.store(kNPtrackReadStart);

  long long now = npChClock();
  // A pause stops both the stepping and the writing of values, but the requests above are still
  // served.
  if (ch->pause) return;

  if (now > ch->nextTime) {
    // A late clock catches up one sample per frame: with period 60, nextTime 1000 and a frame at
    // 1200, this frame and the next three each step, until nextTime is 1240. The time also
    // advances when the ring has no new sample.
    ch->nextTime += ch->period;  // one step however late the frame is

    // The loading thread may move the write index back to 0 when it restarts the ring; it waits
    // while this window is open, so the write index read here is never older than its restart.
    ch->stepping.store(1);
    int write = ch->channelWriteIndex.load();
    int size = ch->channelDataSize.load();
    // Keeps the modulo below from dividing by zero, since npInitChData sets the size to 0.
    if (size < 1 || size > kNPtrackSamples) size = 1;
    int next = (ch->channelReadIndex.load() + 1) % size;
    // The slot at the write index is the one the loader fills next, so playback stops just before
    // it: with read 9 and write 10 the index stays at 9.
    bool moved = next != write;
    if (moved) ch->channelReadIndex.store(next);
    ch->stepping.store(0);

    if (moved) {
      ch->newSample = 1;
      npPrintf("Reading %d, channelWriteIndex %d, channelDataSize %d\n", next, write, size);
    }
  }
  npChApplyValues(data);
}

int npChPause(NPdata* data) {
  NPch* ch = &data->io.ch;
  ch->pause = ch->pause ? 0 : 1;
  // Restarting from the current time keeps the paused span from being played back as a backlog.
  ch->nextTime = npChClock();
  npPostMsgf(kNPmsgStatus, data, "pause: %d\n", ch->pause);
  return ch->pause;
}
