/*
 * Fetches the issues of one GitHub repository on a worker thread and turns them into node trees on
 * the main thread. npGithubRequestFetch raises a flag, npGithubUpdate starts the thread, and the
 * thread reads the pages, joins them into one JSON tree, fills the issue and user records and
 * downloads avatars. fetchState passes the records between the threads: the worker has them while
 * it is Running, the main thread after Done. Issue texts are stored uncopied from the JSON tree
 * while users hold their own copies. npGithubClose stops and joins the thread before it frees
 * anything.
 */
#include "net/github.h"

#include <curl/curl.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/msg.h"
#include "core/npdata.h"
#include "net/curl.h"
#include "net/json.h"
#include "platform/os.h"

namespace {

const char kApiDefault[] = "https://api.github.com";
const char kWebDefault[] = "github.com";
const char kAvatarFolder[] = "usr/gitviz/images";
const char kRateLimit[] = "API rate limit exceeded";

}  // namespace

// ---- Checks of outside texts ----

namespace {

bool nameChar(char c, bool dot) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || (dot && c == '.');
}

// Checks the half-open range from, to. The names "." and ".." are refused because they would
// change the path of the request URL they are placed in.
bool repoPart(const char* from, const char* to) {
  size_t n = (size_t)(to - from);
  if (n == 0) return false;
  if ((n == 1 && from[0] == '.') || (n == 2 && from[0] == '.' && from[1] == '.')) return false;
  for (const char* c = from; c < to; c++)
    if (!nameChar(*c, true)) return false;
  return true;
}

// Compares the scheme without regard to case and looks at nothing behind it.
bool isWebAddress(const char* text) {
  return text && (strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0);
}

}  // namespace

// Takes exactly one slash with a non-empty name on each side: "owner/name" passes, while "owner",
// "owner/" and "a/b/c" fail.
bool npGithubRepoValid(const char* repo) {
  if (!repo) return false;
  const char* slash = strchr(repo, '/');
  if (!slash || strchr(slash + 1, '/')) return false;
  return repoPart(repo, slash) && repoPart(slash + 1, slash + strlen(slash));
}

// Dots are refused here, unlike in repository names, so a login used as a file name cannot be ".."
// or bring its own extension.
bool npGithubLoginValid(const char* login) {
  if (!login || !login[0] || strlen(login) > 255) return false;
  for (const char* c = login; *c; c++)
    if (!nameChar(*c, false)) return false;
  return true;
}

// ---- Start-up ----

namespace {

// Frees the page text, so response must be null or a heap block on entry. json->pages and
// json->text may point to the same text and must not be read afterwards.
void emptyRequest(NPgithubRequest* request) {
  free(request->response);
  request->response = nullptr;
  request->responseLength = 0;
  request->url[0] = '\0';
  request->urlLength = -1;
  request->page = -1;
}

}  // namespace

void npGithubInit(NPgithub* github, NPdata* data) {
  // Zeroed memory matters: each closed pointer starts null, which npGithubParseClosedAt takes as
  // not yet allocated.
  github->issues = (NPgithubIssues*)calloc(1, sizeof(NPgithubIssues));
  if (!github->issues) {
    npPostMsg("err 9101 - npGithubInit malloc failed", kNPmsgStartup, data);
    return;
  }
  github->issues->fetchRequest = 0;
  github->issues->issueCount = 0;
  for (int i = 0; i < kNPgithubRequestMax; i++) emptyRequest(&github->requests[i]);
  for (int i = 0; i < kNPgithubMaxUsers; i++) {
    NPgithubUser* user = &github->users[i];
    memset(user, 0, sizeof *user);
    user->id = -1;
    user->unusedInt = -1;
  }
  github->userCount = 0;
  for (int i = 0; i < kNPgithubMaxIssues; i++) github->issues->issue[i].index = i;
  github->requestIndex = 0;
  github->pageCount = 0;

  // The API address: a self-hosted tracker's or a test server's stands in for the public one.
  const char* api = getenv("QARO_GITHUB_API");
  if (!api || !api[0]) api = kApiDefault;
  // Trailing slashes are dropped because the request format adds its own slash before "repos".
  size_t length = strlen(api);
  while (length > 0 && api[length - 1] == '/') length--;
  if (length >= sizeof github->apiBase) {
    npPostMsgf(kNPmsgErr, data, "err 8481 - QARO_GITHUB_API is longer than %d characters",
               (int)sizeof github->apiBase - 1);
    // An empty address fails the isWebAddress test, so a later fetch reports an error instead of
    // quietly going to the default server.
    github->apiBase[0] = '\0';
  } else {
    memcpy(github->apiBase, api, length);
    github->apiBase[length] = '\0';
  }
  snprintf(github->webHost, sizeof github->webHost, "%s", kWebDefault);
  // The two parts are joined without a separator, so appPath has to end in a slash.
  int n = snprintf(github->avatarDir, sizeof github->avatarDir, "%s%s", data->io.file.appPath,
                   kAvatarFolder);
  // A cut-off path would name some other folder; the empty text makes npGithubGetAvatar return
  // early.
  if (n < 0 || n >= (int)sizeof github->avatarDir) github->avatarDir[0] = '\0';  // no avatars

  github->fetchState.store(kNPgithubIdle);
  github->stop.store(0);
  github->thread = 0;
  github->fetchOk = 0;
  data->io.curl.abort = &github->stop;  // a transfer ends at once when the run ends
  npAddThreadStop(npGithubClose);
}

