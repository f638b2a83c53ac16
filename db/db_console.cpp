// The database console (the console in its database mode), its menu of databases, and the
// database commands 21 and 22 with the per-frame load-update.
#include "db/db_console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console_types.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_load.h"
#include "db/db_save.h"
#include "db/db_update.h"
#include "net/github.h"
#include "platform/os.h"

namespace {

const char kBox[] = "+-----------------------------------------------------------------------------+";

void post(NPdata* data, const char* text) { npPostMsg(text, kNPmsgConsole, data); }

// The console's mode is read by other threads (the message queue).
void setMode(NPconsole* console, int mode) {
  // Relaxed order is enough for readers that want only the mode; it does not order the console's
  // other fields, so another thread must not infer their state from it.
  __atomic_store_n(&console->mode, mode, __ATOMIC_RELAXED);
}

// A case-sensitive prefix test. Commands that need an argument are tested with their trailing
// space ("use "), while "exit", "save" and "gitviz" also match longer words that start the same
// way.
bool begins(const char* line, const char* word) { return strncmp(line, word, strlen(word)) == 0; }

}  // namespace

// Walks every slot rather than itemCount, so rows left from a longer menu go too. Freed pointers
// are set to null, which makes a second call harmless. The pointers must be null or from the heap
// on entry, so a new menu has to start zeroed.
void npdbFreeMenu(NPmenu* menu) {
  for (int i = 0; i < kNPmenuItemMax; i++) {
    free(menu->itemText[i]);
    menu->itemText[i] = nullptr;
  }
  free(menu->title);
  free(menu->columnHeader);
  menu->title = menu->columnHeader = nullptr;
  menu->itemCount = 0;
}

// Leaves inputText and the menu as they are; only the mode and the active flag change.
void npConsoleExit(NPconsole* console, NPdata* data) {
  setMode(console, kNPconsoleModeOff);
  console->active = 0;
  npPostMsg("Exit Console Mode", kNPmsgStatus, data);
  npPostMsg("Keyboard: Game Mode", kNPmsgStatus, data);
}

// Shows the refused line again so it can be corrected: inputText is kept, marked as all selected,
// and the cursor is put at its end. npConsoleNewPrompt is the counterpart that discards the line.
void npConsoleReprompt(NPconsole* console, NPdata* data) {
  console->selectAll = 1;
  npPostMsgf(kNPmsgConsole, data, ">%s", console->inputText);
  console->cursor = (int)strlen(console->inputText);
}

// Clears inputText, so a pointer into the typed line reads as empty after this call. Column 1 is
// the place just after the ">" sign.
void npConsoleNewPrompt(NPconsole* console, NPdata* data) {
  post(data, ">");
  console->inputText[0] = '\0';
  console->cursorColumn = 1;
  console->cursor = 0;
}

// ---- Menu ----

NPmenu* npdbGetMenu(NPmenu* menu, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  // The list is refreshed before any row is built, because the rows, their numbers and itemCount
  // all come from dbList and dbCount.
  npdbRefreshDatabaseList(dbs);
  npdbFreeMenu(menu);
  menu->title = npNewStrcpy("Database", data);
  menu->columnHeader = npNewStrcpy("Location               |   Nodes", data);
  // Null tells the caller there is no menu to show. Whichever of the two strings was allocated
  // stays in the menu and is freed by the next npdbFreeMenu.
  if (!menu->title || !menu->columnHeader) {
    npPrintf("err 5558 - npdbGetMenu failed to allocate npNewStrcpy \n");
    return nullptr;
  }
  // Slot 0 is left out, so row i describes dbList[i] and a number typed by the user indexes the
  // list directly.
  for (int i = 1; i < dbs->dbCount && i < kNPmenuItemMax; i++) {
    NPdbItem* item = dbs->dbList[i];
    if (!item || !item->host) {
      npPostMsg("err 5559 - NULL element in dbList", kNPmsgErr, data);
      // A null entry ends the rows, yet itemCount below still comes from dbCount, so code that
      // reads itemText must allow for null rows.
      break;
    }
    char line[kNPdbHostIPMax + 256];
    snprintf(line, sizeof line, "|%4.0d.| %-33s| %-23s|%10d |", i, item->name, item->host->hostIP,
             item->nodeCount);
    menu->itemText[i] = npNewStrcpy(line, data);
  }
  // Slot 0 is not counted: a dbCount of 5 gives 4 items, numbered 1 to 4.
  menu->itemCount = dbs->dbCount - 1;
  npPostMsg("Updated DB Menu List!", kNPmsgDB, data);
  return menu;
}

