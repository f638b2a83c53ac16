/*
 * Builds the page address of the current node, lets only web schemes through and has a separate
 * thread hand it to the system. npLaunchBrowser does the checks on the caller's thread; openThread
 * then calls the opener, which may block while its child runs. gWebOpening counts these threads
 * and gWebStop tells them to give up waiting, so npWebStop can wait for the count to reach zero.
 */
#include "net/web.h"

#include <errno.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "core/msg.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "platform/os.h"

extern char** environ;

namespace {

std::atomic<NPwebOpenerFn> gWebOpener{nullptr};
std::atomic<int> gWebOpening{0};  // opening threads still running
std::atomic<int> gWebStop{0};     // the run ends: openers stop waiting for their child
std::once_flag gWebStopRegistered;

// Owns the copied address and frees it once the opener returns. The count drops last, so when
// npWebStop sees zero no thread still uses its string.
void openThread(void* argument) {
  char* address = (char*)argument;
  NPwebOpenerFn opener = gWebOpener.load();
  (opener ? opener : npWebOpenXdg)(address);
  free(address);
  gWebOpening--;
}

}  // namespace

bool npWebAddressOk(const char* address) {
  return address &&
         (strncasecmp(address, "http://", 7) == 0 || strncasecmp(address, "https://", 8) == 0);
}

int npBrowserAddress(const char* title, int tableId, int recordId, const char* browserUrl,
                     const char* repo, const char* webHost, char* out, size_t outSize) {
  if (!out || outSize == 0) return -1;
  out[0] = '\0';
  char text[kNPtagTitleMax + 1];
  snprintf(text, sizeof text, "%s", title ? title : "");  // the title's first 333 characters

  int n;
  static const char kAnchor[] = "<a href=\"";
  // An anchor's address runs from behind the 9 characters of the prefix to the next quote, or to
  // the end of the text when no quote follows.
  if (strncmp(text, kAnchor, 9) == 0) {
    const char* start = text + 9;
    const char* quote = strchr(start, '"');
    int length = quote ? (int)(quote - start) : (int)strlen(start);
    n = snprintf(out, outSize, "%.*s", length, start);
  } else if (strncmp(text, "www.", 4) == 0) {
    n = snprintf(out, outSize, "http://%s", text);  // a web address without its scheme
  } else if (strncmp(text, "http", 4) == 0) {
    n = snprintf(out, outSize, "%s", text);
  } else if (tableId < kNPgithubTableBase) {
    n = snprintf(out, outSize, "%s%d", browserUrl ? browserUrl : "", recordId);
  } else {
    n = snprintf(out, outSize, "https://%s/%s/issues/%d", webHost ? webHost : "",
                 repo ? repo : "", recordId);
  }
  // snprintf returns the length it needed, so n equal to outSize already means a cut: 10 bytes
  // hold 9 characters and the terminator.
  if (n < 0 || (size_t)n >= outSize) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

void npSetWebOpener(NPwebOpenerFn opener) { gWebOpener.store(opener); }

int npWebOpenXdg(const char* address) {
  char program[] = "xdg-open";
  char* argv[] = {program, (char*)address, nullptr};
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (failed) {
    npPostMsgf(kNPmsgErr, nullptr, "err 8602 - cannot start xdg-open: %s", strerror(failed));
    return -1;
  }
  // A handler may stay until the browser closes; at the end of the run we stop waiting and the
  // system reaps it.
  int status = 0;
  // Polling instead of a blocking wait lets the thread notice gWebStop between pauses of 20 ms. If
  // waitpid fails for a reason other than a signal, status is still 0 and no error is posted.
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (gWebStop.load()) return 0;
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    npPostMsgf(kNPmsgErr, nullptr, "err 8603 - xdg-open could not open the page (exit %d)",
               WEXITSTATUS(status));
  return 0;
}

void npWebStop(NPdata* data) {
  (void)data;
  gWebStop.store(1);
  while (gWebOpening.load() > 0) {
    struct timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // Cleared only at zero, as an opener still polling could otherwise miss the stop.
  gWebStop.store(0);
}

void npLaunchBrowser(NPdata* data) {
  NPnode* node = data->map.currentNode;
  if (!node) {
    npPostMsg("err 8600 - no current node, no page to open", kNPmsgErr, data);
    return;
  }
  char address[2 * kNPurlMax];
  int n = npBrowserAddress(node->textTag ? node->textTag->title : "", node->table_id,
                           node->record_id, data->io.browserUrl, data->io.githubRepo,
                           data->io.github.webHost, address, sizeof address);
  if (n < 0) {
    npPostMsg("err 8601 - the page address is too long, not opened", kNPmsgErr, data);
    return;
  }
  if (!npWebAddressOk(address)) {
    npPostMsg("err 8604 - not an http or https address, not opened:", kNPmsgErr, data);
    npPostMsg(address, kNPmsgErr, data);
    return;
  }
  npPostMsgf(kNPmsgStatus, data, "start %s", address);

  std::call_once(gWebStopRegistered, [] { npAddThreadStop(npWebStop); });
  char* copy = strdup(address);
  NPosFuncSet* os = data->io.osFuncSet;
  if (!copy || !os || !os->beginThread) {
    free(copy);
    npPostMsg("err 8605 - the page could not be opened", kNPmsgErr, data);
    return;
  }
  // Counted before the start, because the thread may run and end before beginThread returns. A
  // failed start takes the count back and frees the copy, which no thread owns then.
  gWebOpening++;
  if (os->beginThread(openThread, copy) < 0) {
    gWebOpening--;
    free(copy);
    npPostMsg("err 8605 - the page could not be opened", kNPmsgErr, data);
  }
}
