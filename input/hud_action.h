// HUD item actions: what a click on a HUD item does.
#pragma once
#include "render/hud_text.h"  // the tool texts the actions post

struct NPdata;
struct NPnode;

// Acts on a clicked HUD item by its hudType (display flags, axis locks, pick mode, tool, save,
// tool buttons).
void npHUDItemAction(NPnode* item, NPdata* data);
