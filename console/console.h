// The command console and text tag editor.
#pragma once

struct NPdata;
struct NPconsole;

void npInitConsole(NPconsole* console);
void npConsoleLayout(NPconsole* console, NPdata* data);
