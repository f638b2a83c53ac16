// Opening the current node's web page in the system's handler for web pages.
// The web and issue part of net (libcurl, JSON, the issue fetch, web pages) is a service: it
// calls core, platform and files. The OSC part is a front end.
#pragma once
#include <stddef.h>

struct NPdata;

// Opens the page of the current node: the link in its text tag, or its record's page (under the
// browser URL, or the GitHub issue page for a GitViz node). Only http:// and https:// addresses are
// opened; the frame does not wait.
void npLaunchBrowser(NPdata* data);

// The address of a node's page from its text tag title, table id and record id: its length, or
// -1 when it does not fit in out (outSize bytes).
int npBrowserAddress(const char* title, int tableId, int recordId, const char* browserUrl,
                     const char* repo, const char* webHost, char* out, size_t outSize);
// True for an http:// or https:// address.
bool npWebAddressOk(const char* address);

// Test seam: what hands an address to the system (on the opening thread); returns 0 once asked.
// NULL restores the default, npWebOpenXdg.
typedef int (*NPwebOpenerFn)(const char* address);
void npSetWebOpener(NPwebOpenerFn opener);
// The default: `xdg-open address`, started without a shell, the address as its one argument; the
// child is reaped.
int npWebOpenXdg(const char* address);
// Waits until every opening thread has ended (the end of the run).
void npWebStop(NPdata* data);
