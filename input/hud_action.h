// HUD item actions and the tool and pick mode texts.
#pragma once

struct NPdata;
struct NPnode;

// Shows the current tool on item (NULL: the HUD's tool item) and posts it with its help lines.
void npPostTool(NPnode* item, NPdata* data);
// Shows the current pick mode on item and posts it with its help lines.
void npPostMode(NPnode* item, NPdata* data);
