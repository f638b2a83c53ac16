// Links between two nodes, drawn once both ends are placed, and the grids.
#pragma once
#include "core/npdata.h"

void npQueueLink(NPnode* link, NPdata* data);
void npDrawLinks(NPdata* data);
void npDrawGrid(NPnode* grid, NPdata* data);

// A grid's segment counts are drawn held within these: a count read from a file bounds the
// grid's line loops, and a count of millions would stall every frame. The node keeps its own
// value (it is saved as read).
enum { kNPgridCellsMax = 1000, kNPgridLayersMax = 100 };
// count held within -max..max.
int npGridCount(int count, int max);
