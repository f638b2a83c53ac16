// OSC reception.
#pragma once

struct NPdata;
struct NPosc;

void npInitOscData(NPosc* osc);
void npOscStartListeners(NPdata* data);
