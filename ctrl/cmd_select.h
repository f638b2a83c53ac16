// Selection commands: new and delete, stepping through the trees, pick modes, select flags,
// select all and none, axis locks and tool stepping.
#pragma once

struct NPdata;
struct NPnode;

// Codes 4244 to 4255, 4257, 4259 to 4263, 4265 to 4268, 4277, 4346, 4347.
void npCtrlSelectCommand(int code, NPdata* data);
// Command 4262: select every pin or none; under the Hide tool step the hide level, under the Text
// Tag tool switch every pin tag off.
void npCtrlSelectAll(NPdata* data);

// Tree walk callbacks: select a pin (other nodes are left alone); deselect any node.
void npSelectPinCB(NPnode* node, NPdata* data);
void npDeselectCB(NPnode* node, NPdata* data);

// The child in a slot, or NULL when the slot is outside the list (child_index comes from files).
NPnode* npChildAt(NPnode* node, int slot);