// ---- Requests and the fetch thread ----

namespace {

// The worker's whole run. Avatars follow only a successful fetch, and stop is tested before each
// one, so the end of the run does not wait for the whole user table.
void fetchThread(void* argument) {
  NPdata* data = (NPdata*)argument;
  NPgithub* github = &data->io.github;
  bool ok = npGithubFetchIssues(data);
  if (ok)
    for (int i = 0; i < github->userCount && !github->stop.load(); i++)
      npGithubGetAvatar(&github->users[i], data);
  // Written before fetchState: the atomic store of Done publishes this plain field, and the
  // records, to the main thread.
  github->fetchOk = ok && !github->stop.load();
  github->fetchState.store(kNPgithubDone);  // the records belong to the main thread again
}

void startFetch(NPdata* data) {
  NPgithub* github = &data->io.github;
  free(github->repo);
  // The worker gets its own copy, so the setting can be edited while a fetch runs.
  github->repo = strdup(data->io.githubRepo);
  github->fetchOk = 0;
  // Must come before the thread begins. Stored afterwards, it could overwrite the Done of a fetch
  // that ended quickly, and the result would not be collected.
  github->fetchState.store(kNPgithubRunning);
  NPosFuncSet* os = data->io.osFuncSet;
  long id = (os && os->beginThread) ? os->beginThread(fetchThread, data) : -1;
  if (id < 0) {
    // Back to Idle, or npGithubBusy would refuse later requests.
    github->fetchState.store(kNPgithubIdle);
    npPostMsg("err 8482 - the GitViz fetch thread could not start", kNPmsgErr, data);
    return;
  }
  github->thread = id;
}

}  // namespace

// Done counts as busy too: the records are still waiting for npGithubUpdate to collect them.
bool npGithubBusy(NPdata* data) {
  NPgithub* github = &data->io.github;
  return github->issues &&
         (github->issues->fetchRequest || github->fetchState.load() != kNPgithubIdle);
}

// Just raises the flag; the thread starts in npGithubUpdate. Returns 0 when accepted, 1 when a
// fetch is pending or running, and -1 when the issue records could not be allocated.
int npGithubRequestFetch(NPdata* data) {
  NPgithub* github = &data->io.github;
  if (!github->issues) {
    npPostMsg("err 7376 - gitviz unavailable", kNPmsgErr, data);
    return -1;
  }
  if (npGithubBusy(data)) {
    npPostMsg("err 8480 - a GitViz fetch is running, request ignored", kNPmsgErr, data);
    return 1;
  }
  github->issues->fetchRequest = 1;
  return 0;
}

