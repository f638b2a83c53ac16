// Channel map files: any file reads into at most the map's rows, the scene's pins subscribe to
// them, and the map saved from what was read reads back to the same map.
#include <cstdlib>
#include <string>

#include "channels/channel.h"
#include "core/node.h"
#include "core/npdata.h"
#include "fuzz/fuzz_common.h"

namespace {

// Writes the map to saved_chmap.csv and returns that file's bytes. The file stays on disk, so the
// caller can load the same text again. A file that can't be opened gives an empty string.
std::string mapText(NPdata* data) {
  std::string path = npFuzzFolder() + "saved_chmap.csv";
  npSaveChMap(path.c_str(), data);
  FILE* f = fopen(path.c_str(), "rb");
  std::string text;
  char buffer[4096];
  size_t n;
  while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  if (f) fclose(f);
  return text;
}

// Frees the attribute texts, zeroes the row count and empties the channel lists, so a later load
// starts with no rows from the one before.
void clearMap(NPdata* data) {
  NPch* ch = &data->io.ch;
  for (int i = 0; i < ch->chMapCount; i++) {
    free(ch->chMap[i].attribute);
    ch->chMap[i].attribute = nullptr;
  }
  ch->chMapCount = 0;
  npChEmptyLists(ch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NPdata* data = npFuzzData();
  npInitChData(data);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  NPnode* root = npNodeNew(kNodePin, nullptr, data);
  // The children take channels 1, 2 and 3 and the root takes 2, so channel 2 has two subscribers.
  for (int i = 0; i < 3; i++) npNodeNew(kNodePin, root, data)->ch_input_id = i + 1;
  root->ch_input_id = 2;
  std::string path = npFuzzWriteFile("input_chmap.csv", bytes, size);
  npLoadChMap(path.c_str(), data);
  NPch* ch = &data->io.ch;
  npFuzzCheck(ch->chMapCount >= 0 && ch->chMapCount <= kNPchMapMax, "map rows %d", ch->chMapCount);
  npChSubscribeAll(data);
  std::string first = mapText(data);
  // Without this the second text could hold rows left from the first load.
  clearMap(data);
  npLoadChMap((npFuzzFolder() + "saved_chmap.csv").c_str(), data);
  std::string second = mapText(data);
  npFuzzCheck(first == second, "save, load and save changed the map:\n%s\n---\n%s", first.c_str(),
              second.c_str());
  clearMap(data);
  npFuzzRestore(data);
  return 0;
}
