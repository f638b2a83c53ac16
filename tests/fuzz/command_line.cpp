// The command line: any arguments (cut at zero bytes and line ends) are acted on or reported,
// and the scene stays whole. A "-c" without its two parameters ends the program by design; such
// inputs are passed over.
#include <cstring>
#include <string>
#include <vector>

#include "console/args.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::vector<std::string> args = {"qaro"};
  std::string part;
  for (size_t i = 0; i < size; i++) {
    char c = (char)bytes[i];
    if (c == '\0' || c == '\n') {
      args.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) args.push_back(part);
  if (args.size() > 64) args.resize(64);
  for (size_t i = 1; i < args.size(); i++) {
    if (npArgType(args[i].c_str()) != kNPargC) continue;
    size_t params = 0;
    for (size_t k = i + 1; k < args.size() && (args[k].empty() || args[k][0] != '-'); k++) params++;
    if (params < 2) return 0;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  npProcessArgs((int)args.size(), argv.data(), data);
  npFileLoadWait();
  npFuzzCheckTree(data, "after the command line");
  npFuzzRestore(data);
  return 0;
}