// The menu's callback, installed by npCtrlDbConsole and run by chooseItem. Returns 5686 for a
// number outside the list, 5687 for an empty slot, and otherwise the load's own code, where 0 is
// success.
int npdbMenuItem(int item, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  if (item >= dbs->dbCount || item < 1) {
    npPrintf("err 5686 - item: %d >= dbCount: %d", item, dbs->dbCount);
    return 5686;
  }
  if (!dbs->dbList[item]) {
    npPrintf("err 5687 - database is null for item: %d", item);
    return 5687;
  }
  // the console made the chosen item the one in use just before; without that, the chosen one
  NPdbItem* target = npdbGetByName(dbs->inUseDB, data);
  if (!target) target = dbs->dbList[item];
  // Set before the load and not put back here if the load fails.
  dbs->activeDB = target;
  int code = npdbLoadDatabase(target, data);
  if (code) npPrintf("err 5688 - menu item function fail code: %d", code);
  return code;
}

void npCtrlDbConsole(NPdata* data) {
  NPconsole* console = &data->io.gl.overlay.console;
  console->menuList = npdbGetMenu(&console->menu, data);
  // Returns before the mode is touched, so the console stays in the mode it had when no menu can
  // be built.
  if (!console->menuList) {
    npPrintf("err 5517 - null console->menu \n");
    return;
  }
  console->menuItemFunc = npdbMenuItem;
  console->page = 0;
  setMode(console, kNPconsoleModeDB);
  npConsoleDbMenu(console, data);
}

// Draws one page of the menu from console->page, which the caller may step freely because it is
// brought into range here. The old text is cleared first, so messages meant to stay visible must
// be posted after this call.
void npConsoleDbMenu(NPconsole* console, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  NPmenu* menu = console->menuList ? console->menuList : &console->menu;
  npConsoleClear(console);
  int items = menu->itemCount;
  // Pages count from 0, and a page past the end goes back to the first. If a page held 10 items,
  // 25 items would make (25 - 1) / 10 = 2 the last page, and page 3 would become 0. An empty menu
  // also ends on page 0.
  if (console->page > (items - 1) / kNPmenuPageItems || console->page < 0) console->page = 0;
  // With 10 items to a page, page 1 would cover 11 to 20. With no items last becomes 0, below
  // first, and the row loop prints nothing.
  int first = console->page * kNPmenuPageItems + 1;
  int last = first + kNPmenuPageItems - 1;
  if (last > items) last = items;

  char status[kNPmsgLengthMax];
  bool active = dbs->activeDB && dbs->activeDB->name[0];
  // An active item with an empty name counts as no active database, the same test
  // npdbRequestLoadUpdate makes.
  if (active)
    snprintf(status, sizeof status, "Active DB: %s", dbs->inUseDB);
  else
    snprintf(status, sizeof status, "No Active DB - load, save or use to make ACTIVE");

  post(data, "'Esc' to exit console");
  static const char* const kLines[] = {
      kBox,
      "|                         Database Command Console                            |",
      kBox,
      "| LOAD [name or #] load or sync update from DB    LOAD qaro_world             |",
      "| CSV  [name or #] Save a DB node table to CSV    CSV  qaro_world             |",
      "| SAVE [name or #] update or create new DB        SAVE my_qaro                |",
      "| DROP [name or #] will destroy a DB forever      DROP 42                     |",
      "| SYNC [name or #] update from DB at RATE [secs]  SYNC my_qaro RATE 3.5       |",
      "| AUTO [name or #] save scene to DB RATE          AUTO my_qaro RATE 15        |",
      "| USE  [name or #] switches Active DB             USE my_qaro                 |",
      "| SELECT nodes using WHERE syntax                 SEL branch_level=0, type=5  |",
      "| SET [fields] WHERE [conditions]                 SET topo=7 WHERE selected=1 |",
      kBox};
  for (const char* line : kLines) post(data, line);
  npPostMsgf(kNPmsgConsole, data, "|   # | %-33s| %-35s|", menu->title ? menu->title : "",
             menu->columnHeader ? menu->columnHeader : "");
  post(data, "+-----+----------------------------------+------------------------+-----------+");
  // The second bound is needed because itemCount comes from dbCount, which npdbGetMenu does not
  // limit to the number of row slots.
  for (int i = first; i <= last && i < kNPmenuItemMax; i++)
    if (menu->itemText[i]) post(data, menu->itemText[i]);
  post(data, kBox);
  npPostMsgf(kNPmsgConsole, data, "| items %3d to %-3d (of %-3d) | %-47s |", first, last, items,
             status);
  post(data, kBox);
  post(data, "");
  post(data, "...Enter item # or command - Press 'down-arrow' for next page - 'Esc' to exit");
  post(data, ">");
  console->active = 1;
  console->cursorColumn = 1;
}

