// libcurl, bound at run time by name ("libcurl.so.4"); every transfer has time-outs and speaks
// only http and https.
#pragma once
#include <stddef.h>

struct NPdata;
struct NPcurl;
struct NPcurlFuncSet;

// Start-up: loads the library, binds it, initialises it and makes the shared handle. Any failure
// leaves curl->handle NULL (libcurl unavailable) and the program runs on.
void npCurlInit(NPdata* data);
NPcurlFuncSet* npCurlNewFuncSet(NPcurl* curl);
// Looks the entry points up in the loaded library: 0, or 5410 when the set or library is missing.
int npCurlHook(NPcurl* curl, void* hLib);
// Performs the shared handle: 0, or -1 (with libcurl's text on standard error).
int npCURL_easyPerform(NPcurl* curl);
// One GET of url on the shared handle, the response going to the write callback already set with
// writeData: 0, or -1. A URL of kNPcurlUrlMax characters or more is refused.
int npCurlGet(NPcurl* curl, const char* url, void* writeData);
// libcurl's text for the result of the last perform on the shared handle.
const char* npCurlErrorText(NPcurl* curl);
// The HTTP status of the last transfer on handle; 0 when it got none.
long npCurlStatus(NPcurl* curl, void* handle);
// libcurl write callback into a stdio file.
size_t npCurlWriteFile(char* bytes, size_t size, size_t count, void* file);

// A handle of its own (for one download) with the same limits as the shared one; NULL when
// libcurl is unavailable or the handle cannot be made. Give it back with npCurlFreeHandle.
void* npCurlNewHandle(NPcurl* curl);
void npCurlFreeHandle(NPcurl* curl, void* handle);
// The limits every transfer gets: the connect, low-speed and whole-transfer time-outs, http and
// https only (redirects too), no signals, and an end as soon as curl->abort is set.
void npCurlApplyLimits(NPcurl* curl, void* handle);
// End of the run: the shared handle is cleaned up and libcurl shut down.
void npCurlClose(NPdata* data);
