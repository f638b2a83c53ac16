// Heads-up display items.
#pragma once

struct NPdata;
struct NPnode;

NPnode* npInitHUD(NPdata* data);
