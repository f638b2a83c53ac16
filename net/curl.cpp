/*
 * Loads libcurl at run time and runs HTTP transfers through a table of its entry points.
 * npCurlInit loads the library, has npCurlHook fill the table and makes one shared handle; a null
 * handle is how the other functions recognise that libcurl is unavailable. npCurlGet puts limits
 * and URL on that handle and performs it, leaving the outcome in curl->result for npCurlErrorText.
 * A separate download takes its own handle from npCurlNewHandle. npCurlClose undoes it all and
 * must come after the last transfer.
 */
#include "net/curl.h"

#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/msg.h"
#include "core/npdata.h"
#include "platform/os.h"

namespace {

const char kCurlLibrary[] = "libcurl.so.4";
const char kCurlAgent[] = "libcurl-agent/1.0";
bool gCurlGlobalInit = false;  // curl_global_init succeeded: shut libcurl down at the end

// One missing entry point rejects the whole table, so code that holds a handle can call these
// without testing each pointer.
bool funcSetComplete(const NPcurlFuncSet* set) {
  return set->globalInit && set->easyInit && set->easyPerform && set->easySetopt &&
         set->easyStrerror && set->easyCleanup && set->globalCleanup && set->easyGetinfo;
}

// libcurl calls this repeatedly during a transfer and ends the transfer when it returns non-zero.
// The flag is atomic because another thread may set it; a null flag means no abort.
int abortCheck(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  std::atomic<int>* flag = (std::atomic<int>*)abort;
  return (flag && flag->load()) ? 1 : 0;
}

}  // namespace

// calloc leaves every entry point null until npCurlHook fills it. The set belongs to curl and is
// freed by npCurlClose.
NPcurlFuncSet* npCurlNewFuncSet(NPcurl* curl) {
  NPcurlFuncSet* set = (NPcurlFuncSet*)calloc(1, sizeof(NPcurlFuncSet));
  if (!set) return nullptr;
  set->index = 0;
  set->name[0] = '\0';
  set->setSize = (int)sizeof(NPcurlFuncSet);
  curl->funcSet = set;
  return set;
}

// A symbol that is not found stays null and the return is still 0; npCurlInit judges completeness
// afterwards with funcSetComplete.
int npCurlHook(NPcurl* curl, void* hLib) {
  NPcurlFuncSet* set = curl ? curl->funcSet : nullptr;
  if (!set || !hLib) {
    npPrintf("err 5410 - npCurlHook called with NULL pointer \n");
    return 5410;
  }
  set->hLib = hLib;
  set->globalInit = (NPcurlGlobalInitFn)nposGetLibSymbol(hLib, "curl_global_init");
  if (!set->globalInit) npPrintLine("couldn't retrieve symbol");
  set->easyInit = (NPcurlEasyInitFn)nposGetLibSymbol(hLib, "curl_easy_init");
  set->easyPerform = (NPcurlEasyPerformFn)nposGetLibSymbol(hLib, "curl_easy_perform");
  set->easySetopt = (NPcurlEasySetoptFn)nposGetLibSymbol(hLib, "curl_easy_setopt");
  set->easyStrerror = (NPcurlEasyStrerrorFn)nposGetLibSymbol(hLib, "curl_easy_strerror");
  set->easyCleanup = (NPcurlEasyCleanupFn)nposGetLibSymbol(hLib, "curl_easy_cleanup");
  set->globalCleanup = (NPcurlGlobalCleanupFn)nposGetLibSymbol(hLib, "curl_global_cleanup");
  set->easyGetinfo = (NPcurlEasyGetinfoFn)nposGetLibSymbol(hLib, "curl_easy_getinfo");
  return 0;
}

void npCurlInit(NPdata* data) {
  NPcurl* curl = &data->io.curl;
  curl->handle = nullptr;
  // Values already present are kept; an empty name and time-outs of 0 or less get the defaults.
  if (!curl->library[0]) snprintf(curl->library, sizeof curl->library, "%s", kCurlLibrary);
  if (curl->connectTimeout <= 0) curl->connectTimeout = kNPcurlConnectTimeout;
  if (curl->lowSpeedTime <= 0) curl->lowSpeedTime = kNPcurlLowSpeedTime;
  if (curl->transferTimeout <= 0) curl->transferTimeout = kNPcurlTransferTimeout;

  NPosFuncSet* os = data->io.osFuncSet;
  void* hLib = (os && os->loadLibrary) ? os->loadLibrary(curl->library)
                                       : nposLoadLibrary(curl->library);
  if (!hLib) {
    npPrintf("err 9001 - failed to load %s\n", curl->library);
    return;
  }
  if (!npCurlNewFuncSet(curl)) return;
  // Registered as soon as the set exists, so it is freed at the end even when a later step here
  // fails.
  npAddThreadStop(npCurlClose);  // runs after the fetch thread has been stopped
  if (npCurlHook(curl, hLib) != 0) return;
  NPcurlFuncSet* set = curl->funcSet;
  if (!funcSetComplete(set)) {
    npPrintf("err 9004 - %s lacks an entry point, libcurl unavailable\n", curl->library);
    return;
  }
  if (set->globalInit(CURL_GLOBAL_ALL) != 0) {
    npPrintf("err 9002 - curl_global_init failed\n");
    return;
  }
  gCurlGlobalInit = true;
  curl->handle = set->easyInit();
  if (!curl->handle) npPrintf("err 9003 - curl_easy_init failed\n");
}

