// libcurl, bound at run time.
#pragma once

struct NPdata;

void npCurlInit(NPdata* data);
