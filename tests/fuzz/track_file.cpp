// Track files: the loading thread reads any file into the ring and ends (or is stopped), and a
// few playback steps write the tracks into subscribed pins without reading past a track.
#include <chrono>
#include <string>
#include <thread>

#include "channels/channel.h"
#include "core/node.h"
#include "core/npdata.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NPdata* data = npFuzzData();
  npInitChData(data);
  char* row1[] = {(char*)"1", (char*)"1", (char*)"1", (char*)"translate_x", nullptr};
  char* row2[] = {(char*)"2", (char*)"1", (char*)"2", (char*)"color_r", nullptr};
  char* row3[] = {(char*)"3", (char*)"1", (char*)"3", (char*)"hide", nullptr};
  npChMapAddRow(row1, data);
  npChMapAddRow(row2, data);
  npChMapAddRow(row3, data);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  NPnode* pin = npNodeNew(kNodePin, nullptr, data);
  pin->ch_input_id = 1;
  std::string path = npFuzzWriteFile("track.csv", bytes, size);
  npLoadChTracks(path.c_str(), data);
  npChSubscribeNode(pin, data);
  NPch* ch = &data->io.ch;
  // frames: playback moves the read index, so the loader never waits on a full ring for long
  for (int i = 0; i < 2000 && gChLoadThreadActive.load(); i++) {
    npUpdateCh(data);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (int step = 0; step < 3; step++) {
    ch->nextTime = 0;  // a step due at once
    npUpdateCh(data);
  }
  npChStopLoader(data);
  npFuzzCheck(ch->channelDataSize.load() >= 0 && ch->channelDataSize.load() <= kNPtrackSamples,
              "ring size %d", ch->channelDataSize.load());
  npChEmptyLists(ch);
  npFuzzRestore(data);
  return 0;
}
