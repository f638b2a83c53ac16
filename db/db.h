// Database state, hosts and connections.
// The database layer is a service: it calls core, platform and files (the node and tag tables).
#pragma once

struct NPdata;

void npdbInit(NPdata* data);
void npdbStart(NPdata* data);
void npdbUpdate(NPdata* data);
void npdbClose(NPdata* data);

struct NPdbItem;
// The database commands 21 and 22.
void npCtrlDbConsole(NPdata* data);
void npdbSaveNewDatabase(NPdata* data);
int npdbSaveUpdate(NPdbItem* item, NPdata* data);
int npdbRequestLoadUpdate(NPdata* data);