void npGithubUpdate(NPdata* data) {
  NPgithub* github = &data->io.github;
  NPgithubIssues* issues = github->issues;
  if (!issues) return;
  if (github->fetchState.load() == kNPgithubDone) {
    // Storing Done is the worker's last step, so this join has next to nothing to wait for.
    if (github->thread > 0) nposJoinThread(github->thread);
    github->thread = 0;
    if (github->fetchOk) {
      for (int i = 0; i < issues->issueCount; i++) npGithubIssueToNodes(github, i, data);
      npPostMsgf(kNPmsgStatus, data, "GitViz Done! %d issue trees", issues->issueCount);
    }
    // Idle comes after the trees are built, because the next fetch frees the texts the issue
    // records point to.
    github->fetchState.store(kNPgithubIdle);
  }
  if (issues->fetchRequest && github->fetchState.load() == kNPgithubIdle) {
    // Lowered before the start, so a thread that fails to start is reported once and not tried
    // again on each update.
    issues->fetchRequest = 0;
    startFetch(data);
  }
}

// ---- Pages ----

namespace {

// Each fetch starts from empty issue records (the texts of the last fetch are about to go).
void clearIssues(NPgithubIssues* issues) {
  for (int i = 0; i < kNPgithubMaxIssues; i++) {
    NPgithubIssue* issue = &issues->issue[i];
    // The closed array is a heap block of the record and is carried over the memset to be used
    // again. The text pointers belong to the JSON tree and are simply dropped.
    int* closed = issue->closed;
    memset(issue, 0, sizeof *issue);
    issue->index = i;
    issue->closed = closed;
  }
  issues->issueCount = 0;
}

}  // namespace

// libcurl calls this for each piece of a page, and it appends to the request requestIndex names. A
// return of 0 for a non-empty piece makes libcurl end the transfer with an error.
size_t npGithubWriteResponse(char* bytes, size_t size, size_t count, void* userData) {
  NPdata* data = (NPdata*)userData;
  NPgithub* github = &data->io.github;
  NPgithubRequest* request = &github->requests[github->requestIndex];
  size_t n = size * count;
  // Compared with the room left rather than as a sum, so a huge n cannot overflow. responseLength
  // stays at or below the maximum, so the subtraction cannot wrap.
  if (n > (size_t)kNPgithubResponseMax - (size_t)request->responseLength) {
    npPostMsgf(kNPmsgErr, data, "err 8487 - GitViz page larger than %d bytes, fetch ended",
               kNPgithubResponseMax);
    return 0;
  }
  // The extra byte holds the terminator. For the first piece response is null and realloc
  // allocates; on failure the old block stays with the request, and emptyRequest frees it later.
  char* grown = (char*)realloc(request->response, (size_t)request->responseLength + n + 1);
  if (!grown) {
    npPostMsg("rR->response == NULL", kNPmsgErr, data);
    return 0;
  }
  memcpy(grown + request->responseLength, bytes, n);
  request->response = grown;
  request->responseLength += (int)n;
  // Terminated after each piece, since json_loads and strstr read the page as a C string.
  grown[request->responseLength] = '\0';
  return n;
}

