// The command console and text tag editor.
#pragma once

struct NPdata;
struct NPconsole;
struct NPnode;

void npInitConsole(NPconsole* console);
void npConsoleLayout(NPconsole* console, NPdata* data);
// Opens the console (the text tag editor under the Text Tag tool).
void npConsoleCmd(NPdata* data);
// Posts the one-line description of a node.
void npPostNodeInfo(NPnode* node, NPdata* data);
