// File types by extension: any name gives one of the known categories.
#include <cstring>
#include <string>

#include "files/file_ext.h"
#include "files/file_types.h"
#include "core/constants.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::string name((const char*)bytes, size);
  int category = -12345;
  int type = npGetFileType(&category, name.c_str(), data);
  // a name with a dot always gets a category: its entry's, or none
  bool dot = strchr(name.c_str(), '.') != nullptr && strlen(name.c_str()) < kNPpathMax;
  npFuzzCheck(dot ? category != -12345 : (category == -12345 && type == 0),
              "type %d category %d for a name %s a dot", type, category, dot ? "with" : "without");
  if (type != 0) {
    int count = 0;
    const NPfileExt* table = npFileExtTable(&count);
    bool listed = false;
    for (int i = 0; i < count; i++) listed |= table[i].format == type && table[i].category == category;
    npFuzzCheck(listed, "type %d category %d is no entry of the table", type, category);
  }
  return 0;
}
