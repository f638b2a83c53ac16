// The database console: the console in its database mode, with a numbered menu of the databases
// of every connected host and one command a line.
#pragma once

struct NPconsole;
struct NPdata;
struct NPmenu;
struct NPdbItem;

// Runs the input line in the database console (Enter).
void npConsoleDbCmd(NPconsole* console, NPdata* data);
// Shows the menu page console->page; a page past the last becomes page 0.
void npConsoleDbMenu(NPconsole* console, NPdata* data);

// Leaves the console; shows the input line again (kept, selected, so the next key replaces it);
// starts an empty line.
void npConsoleExit(NPconsole* console, NPdata* data);
void npConsoleReprompt(NPconsole* console, NPdata* data);
void npConsoleNewPrompt(NPconsole* console, NPdata* data);
// The name of the database a menu number or a name stands for, or NULL after its message and a
// reprompt.
const char* npConsoleFindDbItem(NPconsole* console, const char* text, NPdata* data);

// The menu: the database list refreshed, one line per database. NULL when it cannot be built.
NPmenu* npdbGetMenu(NPmenu* menu, NPdata* data);
// The menu item function: loads the database in use (the console made the chosen one so).
int npdbMenuItem(int item, NPdata* data);

// Drops a database (never a server's own): 0, or the failure's code; the item is freed.
int npdbDropDatabase(NPdbItem* item, NPdata* data);
