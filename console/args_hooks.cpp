// Placeholder until the command-line flags are built: the first frame runs none.
#include "console/args.h"

void npProcessArgs(int argc, char** argv, NPdata* data) { (void)argc, (void)argv, (void)data; }