// Runs on the worker thread. It returns true when the pages were read and the run is not ending;
// each failure releases the JSON it still holds and, unless the run is ending, posts a message.
bool npGithubFetchIssues(NPdata* data) {
  NPgithub* github = &data->io.github;
  NPjsonRoot* json = &data->io.json;
  NPcurl* curl = &data->io.curl;
  NPgithubIssues* issues = github->issues;
  if (!issues) return false;

  // The old tree goes first, then the records and page texts that referred to it. The user table
  // is not cleared, so users carry over from fetch to fetch.
  npJSONfreeTree(json);
  json->text = nullptr;
  json->page = -1;
  for (int i = 0; i < kNPjsonMaxPages; i++) json->pages[i] = nullptr;
  clearIssues(issues);
  for (int i = 0; i < kNPgithubRequestMax; i++) emptyRequest(&github->requests[i]);
  github->pageCount = 0;

  const char* repo = github->repo ? github->repo : "";
  npPrintf("%s\n", repo);
  if (!npGithubRepoValid(repo)) {
    npPostMsg("err 8483 - the GitHub repository setting must read owner/name:", kNPmsgErr, data);
    npPostMsg(repo, kNPmsgErr, data);
    return false;
  }
  if (!isWebAddress(github->apiBase)) {
    npPostMsg("err 8484 - the GitHub API address is not an http or https address:", kNPmsgErr,
              data);
    npPostMsg(github->apiBase, kNPmsgErr, data);
    return false;
  }

  json_t* root = nullptr;
  json_error_t* error = (json_error_t*)(void*)json->error;
  int page = 1;
  // Pages count from 1 and the request slots from 0. The paging ends at an empty list, not at a
  // short page, so it works even if the server gives fewer issues per page than asked.
  for (; page <= kNPjsonMaxPages; page++) {
    if (github->stop.load()) {
      json_decref(root);
      return false;
    }
    int r = page - 1;
    NPgithubRequest* request = &github->requests[r];
    // Set before the transfer, because npGithubWriteResponse finds its buffer through this index.
    github->requestIndex = r;
    snprintf(request->state, sizeof request->state, "all");
    snprintf(request->perPage, sizeof request->perPage, "200");
    request->page = page;
    int n = snprintf(request->url, sizeof request->url, "%s/repos/%s/issues?state=%s&per_page=%s&page=%d",
                     github->apiBase, repo, request->state, request->perPage, page);
    if (n < 0 || n >= (int)sizeof request->url) {
      request->url[0] = '\0';
      npPostMsgf(kNPmsgErr, data, "err 8485 - GitViz request URL longer than %d characters",
                 (int)sizeof request->url - 1);
      json_decref(root);
      github->pageCount = page - 1;  // this one was not requested
      return false;
    }
    request->urlLength = n;

    // Guarded because libcurl may be unavailable; npCurlGet then returns -1 and the error is
    // posted below.
    if (curl->handle && curl->funcSet)
      curl->funcSet->easySetopt(curl->handle, CURLOPT_WRITEFUNCTION, npGithubWriteResponse);
    if (npCurlGet(curl, request->url, data) != 0) {
      json_decref(root);
      github->pageCount = page;
      if (github->stop.load()) return false;  // the end of the run, not a failure
      if (!curl->handle || !curl->funcSet)
        npPostMsg("err 8493 - GitViz fetch failed: libcurl is unavailable", kNPmsgErr, data);
      else
        npPostMsgf(kNPmsgErr, data, "err 8493 - GitViz fetch failed on page %d: %s", page,
                   npCurlErrorText(curl));
      return false;
    }

    // These are second pointers to the same text; the request stays its owner.
    json->pages[r] = request->response;
    json->text = request->response;
    json->page = r;
    // Read right after the transfer, since it describes the last one made on the handle.
    long status = npCurlStatus(curl, curl->handle);
    json_t* parsed = request->response ? json_loads(request->response, 0, error) : nullptr;
    bool list = parsed && json_is_array(parsed);
    if (status == 200 && list && json_array_size(parsed) > 0) {
      if (!root) {
        // The first page becomes the list the later ones are added to. With pages of 100, 30 and 0
        // issues, root ends with 130 elements.
        root = parsed;
      } else {
        // The extend takes its own references to the elements, so the decref after it frees just
        // the emptied outer array.
        json_array_extend(root, parsed);
        json_decref(parsed);
      }
      continue;
    }
    if (status == 200 && list) {  // the empty page: the paging ends
      // An empty first page still gives a root, so a repository without issues is a successful
      // fetch of 0 trees.
      if (!root)
        root = parsed;
      else
        json_decref(parsed);
      break;
    }

    // Not a page of issues. Only such a page can be the rate-limit answer (an issue whose text
    // quotes it does not end the paging); it keeps the pages already received.
    github->pageCount = page;
    if (!list && request->response && strstr(request->response, kRateLimit)) {
      npPostMsg("warn 8498 - Github API rate limit exceeded", kNPmsgWarn, data);
      json_decref(parsed);
      // Pages already received are kept and read as a shorter list; with none there is nothing to
      // show and the fetch fails.
      if (root) break;
      npPostMsgf(kNPmsgErr, data,
                 "err 8494 - GitViz fetch failed: page %d answered HTTP status %ld", page, status);
      return false;
    }
    // The text belongs to parsed, so parsed is released after the message has been posted.
    // json_is_object is false for a page that did not parse.
    const char* message =
        json_is_object(parsed) ? json_string_value(json_object_get(parsed, "message")) : nullptr;
    // The tests run from the general to the particular: status, empty body, bad JSON, a server
    // message, then any other JSON. Each later branch relies on the earlier ones having failed, so
    // the order matters.
    if (status != 200) {
      npPostMsgf(kNPmsgErr, data,
                 "err 8494 - GitViz fetch failed: page %d answered HTTP status %ld%s%.120s", page,
                 status, message ? ": " : "", message ? message : "");
    } else if (request->responseLength == 0) {
      npPostMsgf(kNPmsgErr, data, "err 8499 - GitViz fetch failed: page %d is empty", page);
    } else if (!parsed) {
      npPostMsgf(kNPmsgErr, data, "err 8486 - GitViz fetch failed: page %d is not JSON: %s", page,
                 error->text);
    } else if (message) {
      npPostMsgf(kNPmsgErr, data, "err 8492 - GitViz fetch failed: page %d: %.120s", page, message);
    } else {
      npPostMsgf(kNPmsgErr, data,
                 "err 8479 - GitViz fetch failed: page %d is not a list of issues", page);
    }
    json_decref(parsed);
    json_decref(root);
    return false;
  }
  // When the page limit ends the loop, page is one past the last page requested, hence the cap.
  github->pageCount = page > kNPjsonMaxPages ? kNPjsonMaxPages : page;
  github->requestIndex = 0;

  // The tree now belongs to json, and npJSONfreeTree releases it at the next fetch or at the
  // close. The issue texts stay valid until then.
  json->root = root;
  json->isArray = 0;
  json->unpacked = nullptr;
  if (npjsonUnpackRoot(json, data) != 0 || !json->isArray || !json->unpacked) {
    if (!github->stop.load())
      npPostMsg("err 8478 - GitViz fetch failed: the issues could not be read", kNPmsgErr, data);
    return false;
  }

  NPjsonArray* array = (NPjsonArray*)json->unpacked;
  npPostMsgf(kNPmsgStatus, data, "issues count: %d", array->count);
  int count = array->count;
  // The issue table has a fixed size; elements beyond it are reported and left out.
  if (count > kNPgithubMaxIssues) {
    npPostMsg("err 8944 - kNPgithubMaxIssues Exceeded", kNPmsgErr, data);
    count = kNPgithubMaxIssues;
  }
  // e counts the elements and issueCount the accepted ones, so skipped elements leave no gaps: if
  // element 1 of 3 is skipped, elements 0 and 2 become records 0 and 1.
  for (int e = 0; e < count; e++) {
    NPjsonValue* element = array->elements[e];
    if (!element || element->type != JSON_OBJECT || !element->data) {
      npPrintf("warn 8488 - GitViz element %d is not an issue object, skipped\n", e);
      continue;
    }
    npGithubReadIssue((const NPjsonObject*)element->data, &issues->issue[issues->issueCount], data);
    issues->issueCount++;
  }
  return !github->stop.load();
}

