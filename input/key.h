// Keyboard state and key map.
#pragma once

struct NPdata;

void npInitKey(NPdata* data);
