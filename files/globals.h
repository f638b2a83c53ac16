// The globals file and scene sets.
#pragma once

struct NPdata;

void npLoadGlobals(NPdata* data);