// ---- Issues, users and labels ----

namespace {

// A missing number and one outside the int range both give 0 instead of a wrapped value:
// 3000000000 becomes 0.
int intField(const NPjsonObject* object, const char* key) {
  long long value = 0;
  if (!npJSONinteger(object, key, &value) || value < -2147483647LL || value > 2147483647LL)
    return 0;
  return (int)value;
}

// The copy lets a user outlive the JSON tree it came from; a missing field gives null.
char* copyField(const NPjsonObject* object, const char* key) {
  const char* text = npJSONtext(object, key);
  return text ? strdup(text) : nullptr;
}

// Each pointer is set to null after its free, so the same slot can be emptied again or filled
// afresh.
void freeUser(NPgithubUser* user) {
  char** texts[] = {&user->login,         &user->avatar_url,        &user->avatarPath,
                    &user->gravatar_id,   &user->url,               &user->html_url,
                    &user->followers_url, &user->gists_url,         &user->starred_url,
                    &user->subscriptions_url, &user->organizations_url, &user->repos_url,
                    &user->events_url,    &user->received_events_url, &user->type};
  for (char** text : texts) {
    free(*text);
    *text = nullptr;
  }
}

}  // namespace

// Expects a record emptied by clearIssues: npGithubAddUser refuses a slot that is already set, and
// the labels are added from labelCount on. The texts are stored as pointers, not copies.
void npGithubReadIssue(const NPjsonObject* issueObject, NPgithubIssue* issue, NPdata* data) {
  NPgithub* github = &data->io.github;
  issue->url = npJSONtext(issueObject, "url");
  issue->labels_url = npJSONtext(issueObject, "labels_url");
  issue->comments_url = npJSONtext(issueObject, "comments_url");
  issue->html_url = npJSONtext(issueObject, "html_url");
  issue->events_url = npJSONtext(issueObject, "events_url");
  long long id = 0;
  issue->id = npJSONinteger(issueObject, "id", &id) ? id : 0;
  issue->number = intField(issueObject, "number");
  issue->title = npJSONtext(issueObject, "title");

  // the opener first, then the assignee: the user table fills in order of first appearance
  const NPjsonObject* opener = npJSONobject(issueObject, "user");
  const char* login = npJSONtext(opener, "login");
  if (login) {
    int found = npGithubFindUser(github, login);
    if (found >= 0)
      issue->user = &github->users[found];
    else
      npGithubAddUser(github, opener, issue, kNPgithubRoleOpener, data);
  }
  const NPjsonObject* assignee = npJSONobject(issueObject, "assignee");
  login = npJSONtext(assignee, "login");
  if (login) {
    // Someone who both opened the issue and is assigned to it is found here the second time, so
    // both pointers lead to one table entry.
    int found = npGithubFindUser(github, login);
    if (found >= 0)
      issue->assignee = &github->users[found];
    else
      npGithubAddUser(github, assignee, issue, kNPgithubRoleAssignee, data);
  }

  npGithubReadLabels(issueObject, issue);
  issue->state = npJSONtext(issueObject, "state");
  npJSONflag(issueObject, "locked", &issue->locked);
  issue->created_at = npJSONtext(issueObject, "created_at");
  issue->updated_at = npJSONtext(issueObject, "updated_at");
  issue->closed_at = npJSONtext(issueObject, "closed_at");
  issue->body = npJSONtext(issueObject, "body");
}

