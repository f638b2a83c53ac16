// Placeholder until web pages are opened: command 16 opens nothing.
#include "net/web.h"

void npLaunchBrowser(NPdata* data) { (void)data; }
