#include "console/console.h"

void npInitConsole(NPconsole* console) {
  (void)console;
  // filled by the console subsystem
}

void npConsoleLayout(NPconsole* console, NPdata* data) {
  (void)console;
  (void)data;
  // filled by the console subsystem
}
