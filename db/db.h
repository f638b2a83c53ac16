// The database layer: scenes kept in MySQL or MariaDB servers, one database per scene. The
// client library is loaded at run time by name; without it every host stays unconnected and the
// rest of the program runs on.
// A service: it calls core, platform and files (the node and tag tables).
#pragma once

struct NPdata;
struct NPdbItem;

// Start-up: npdbInit gives the layer its defaults (host 1 at 127.0.0.1:3306, user root, type
// mysql) before the globals file is read; npdbStart loads the client library, connects the
// hosts and, when one is connected, starts the pinging thread and lists the databases.
void npdbInit(NPdata* data);
void npdbStart(NPdata* data);
// Once a frame: a requested load-update, or a database load that waited for a node table load.
void npdbUpdate(NPdata* data);
// The end: stops and joins the pinging thread, closes the connections, frees the layer.
void npdbClose(NPdata* data);
// Stops every pinging thread of the process (each within its deadline): for a process that ends
// without closing its records, such as a test program.
void npdbStopAllPinging(void);

// The database commands 21 and 22.
void npCtrlDbConsole(NPdata* data);
void npdbSaveNewDatabase(NPdata* data);
int npdbSaveUpdate(NPdbItem* item, NPdata* data);
int npdbRequestLoadUpdate(NPdata* data);