// Turns a typed item number or name into a database name. The result points into the list's own
// item, so copy it before anything that may free that item. On null the reason has been posted and
// the line prompted again, so the caller just returns.
const char* npConsoleFindDbItem(NPconsole* console, const char* text, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  NPmenu* menu = console->menuList ? console->menuList : &console->menu;
  int items = menu->itemCount;
  // The first character decides: text that starts with a digit must be all digits and is taken as
  // an item number, so "42" is looked up and "42x" is refused without a search by name.
  if (isdigit((unsigned char)text[0])) {
    for (const char* p = text; *p; p++) {
      if (!isdigit((unsigned char)*p)) {
        post(data, "unknown menu item # or database name");
        npConsoleReprompt(console, data);
        return nullptr;
      }
    }
    int n = npStrToInt(text);
    // The slot is tested as well as the range, since npdbDropDatabase leaves a null where a
    // dropped item was.
    if (n >= 1 && n <= items && n < dbs->dbCount && dbs->dbList[n]) return dbs->dbList[n]->name;
    npPostMsgf(kNPmsgConsole, data, "item# %d not in range: 1 - %d", n, items);
    npConsoleReprompt(console, data);
    return nullptr;
  }
  const char* found = nullptr;
  // The search runs on after a match, so of two items with the same name the later one is
  // returned.
  for (int i = 1; i <= items && i < dbs->dbCount; i++)
    if (dbs->dbList[i] && strcmp(dbs->dbList[i]->name, text) == 0) found = dbs->dbList[i]->name;
  if (!found) {
    npPostMsgf(kNPmsgConsole, data, "%s Not Found: %s", menu->title ? menu->title : "Database",
               text);
    npConsoleReprompt(console, data);
  }
  return found;
}

// ---- Commands of the console ----

