// Links between two nodes, drawn once both ends are placed, and the grids.
#pragma once
#include "core/npdata.h"

void npQueueLink(NPnode* link, NPdata* data);
void npDrawLinks(NPdata* data);
void npDrawGrid(NPnode* grid, NPdata* data);
