// OSC reception: a front end that turns messages into settings and commands.
#pragma once

struct NPdata;
struct NPosc;

void npInitOscData(NPosc* osc);
void npOscStartListeners(NPdata* data);