namespace {

// Writes a database's node table to a CSV file. Unlike npConsoleFindDbItem it tries the text as a
// name first and as a number second, so a database whose name is all digits can be reached by
// name.
void exportCSV(NPconsole* console, const char* text, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  NPmenu* menu = console->menuList ? console->menuList : &console->menu;
  NPdbItem* item = npdbGetByName(text, data);
  if (!item) {
    // Empty text starts as not digits, so n stays 0 and falls out of the range below.
    bool digits = text[0] != '\0';
    for (const char* p = text; *p; p++) digits = digits && isdigit((unsigned char)*p);
    int n = digits ? npStrToInt(text) : 0;
    if (n < 1 || n > menu->itemCount || n >= dbs->dbCount || !dbs->dbList[n]) {
      npPostMsgf(kNPmsgConsole, data, "unknown command or item # (range 1 to %d)",
                 menu->itemCount);
      npConsoleNewPrompt(console, data);
      return;
    }
    item = dbs->dbList[n];
    // Replaces the typed number with the name it stood for, so "csv 3" becomes "csv" and that
    // item's name.
    snprintf(console->inputText, sizeof console->inputText, "csv %s", item->name);
  }
  char name[kNPdbNameMax];
  snprintf(name, sizeof name, "%s", item->name);
  // Tested after a number has been resolved, so a protected database is refused however it was
  // chosen, and before any query is sent.
  if (npdbIsProtected(name)) {
    post(data, "Command Blocked : Protected DB");
    npConsoleNewPrompt(console, data);
    return;
  }
  // The messages use this file name form, while npdbSaveTableCSV is given the database name
  // itself.
  char file[kNPdbNameMax + 1];
  npdbSafeFileName(name, file, (int)sizeof file);
  npPostMsgf(kNPmsgConsole, data, "Saving CSV file : %s.csv", file);
  // The prompt comes before the export, so any failure message appears below it and no second
  // prompt is needed on the return paths.
  npConsoleNewPrompt(console, data);

  NPdbHost* host = npdbGetConnectedHost(dbs);
  // The steps build on each other: make the database the one in use, read its tables, find the
  // node table among them, then write it. Each failure ends the export.
  if (npdbUse(item, data) != 0) {
    npPrintf("\nUSE query failed\n");
    npPostMsgf(kNPmsgConsole, data, "Saving CSV file %s.csv failed", file);
    return;
  }
  if (npdbGetTbls(item->host ? item->host : host, item) != 0) {
    npPrintf("\nnpdbGetTbls failed\n");
    npPostMsgf(kNPmsgConsole, data, "Saving CSV file %s.csv failed", file);
    return;
  }
  NPdbTable* table = npdbFindNodeTbl(item, data);
  if (!table) {
    npPrintf("\nnpdbFindNodeTbl failed\n");
    npPostMsgf(kNPmsgConsole, data, "Saving CSV file %s.csv failed: no node table", file);
    return;
  }
  int code = npdbSaveTableCSV(table, name, data);
  if (code) {
    npPrintf("\nerr : %d ", code);
    npPostMsgf(kNPmsgConsole, data, "Saving CSV file %s.csv failed", file);
    return;
  }
  npdbFreeTables(item);
}

void drop(NPconsole* console, const char* text, NPdata* data) {
  const char* found = npConsoleFindDbItem(console, text, data);
  if (!found) return;
  // Copied because found points into the item that npdbDropDatabase frees, and the name is still
  // needed for the messages afterwards.
  char name[kNPdbNameMax];
  snprintf(name, sizeof name, "%s", found);
  if (npdbIsProtected(name)) {
    npPostMsgf(kNPmsgConsole, data, "DROP %s COMMAND BLOCKED - protected server DB", name);
    npConsoleReprompt(console, data);
    return;
  }
  if (npdbDropDatabase(npdbGetByName(name, data), data) != 0) {
    npPostMsgf(kNPmsgConsole, data, "err 5603 - DROP %s failed", name);
    npConsoleNewPrompt(console, data);
    return;
  }
  // The menu still lists the dropped database, so it is built anew. Without a menu there is
  // nothing to number the items by, and the console is left.
  console->menuList = npdbGetMenu(&console->menu, data);
  if (!console->menuList) {
    npConsoleExit(console, data);
    return;
  }
  npConsoleDbMenu(console, data);
  // Posted after the redraw, because npConsoleDbMenu clears the console and would wipe these
  // lines.
  npPostMsgf(kNPmsgConsole, data, "DROP %s", name);
  post(data, "Database Destroyed!");
  npConsoleNewPrompt(console, data);
}

// A bare "save" updates the active database; "save" with a name stores the scene as a new one.
// line must be a copy, since the prompt at the end empties inputText.
void save(NPconsole* console, const char* line, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  if (strcmp(line, "save") == 0) {
    NPdbHost* host = dbs->activeDB ? dbs->activeDB->host : nullptr;
    // npdbSaveUpdate can return 5407 before it clears lastError itself, so it is cleared here;
    // otherwise the text of an earlier error could be shown as the reason for this one.
    if (host) host->lastError[0] = '\0';
    int code = npdbSaveUpdate(dbs->activeDB, data);
    if (code == 0) {
      post(data, "Done Saving!");
    } else {
      npPostMsgf(kNPmsgConsole, data, "err 5585 - Save Update failed code: %d", code);
      if (host && host->lastError[0]) post(data, host->lastError);
    }
    npConsoleNewPrompt(console, data);
    return;
  }
  char name[kNPconsoleInputMax + 1];
  // Skips "save " to reach the name: "save my_scene" gives "my_scene". A line of five characters
  // or fewer gives an empty name.
  snprintf(name, sizeof name, "%s", strlen(line) > 5 ? line + 5 : "");
  NPdbHost* host = npdbGetConnectedHost(dbs);
  if (!host) {
    post(data, "err 5401 - no host connection, cannot save DB");
  } else {
    npPostMsgf(kNPmsgConsole, data, "Saving New Database %s", name);
    host->lastError[0] = '\0';
    // Nonzero means success here, the reverse of npdbSaveUpdate and npdbUse, which return 0 when
    // they succeed.
    if (npdbSaveAs(name, host, data)) {
      post(data, "Done Saving!");
    } else {
      npPostMsgf(kNPmsgConsole, data, "err 5402 - failed to Save DB: %s", name);
      if (host->lastError[0]) post(data, host->lastError);
    }
  }
  npConsoleNewPrompt(console, data);
}

// After a console UPDATE: the scene follows the table when the server took it; a refusal is
// shown with the server's words, and nothing claims the update was done.
void updateDone(int code, NPdata* data) {
  if (code == 0) {
    // This only raises a flag; the table is read back when npdbUpdate next runs.
    npdbRequestLoadUpdate(data);
    return;
  }
  if (code == 5602) return;  // refused before it was sent, with its own line
  NPdbItem* item = data->io.dbs.activeDB;
  const char* reason = item && item->host ? item->host->lastError : "";
  npPostMsgf(kNPmsgConsole, data, "err 5610 - UPDATE refused: %s", reason);
}

// The last resort of npConsoleDbCmd: a line that matched no command is read as an item number, so
// the refusal speaks of both. A refused line is kept for editing, and an accepted one closes the
// console and loads the item.
void chooseItem(NPconsole* console, const char* line, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  NPmenu* menu = console->menuList ? console->menuList : &console->menu;
  int n = npStrToInt(line);
  if (n < 1 || n > menu->itemCount) {
    npPostMsgf(kNPmsgConsole, data, "unknown command or item # (range 1 to %d)", menu->itemCount);
    npConsoleReprompt(console, data);
    return;
  }
  npPostMsgf(kNPmsgConsole, data, "item %s", menu->itemText[n] ? menu->itemText[n] : "");
  setMode(console, kNPconsoleModeOff);
  console->active = 0;
  NPdbItem* item = n < dbs->dbCount ? dbs->dbList[n] : nullptr;
  npdbUse(item, data);
  if (console->menuItemFunc) console->menuItemFunc(n, data);
  // Set again because the callback picks its target by the name in use and may have made another
  // entry active.
  if (item) dbs->activeDB = item;
  npConsoleNewPrompt(console, data);
  npPostMsg("Exit Console - Keyboard: Game Mode", kNPmsgStatus, data);
}

}  // namespace

