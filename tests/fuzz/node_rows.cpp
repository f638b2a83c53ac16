// Node table rows through the row reader and the load sort: afterwards the scene is one whole
// tree (every listed child names its list as parent, no loops, nodes reached = nodeTotal), and
// saving what was loaded, loading that and saving again writes the same bytes.
#include <cstring>
#include <string>

#include "core/node.h"
#include "core/node_tables.h"
#include "core/npdata.h"
#include "files/file.h"
#include "files/node_csv.h"
#include "fuzz/fuzz_common.h"

#if defined(__SANITIZE_ADDRESS__)
#define NP_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NP_FUZZ_ASAN 1
#endif
#endif
#ifdef NP_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

void loadRows(const std::string& text, NPdata* data) {
  npMapSortClear(data);
  npLoadMapFile(text.c_str(), (int)text.size(), kNPmapNode, data);
  npMapSort(data);
}

// The rows of the scene's node table file, header removed.
std::string saved(NPdata* data) {
  npSetFileBlockSize(1 << 16);  // a small writer buffer: the same bytes, fewer pages touched
  std::string path = npFuzzFolder() + "saved.csv";
  npFuzzCheck(npWriteNodeFile(path.c_str(), data) == 1, "the node table was not written");
  FILE* f = fopen(path.c_str(), "rb");
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  size_t header = text.find('\n');
  return header == std::string::npos ? "" : text.substr(header);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NPdata* data = npFuzzData();
#ifdef NP_FUZZ_ASAN
  // a released node must be poisoned under this compiler's AddressSanitizer too
  NPnode* node = npNodeNew(kNodePin, nullptr, data);
  npNodeDelete(node, data);
  npFuzzCheck(__asan_address_is_poisoned(node), "a released node is not poisoned");
  npFuzzRestore(data);
#endif
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::string text((const char*)bytes, size);
  loadRows(text, data);
  npFuzzCheckTree(data, "after the load sort");

  std::string first = saved(data);
  npFuzzRestore(data);
  loadRows(first, data);
  npFuzzCheckTree(data, "after loading the saved table");
  std::string second = saved(data);
  npFuzzRestore(data);
  loadRows(second, data);
  std::string third = saved(data);
  npFuzzCheck(second == third, "save, load and save changed the table:\n%s\n---\n%s",
              second.substr(0, 4000).c_str(), third.substr(0, 4000).c_str());
  npFuzzRestore(data);
  return 0;
}
