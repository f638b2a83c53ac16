// The file load thread over a table of each kind, read once in 64-byte blocks and once in the
// 8 MiB blocks: both give the same nodes, tags and settings, and the tree is whole after each.
// The first byte of the input chooses the table's header, the rest is its body.
#include <string>

#include "core/npdata.h"
#include "files/file.h"
#include "files/file_load.h"
#include "files/globals.h"
#include "files/node_csv.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/tree_check.h"

namespace {

std::string header(unsigned char choice) {
  switch (choice % 6) {
    case 0: {
      char text[kNPnodeHeaderMax];
      int n = npWriteNodeHeader(text, nullptr);
      return std::string(text, (size_t)n);
    }
    case 1: return "np_tag_id,record_id,table_id,title,description\n";
    case 2: return "id,record_id,table_id,title,description\r\n";
    case 3: return "np_globals_id,map_path,item_id,element,type,permisions,name,desc,value\n";
    case 4: return "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id\n";
    default: return "";  // the body alone
  }
}

std::string loadWith(int block, const std::string& path, NPdata* data) {
  npFuzzRestore(data);
  npSetFileBlockSize(block);
  int firstId = gLastNodeID;
  int firstTag = data->io.gl.overlay.tags.recordCount;
  npLoadFileByType(path.c_str(), data);
  npFileLoadWait();
  npFuzzCheckTree(data, block ? "after a load in small blocks" : "after a load");
  std::string settings(32 * kNPmapRowTextMax, '\0');
  settings.resize((size_t)npMapGlobalsToText(&settings[0], (int)settings.size(), data));
  return npDumpLoad(data, firstId, firstTag) + settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  NPdata* data = npFuzzData();
  std::string text = header(bytes[0]) + std::string((const char*)bytes + 1, size - 1);
  std::string path = npFuzzWriteFile("table.csv", (const uint8_t*)text.data(), text.size());
  // the settings a globals table may change start from the same values each time
  std::string defaults(32 * kNPmapRowTextMax, '\0');
  defaults.resize((size_t)npMapGlobalsToText(&defaults[0], (int)defaults.size(), data));
  std::string reset = npFuzzWriteFile("resetglobals.csv", (const uint8_t*)defaults.data(),
                                      defaults.size());
  std::string small = loadWith(64, path, data);
  npLoadMapCSV(reset.c_str(), data);
  std::string whole = loadWith(0, path, data);
  npLoadMapCSV(reset.c_str(), data);
  npFuzzCheck(small == whole, "64-byte blocks and 8 MiB blocks differ:\n%s\n---\n%s",
              small.substr(0, 3000).c_str(), whole.substr(0, 3000).c_str());
  npFuzzRestore(data);
  return 0;
}