// Runs the line in inputText. The first word is lowered, the connection is checked, and then the
// prefixes are tried in turn, with the menu number last. Handlers that prompt or rewrite inputText
// while still holding the argument get a copy of it.
void npConsoleDbCmd(NPconsole* console, NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  char* line = console->inputText;
  if (dbs->activeDB) {
    // Before each command the active database is moved to a host that is connected now, so the
    // check below does not fail over a host that was lost while another is up.
    NPdbHost* host = npdbGetConnectedHost(dbs);
    if (host) dbs->activeDB->host = host;
  }
  // Stops at the first space, so names and conditions keep their case: "USE My_Db" becomes "use
  // My_Db". A line that starts with a space is left alone and matches no command word.
  if (line[0] != ' ')
    for (char* p = line; *p && *p != ' '; p++) *p = (char)tolower((unsigned char)*p);

  NPdbItem* active = dbs->activeDB;
  // Leaving must work without a server. Every other line needs the active database's host to be
  // connected, "gitviz" and plain item numbers included.
  if (!begins(line, "exit") && (!active || !active->host || !active->host->connected)) {
    npPrintf("\nHost not connected\n");
    npConsoleNewPrompt(console, data);
    return;
  }

  if (begins(line, "exit")) {
    npConsoleExit(console, data);
  } else if (begins(line, "set ")) {
    // Points into inputText, so the new prompt, which empties it, has to come last in this branch.
    const char* text = line + 4;
    int code = npdbUpdateNodeTbl(text, data);
    post(data, "UPDATE node_tbl");
    npPostMsgf(kNPmsgConsole, data, "SET %s", text);
    updateDone(code, data);
    npConsoleNewPrompt(console, data);
  } else if (begins(line, "sel ") || begins(line, "select ")) {
    // Skips the word and its space: 4 characters for "sel ", 7 for "select ".
    const char* text = begins(line, "sel ") ? line + 4 : line + 7;
    post(data, "UPDATE node_tbl");
    post(data, "SET selected=1");
    npPostMsgf(kNPmsgConsole, data, "WHERE %s", text);
    int code = npdbSelectWhere(text, data);
    updateDone(code, data);
    npConsoleNewPrompt(console, data);
  } else if (begins(line, "csv ")) {
    // exportCSV writes to inputText and prompts anew, either of which would change the argument
    // under it if it were not copied.
    char text[kNPconsoleInputMax + 1];
    snprintf(text, sizeof text, "%s", line + 4);
    exportCSV(console, text, data);
  } else if (begins(line, "use ")) {
    NPdbItem* item = npdbGetByName(line + 4, data);
    if (!item)
      post(data, "database item name not found");
    else if (npdbUse(item, data) == 0)
      npPostMsgf(kNPmsgConsole, data, "Active DB: %s", item->name);
    else
      npPostMsgf(kNPmsgConsole, data, "USE %s failed", item->name);
    // The line is kept after success as well as failure, unlike the other commands, which mostly
    // clear it.
    npConsoleReprompt(console, data);
  } else if (begins(line, "gitviz")) {
    npGithubRequestFetch(data);  // refused with its message while a fetch runs
  } else if (begins(line, "save")) {
    char text[kNPconsoleInputMax + 1];
    snprintf(text, sizeof text, "%s", line);
    save(console, text, data);
  } else if (begins(line, "drop ")) {
    char text[kNPconsoleInputMax + 1];
    // The copy keeps the argument apart from inputText, which the prompts inside drop empty.
    snprintf(text, sizeof text, "%s", line + 5);
    drop(console, text, data);
  } else {
    chooseItem(console, line, data);
  }
}