// The comparison is exact, including case. A null login or one not in the table gives -1.
int npGithubFindUser(NPgithub* github, const char* login) {
  if (!login) return -1;
  for (int i = 0; i < github->userCount; i++)
    if (github->users[i].login && strcmp(github->users[i].login, login) == 0) return i;
  return -1;
}

// Takes the next free table entry and points the issue's slot for the role at it. It returns null
// and changes nothing when the login is missing, the slot is already set or the table is full.
NPgithubUser* npGithubAddUser(NPgithub* github, const NPjsonObject* userObject,
                              NPgithubIssue* issue, int role, NPdata* data) {
  if (!npJSONtext(userObject, "login")) return nullptr;
  NPgithubUser** slot = role == kNPgithubRoleOpener ? &issue->user : &issue->assignee;
  if (*slot) return nullptr;
  if (github->userCount >= kNPgithubMaxUsers) return nullptr;

  NPgithubUser* user = &github->users[github->userCount];
  *slot = user;
  github->userCount++;
  // Posted when the last free entry is taken; that user is still stored, and later new ones are
  // refused above.
  if (github->userCount == kNPgithubMaxUsers) {
    npPostMsg("kNPgithubMaxUsers Exceeded", kNPmsgWarn, data);
  }
  // Old texts in the entry are released before the new copies replace the pointers.
  freeUser(user);
  user->login = copyField(userObject, "login");
  long long id = 0;
  user->id = npJSONinteger(userObject, "id", &id) ? id : 0;
  user->avatar_url = copyField(userObject, "avatar_url");
  user->gravatar_id = copyField(userObject, "gravatar_id");
  user->url = copyField(userObject, "url");
  user->html_url = copyField(userObject, "html_url");
  user->followers_url = copyField(userObject, "followers_url");
  user->gists_url = copyField(userObject, "gists_url");
  user->starred_url = copyField(userObject, "starred_url");
  user->subscriptions_url = copyField(userObject, "subscriptions_url");
  user->organizations_url = copyField(userObject, "organizations_url");
  user->repos_url = copyField(userObject, "repos_url");
  user->events_url = copyField(userObject, "events_url");
  user->received_events_url = copyField(userObject, "received_events_url");
  user->type = copyField(userObject, "type");
  user->site_admin = 0;
  npJSONflag(userObject, "site_admin", &user->site_admin);
  user->textureId = 0;
  return user;
}

