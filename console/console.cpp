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

void npConsoleCmd(NPdata* data) { (void)data; }
void npPostNodeInfo(NPnode* node, NPdata* data) {
  (void)node;
  (void)data;
}
