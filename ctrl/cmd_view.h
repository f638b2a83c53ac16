// View and global commands: settings of the whole program rather than of a node.
#pragma once

struct NPdata;

// Codes 20, 4242, 4304, 4305, 4309 to 4312, 4344, 4348.
void npCtrlViewCommand(int code, NPdata* data);