void npCurlApplyLimits(NPcurl* curl, void* handle) {
  NPcurlFuncSet* set = curl->funcSet;
  if (!set || !handle) return;
  set->easySetopt(handle, CURLOPT_NOSIGNAL, 1L);  // transfers run off the main thread
  // libcurl reads numeric options as long from its variable arguments, hence the casts from int.
  set->easySetopt(handle, CURLOPT_CONNECTTIMEOUT, (long)curl->connectTimeout);
  // With the next option this ends a transfer that stays below 1 byte per second for lowSpeedTime
  // seconds.
  set->easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  set->easySetopt(handle, CURLOPT_LOW_SPEED_TIME, (long)curl->lowSpeedTime);
  // a page that trickles in faster than the low-speed limit still ends
  set->easySetopt(handle, CURLOPT_TIMEOUT, (long)curl->transferTimeout);
  if (set->easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
      set->easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
    // a libcurl older than the text form
    long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    set->easySetopt(handle, (int)(CURLOPTTYPE_LONG + 181), web);  // CURLOPT_PROTOCOLS
    set->easySetopt(handle, (int)(CURLOPTTYPE_LONG + 182), web);  // CURLOPT_REDIR_PROTOCOLS
  }
  set->easySetopt(handle, CURLOPT_XFERINFOFUNCTION, abortCheck);
  // The pointer is handed over as it is now; a handle set up earlier does not notice a later
  // change of curl->abort.
  set->easySetopt(handle, CURLOPT_XFERINFODATA, (void*)curl->abort);
  // libcurl skips the progress callback unless this is 0, and abortCheck would then not run.
  set->easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  set->easySetopt(handle, CURLOPT_USERAGENT, kCurlAgent);
}

int npCURL_easyPerform(NPcurl* curl) {
  if (!curl->handle || !curl->funcSet) {
    npPrintLine("curl handle is null");
    return -1;
  }
  NPcurlFuncSet* set = curl->funcSet;
  curl->result = set->easyPerform(curl->handle);
  if (curl->result == CURLE_OK) return 0;
  // our line is ended before libcurl's goes to standard error, so the two never share a line
  npPrintLine("npCURL_easyPerform failed");
  fprintf(stderr, "curl_easy_perform() failed: %s\n", npCurlErrorText(curl));
  fflush(stderr);
  return -1;
}

int npCurlGet(NPcurl* curl, const char* url, void* writeData) {
  if (!url) return -1;
  size_t length = strlen(url);
  // The length must stay below the array size to leave room for the terminating zero, which the
  // copy below includes.
  if (length >= sizeof curl->url) {
    npPrintf("err 9005 - request URL of %zu characters is longer than %d, not requested\n", length,
             (int)sizeof curl->url - 1);
    return -1;
  }
  if (!curl->handle || !curl->funcSet) {
    npPrintLine("curl handle is null");
    return -1;
  }
  memcpy(curl->url, url, length + 1);
  NPcurlFuncSet* set = curl->funcSet;
  // Applied again for each request, so changed time-outs or a changed abort flag reach the shared
  // handle.
  npCurlApplyLimits(curl, curl->handle);
  set->easySetopt(curl->handle, CURLOPT_URL, curl->url);
  set->easySetopt(curl->handle, CURLOPT_WRITEDATA, writeData);
  return npCURL_easyPerform(curl);
}

// Describes the last perform on the shared handle; a failure on a separate handle does not show
// here.
const char* npCurlErrorText(NPcurl* curl) {
  const char* text = curl->funcSet ? curl->funcSet->easyStrerror(curl->result) : nullptr;
  return text ? text : "";
}

long npCurlStatus(NPcurl* curl, void* handle) {
  long status = 0;
  if (!handle || !curl->funcSet || !curl->funcSet->easyGetinfo) return 0;
  if (curl->funcSet->easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
  return status;
}

// libcurl passes a size of 1, so fwrite's item count equals the bytes taken; a smaller count makes
// libcurl fail the transfer.
size_t npCurlWriteFile(char* bytes, size_t size, size_t count, void* file) {
  return fwrite(bytes, size, count, (FILE*)file);
}

// The shared handle serves as the sign that initialisation succeeded. A separate one is needed
// because libcurl does not allow one easy handle in two transfers at once.
void* npCurlNewHandle(NPcurl* curl) {
  if (!curl->handle || !curl->funcSet) return nullptr;
  void* handle = curl->funcSet->easyInit();
  if (handle) npCurlApplyLimits(curl, handle);
  return handle;
}

void npCurlFreeHandle(NPcurl* curl, void* handle) {
  if (handle && curl->funcSet) curl->funcSet->easyCleanup(handle);
}

void npCurlClose(NPdata* data) {
  NPcurl* curl = &data->io.curl;
  NPcurlFuncSet* set = curl->funcSet;
  if (!set) return;
  // Handles are cleaned up before the global shutdown, and the set goes last because both calls
  // are made through it. A second call finds funcSet null and returns.
  if (curl->handle) set->easyCleanup(curl->handle);
  curl->handle = nullptr;
  if (gCurlGlobalInit) set->globalCleanup();
  gCurlGlobalInit = false;
  // the library stays loaded: its own exit handlers may still run
  curl->funcSet = nullptr;
  free(set);
}
