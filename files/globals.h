// The globals file and scene sets.
#pragma once

struct NPdata;

void npLoadGlobals(NPdata* data);

// Reads a map item file (the globals file): 1 when it held a row after its header, else 0.
int npLoadMapCSV(const char* path, NPdata* data);