// Appends to the issue's fixed label table. Elements that are not objects use up no entry, and
// labels beyond kNPgithubMaxLabels are left out.
void npGithubReadLabels(const NPjsonObject* issueObject, NPgithubIssue* issue) {
  const NPjsonArray* labels = npJSONarray(issueObject, "labels");
  if (!labels) return;
  for (int i = 0; i < labels->count && issue->labelCount < kNPgithubMaxLabels; i++) {
    const NPjsonValue* element = labels->elements[i];
    if (!element || element->type != JSON_OBJECT) continue;
    const NPjsonObject* object = (const NPjsonObject*)element->data;
    NPgithubLabel* label = &issue->labels[issue->labelCount++];
    label->url = npJSONtext(object, "url");
    label->name = npJSONtext(object, "name");
    label->color = npJSONtext(object, "color");
  }
}

// ---- Dates ----

namespace {

// year-month-dayThour:minute:secondZ, every part its fixed number of digits.
bool readDate(const char* text, int* parts) {
  if (!text || strlen(text) != 20) return false;
  static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
  for (int i = 0; i < 20; i++) {
    // In the shape a "d" stands for one digit and every other character must match itself.
    // Together with the length test this keeps the fixed positions below inside the text.
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return false;
  }
  auto number = [text](int at, int digits) {
    int v = 0;
    // Builds the number from the left: the digits 1 and 2 give 0 * 10 + 1 = 1, then 1 * 10 + 2 =
    // 12.
    for (int i = 0; i < digits; i++) v = v * 10 + (text[at + i] - '0');
    return v;
  };
  int v[kNPgithubDateParts] = {number(0, 4),  number(5, 2),  number(8, 2),
                               number(11, 2), number(14, 2), number(17, 2)};
  // Second 60 is accepted because UTC has leap seconds. The day is held to 1 to 31 without regard
  // to the month.
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60)
    return false;
  memcpy(parts, v, sizeof v);
  return true;
}

// Reads a date into parts, left as they were when it cannot be read (the date is reported; data
// from the network never waits for a key).
bool takeDate(const char* text, int* parts) {
  int read[kNPgithubDateParts];
  if (!readDate(text, read)) {
    // The text comes from the network, so the printed part is limited to 64 characters.
    npPrintLine("Invalid Input: %.64s", text ? text : "(null)");
    return false;
  }
  memcpy(parts, read, sizeof read);
  return true;
}

}  // namespace

bool npGithubParseCreatedAt(NPgithubIssue* issue) {
  return takeDate(issue->created_at, issue->created);
}

// The array is allocated at the first call and used again later. False covers an open issue, an
// unreadable date and a failed allocation; in the first two cases the array holds zeros.
bool npGithubParseClosedAt(NPgithubIssue* issue) {
  if (!issue->closed) issue->closed = (int*)calloc(kNPgithubDateParts, sizeof(int));
  if (!issue->closed) return false;
  memset(issue->closed, 0, kNPgithubDateParts * sizeof(int));
  if (!issue->closed_at) {
    npPrintLine("Issue has not been closed");
    return false;
  }
  return takeDate(issue->closed_at, issue->closed);
}

// struct tm counts years from 1900 and months from 0, so month 1 is stored as 0. timegm reads the
// parts as UTC, which the Z of the text means, and carries a second of 60 into the next minute.
long long npGithubDateSeconds(const int* parts) {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = parts[0] - 1900;
  t.tm_mon = parts[1] - 1;
  t.tm_mday = parts[2];
  t.tm_hour = parts[3];
  t.tm_min = parts[4];
  t.tm_sec = parts[5];
  return (long long)timegm(&t);
}

// ---- Avatars ----

