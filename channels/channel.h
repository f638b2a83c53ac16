// Track loading and channel playback.
#pragma once

struct NPdata;

void npInitChData(NPdata* data);
void npInitCh(NPdata* data);
void npUpdateCh(NPdata* data);
