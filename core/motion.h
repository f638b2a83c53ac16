// Per-frame node and camera motion.
#pragma once

struct NPdata;

void npUpdateMap(NPdata* data);
