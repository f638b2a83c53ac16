// Empty until the database console is built.
#include "db/db_console.h"

void npConsoleDbCmd(NPconsole* console, NPdata* data) {
  (void)console;
  (void)data;
}

void npConsoleDbMenu(NPconsole* console, NPdata* data) {
  (void)console;
  (void)data;
}
