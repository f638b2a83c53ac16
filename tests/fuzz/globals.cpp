// The globals file: whatever a file holds, reading it keeps every setting within bounds, and the
// file written from the settings reads back to the same settings (write, read, write gives the
// same text).
#include <string>

#include "core/npdata.h"
#include "files/globals.h"
#include "fuzz/fuzz_common.h"

namespace {

std::string settingsText(NPdata* data) {
  std::string text(32 * kNPmapRowTextMax, '\0');
  text.resize((size_t)npMapGlobalsToText(&text[0], (int)text.size(), data));
  return text;
}

std::string gDefaults;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  if (gDefaults.empty()) gDefaults = settingsText(data);
  std::string path = npFuzzWriteFile("inputglobals.csv", bytes, size);
  npLoadMapCSV(path.c_str(), data);
  std::string first = settingsText(data);
  std::string again = npFuzzWriteFile("againglobals.csv", (const uint8_t*)first.data(), first.size());
  npLoadMapCSV(again.c_str(), data);
  std::string second = settingsText(data);
  npFuzzCheck(first == second, "write, read, write changed the globals:\n%s\n---\n%s",
              first.c_str(), second.c_str());
  std::string reset =
      npFuzzWriteFile("resetglobals.csv", (const uint8_t*)gDefaults.data(), gDefaults.size());
  npLoadMapCSV(reset.c_str(), data);
  npFuzzCheck(settingsText(data) == gDefaults, "the defaults did not read back");
  npFuzzRestore(data);
  return 0;
}