namespace {

// Makes the folder and any missing folders above it.
void makeFolders(const char* path) {
  char partial[kNPurlMax];
  snprintf(partial, sizeof partial, "%s", path);
  // Starts at the second character, so a leading slash is not cut into an empty path. For "a/b/c"
  // the loop makes "a" and "a/b", and the call after it makes the whole path.
  for (char* c = partial + 1; *c; c++) {
    if (*c != '/') continue;
    *c = '\0';
    // The result is ignored because a folder that already exists also counts as an error; a folder
    // that could not be made shows when fopen fails.
    mkdir(partial, 0755);
    *c = '/';
  }
  mkdir(partial, 0755);
}

bool fileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Runs on the fetch thread with a handle of its own. The returned path belongs to the user record
// and must not be freed by the caller.
char* npGithubGetAvatar(NPgithubUser* user, NPdata* data) {
  NPgithub* github = &data->io.github;
  NPcurl* curl = &data->io.curl;
  if (!user->login) return nullptr;
  // the login names a file: anything but plain name characters gives no avatar
  if (!npGithubLoginValid(user->login)) {
    npPrintf("warn 8489 - GitViz login \"%s\" is not a file name, no avatar\n", user->login);
    return nullptr;
  }
  if (!isWebAddress(user->avatar_url)) {
    npPrintf("warn 8490 - GitViz avatar of %s is not an http or https address, no avatar\n",
             user->login);
    return nullptr;
  }
  if (!github->avatarDir[0]) return nullptr;
  char path[kNPurlMax];
  char part[kNPurlMax];
  int n = snprintf(path, sizeof path, "%s/%s.png", github->avatarDir, user->login);
  int m = snprintf(part, sizeof part, "%s.part", path);
  // snprintf returns the length it needed, so a value at or above the buffer size means a cut-off
  // name, which could hit another file.
  if (n < 0 || n >= (int)sizeof path || m < 0 || m >= (int)sizeof part) {
    npPrintf("err 8491 - GitViz avatar path too long\n");
    return nullptr;
  }
  makeFolders(github->avatarDir);

  // The download goes to a side file that replaces the avatar only when it is whole.
  FILE* file = fopen(part, "wb");
  if (!file) {
    npPrintf("err 8495 - gitviz failed to open image file\n");
    return nullptr;
  }
  void* handle = npCurlNewHandle(curl);
  if (!handle) {
    fclose(file);
    remove(part);
    npPrintf("err 8496 - gitviz failed to easy init curl\n");
    return nullptr;
  }
  NPcurlFuncSet* set = curl->funcSet;
  set->easySetopt(handle, CURLOPT_URL, user->avatar_url);
  set->easySetopt(handle, CURLOPT_WRITEFUNCTION, npCurlWriteFile);
  set->easySetopt(handle, CURLOPT_WRITEDATA, (void*)file);
  set->easySetopt(handle, CURLOPT_FAILONERROR, 1L);  // an error page is no avatar
  int result = set->easyPerform(handle);
  npCurlFreeHandle(curl, handle);
  // fclose stands first so that the file is closed whatever the transfer gave. It also writes out
  // the last buffered bytes, so a full disk may show only here.
  bool whole = fclose(file) == 0 && result == CURLE_OK;
  if (result != CURLE_OK) npPrintf("err 8497 - gitviz failed curl_easy_perform : %d\n", result);
  // Both names are in one folder, so rename replaces the old avatar in a single step; a failed
  // download removes the side file and leaves the old avatar alone.
  if (!whole || rename(part, path) != 0) remove(part);

  free(user->avatarPath);
  // Tests the file rather than the download, so an avatar from an earlier run is still used when
  // this transfer failed.
  user->avatarPath = fileExists(path) ? strdup(path) : nullptr;
  user->avatarUnreadable = 0;  // a new download may read
  return user->avatarPath;
}

// ---- End of the run ----

void npGithubClose(NPdata* data) {
  NPgithub* github = &data->io.github;
  // Raised before the join: it ends a running transfer through curl->abort and stops the page and
  // avatar loops. Without it the join could wait for the whole fetch.
  github->stop.store(1);
  if (github->thread > 0) nposJoinThread(github->thread);
  github->thread = 0;
  github->fetchState.store(kNPgithubIdle);

  // Everything from here on was shared with the worker, so it is freed only after the join.
  npJSONfreeTree(&data->io.json);
  for (int i = 0; i < kNPgithubRequestMax; i++) emptyRequest(&github->requests[i]);
  for (int i = 0; i < kNPgithubMaxUsers; i++) freeUser(&github->users[i]);
  github->userCount = 0;
  if (github->issues) {
    // The closed arrays are separate blocks and must go before the records that point to them.
    for (int i = 0; i < kNPgithubMaxIssues; i++) free(github->issues->issue[i].closed);
    free(github->issues);
    github->issues = nullptr;
  }
  free(github->repo);
  github->repo = nullptr;
  // Cleared only if it still points to this flag, so an abort flag set by other code is left in
  // place.
  if (data->io.curl.abort == &github->stop) data->io.curl.abort = nullptr;
}