// ---- Commands 21 and 22 and the frame's update ----

int npdbRequestLoadUpdate(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  if (dbs->activeDB && dbs->activeDB->name[0]) {
    // A flag, not a count: several requests before the next npdbUpdate lead to one load.
    dbs->loadUpdate = 1;
    return 0;
  }
  const char* address = dbs->activeDB && dbs->activeDB->host ? dbs->activeDB->host->hostIP : "";
  npPrintf("host: %.255s   db: %s\n", address, "");
  npPostMsg("cannot load update - No Active DB", kNPmsgDB, data);
  npPostMsg("LOAD, SAVE or USE a DB to make Active!", kNPmsgDB, data);
  return 4244;
}

// Saves the scene into an existing database and returns 0, 5407 for an unusable item, or the code
// of the step that failed. Past the check, item and its host are read without further tests, so
// npdbCheckDbItem has to refuse null for both.
int npdbSaveUpdate(NPdbItem* item, NPdata* data) {
  if (npdbCheckDbItem(item)) {
    const char* address = item && item->host ? item->host->hostIP : "";
    npPostMsgf(kNPmsgDB, data, "err 5585 - Save Update failed code: %d DB: %s  host: %s", 5407,
               item ? item->name : "", address);
    return 5407;
  }
  npPrintf("Save Update to DB: %s  host: %s\n", item->name, item->host->hostIP);
  item->host->lastError[0] = '\0';
  // the named database, whichever was active before
  int code = npdbUse(item, data);
  // The scene is pushed only once the database is in use; if that step fails, its code is kept and
  // nothing is written.
  if (code == 0) code = npdbPushScene(item->name, data);
  if (code == 0)
    npPostMsgf(kNPmsgDB, data, "Done Saving DB Update: %s  host: %s", item->name,
               item->host->hostIP);
  else
    npPostMsgf(kNPmsgDB, data, "err 5585 - Save Update failed code: %d DB: %s  host: %s", code,
               item->name, item->host->hostIP);
  if (code && item->host->lastError[0]) npPostMsg(item->host->lastError, kNPmsgDB, data);
  return code;
}

