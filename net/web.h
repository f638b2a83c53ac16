// Opening the current node's web page.
#pragma once

struct NPdata;

void npLaunchBrowser(NPdata* data);
