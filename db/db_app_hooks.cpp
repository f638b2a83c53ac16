// Placeholders until the database console and saves are built: commands 21 and 22 do nothing.
#include "db/db.h"

void npCtrlDbConsole(NPdata* data) { (void)data; }
void npdbSaveNewDatabase(NPdata* data) { (void)data; }
int npdbSaveUpdate(NPdbItem* item, NPdata* data) { return (void)item, (void)data, 0; }
int npdbRequestLoadUpdate(NPdata* data) { return (void)data, 0; }
