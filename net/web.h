// Opening the current node's web page.
// The web and issue part of net (libcurl, JSON, the issue fetch, web pages) is a service: it
// calls core, platform and files. The OSC part is a front end.
#pragma once

struct NPdata;

void npLaunchBrowser(NPdata* data);
