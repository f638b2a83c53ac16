// Node commands: motion rates, look and behaviour fields, topology and channel of one node.
#pragma once

struct NPdata;
struct NPnode;

// Translate, rotate and scale rates of the current node (codes 4278 to 4303).
void npCtrlNodeRate(int code, NPdata* data);
// Steps one field of the current node and reports it (4243, 4307, 4308, 4313, 4314, 4318, 4319,
// 4324 to 4343, 4345).
void npCtrlNodeProperty(int code, NPdata* data);
// Gives the node the default geometry of its topology and posts the topo line.
void npCtrlNodeTopo(NPnode* node, NPdata* data);
// Re-subscribes the node to the channel before (4307) or after (4308) its own, or to its own.
void npCtrlNodeChannel(int code, NPnode* node, NPdata* data);

// Default geometry of a topology for a node at branchLevel; -1 keeps the node's geometry.
int npTopoGeometry(int topo, int branchLevel);
// Name of a topology in the topo line, or NULL when it has none.
const char* npTopoName(int topo);
