#include "console/args.h"

#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/msg.h"

void npPrintHelp(char** argv) {
  // only the version flag for now; the help pages come with the console
  if (!argv || !argv[0] || !argv[1]) return;
  if (strncmp(argv[1], "-v", 2) == 0) {
    npPrintf("%s v%d.%d.%d\n", kNPappName, kNPappVer, kNPappVerMajor, kNPappVerMinor);
    exit(0);
  }
}
