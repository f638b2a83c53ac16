// The database console: its commands and its menu pages, on the console's input line.
#pragma once

struct NPconsole;
struct NPdata;

// Runs the input line in the database console (Enter).
void npConsoleDbCmd(NPconsole* console, NPdata* data);
// Shows the menu page console->page; a page past the last becomes page 0.
void npConsoleDbMenu(NPconsole* console, NPdata* data);