// Asks for no name: the database is named by a time stamp.
void npdbSaveNewDatabase(NPdata* data) {
  NPdbHost* host = npdbGetConnectedHost(&data->io.dbs);
  if (!host) {
    npPostMsg("err 5507 - no database host connected", kNPmsgErr, data);
    return;
  }
  char name[kNPtimeStampNameMax];
  nposTimeStampName(name);
  npPostMsgf(kNPmsgConsole, data, "Saving New Database: %s  host: %s", name, host->hostIP);
  // Cleared so that the text shown after a failure belongs to this save.
  host->lastError[0] = '\0';
  if (npdbSaveAs(name, host, data)) {
    npPostMsgf(kNPmsgConsole, data, "Done Saving Database: %s", name);
  } else {
    npPostMsgf(kNPmsgErr, data, "err 5402 - failed to Save DB: %s", name);
    if (host->lastError[0]) npPostMsg(host->lastError, kNPmsgErr, data);
  }
}

// Drops the database on the server and then forgets it here. After a return of 0 item has been
// freed and must not be used; after any other code the list and the item are unchanged.
int npdbDropDatabase(NPdbItem* item, NPdata* data) {
  if (npdbCheckDbItem(item)) return 5581;
  // The console's drop tests this too, but the test here covers every caller.
  if (npdbIsProtected(item->name)) {
    npPrintf("err 5603 - %s is a server database, never dropped\n", item->name);
    return 5603;
  }
  NPdbs* dbs = &data->io.dbs;
  char* statement = item->host->funcSet->statementDrop("DATABASE", item->name, data);
  // The statement is a heap string owned by this function, freed once the query has run whatever
  // its result.
  if (!statement) return 8731;
  npPrintf("query: %s\n", statement);
  int code = npdbQuery(item, statement);
  free(statement);
  // A refusal by the server ends here, before any local record is touched, so the list goes on
  // showing a database that still exists.
  if (code) return code;
  // activeDB must leave the item before it is freed, or it would dangle. It goes to the
  // placeholder rather than null, and the name in use is emptied to match.
  if (item == dbs->activeDB) {
    npPrintf("\nDropping active database\n");
    dbs->inUseDB[0] = '\0';
    dbs->activeDB = dbs->placeholder;
  }
  // The slot is emptied and the others are not moved, so their numbers hold until the list is
  // refreshed. Readers of dbList must therefore allow for null.
  for (int i = 1; i < dbs->dbCount && i < kNPdbMax; i++)
    if (dbs->dbList[i] == item) dbs->dbList[i] = nullptr;
  npdbFreeItem(item);
  return 0;
}

void npdbUpdate(NPdata* data) {
  NPdbs* dbs = &data->io.dbs;
  // A load that was waiting goes first, so a requested update comes after it within the same
  // frame.
  npdbRunPendingLoad(data);
  if (!dbs->loadUpdate) return;
  // Lowered before the load: a failed update is not tried again each frame, and a request raised
  // while it runs is kept for the next one.
  dbs->loadUpdate = 0;
  int code = npdbLoadUpdate(data);
  if (code == 0) {
    // Codes other than 0 and 4242 get no message here.
    npPostMsgf(kNPmsgDB, data, "Done Updating DB: %s", dbs->inUseDB);
  } else if (code == 4242) {
    npPostMsg("cannot load update - No Active DB", kNPmsgDB, data);
    npPostMsg("LOAD, SAVE or USE a DB to make Active!", kNPmsgDB, data);
  }
}
