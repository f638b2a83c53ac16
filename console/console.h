// The command console and the text tag editor: keys, input line layout, the command language.
// The console is a front end: its lines become commands (ctrl) or act on the scene through core;
// it also calls files, db (the database console) and platform. Input hands it keys.
#pragma once

#include "console/console_types.h"

struct NPdata;
struct NPnode;

// Defaults of the console record (start-up, from the overlay set-up).
void npInitConsole(NPconsole* console);

// Opens the console: the text tag editor under the Text Tag tool, else the command console.
void npConsoleCmd(NPdata* data);

// One key while the console is open. kind kNPconsoleKeyKindAscii: a character code (8 backspace,
// 13 Enter, 27 Esc, others are typed); kNPconsoleKeyKindSpecial: a Macintosh key code (123 left,
// 124 right, 125 down, 126 up). Other kinds are ignored.
void npConsoleKey(int key, int kind, NPdata* data);

// Runs the input line: the new title of the current node's tag under the Text Tag tool,
// otherwise a console command. Then prepares the next line.
void npConsoleExecute(NPconsole* console, NPdata* data);

// Clears the console and shows the header of the current mode and a prompt.
void npConsoleMenu(NPconsole* console, NPdata* data);

// Prepares a new input line (the current node's title in the text tag editor); nothing in the
// database console.
void npConsolePrompt(NPconsole* console, NPdata* data);

// Lays the input out over the newest display lines and places the cursor; in the text tag editor
// the current node's title follows the input. Nothing while the console is closed.
void npConsoleLayout(NPconsole* console, NPdata* data);



// A display line index brought into the ring of count lines, from either direction.
int npConsoleRingIndex(int index, int count);
