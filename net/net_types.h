// OSC reception, the JSON tree, the libcurl binding and the GitHub issue records.
#pragma once

#include <atomic>

#include "core/constants.h"

struct NPnode;

// ---- OSC ----

enum {
  kNPoscItemMax = 16,       // connections
  kNPoscListenerMax = 256,  // listener and socket table entries
  kNPoscArgMax = 256,       // arguments taken from one message
  kNPoscLineMax = 1000,     // slots of the OSC line source
  kNPoscIpMax = 24          // address texts
};

// One OSC connection. Item 0's addresses and ports are globals-file settings.
struct NPoscItem {
  int listenerId;  // index in the listener tables, -1 until opened
  char tx_ip[kNPoscIpMax];  // kept for the globals file, not used
  char rx_ip[kNPoscIpMax];  // local address the socket binds; "0" or "0.0.0.0": every interface
  int tx_port;              // shown in the start-up line only
  int rx_port;              // UDP port the listener binds
};

// The OSC record. The listener thread decodes each message and hands it to the main thread,
// which applies it at the start of the next frame (the queue lives with the listener tables).
// lineRing is the line source of the track loader in OSC mode: the frame adds the rows that
// arrive, the loading thread takes them; lineRead is -1 while no listener produces lines.
// Holds atomics, so it cannot be assigned: clear it with memset through a void pointer.
struct NPosc {
  NPoscItem items[kNPoscItemMax];
  int itemCount;  // connections in use
  int echoLevel;  // npPostMsg level of the echo of every matched message; 0 no echo
  char* lineRing[kNPoscLineMax];  // heap lines; the reader takes over the one it gets
  std::atomic<int> lineRead;   // next slot to read; -1: nothing to read
  std::atomic<int> lineWrite;  // next slot to fill; equal to lineRead: empty
};

// ---- JSON ----

enum {
  kNPjsonMaxPages = 30,
  kNPjsonMaxElements = 1500,  // elements stored per array; later ones are not unpacked
  kNPjsonErrorBytes = 256     // room for jansson's json_error_t
};

struct NPjsonArray;

// One value entry.
struct NPjsonValue {
  int type;      // jansson's json_type (object 0 ... null 7), -1 unset
  void* source;  // the json_t it was unpacked from
  void* data;    // NPjsonObject, NPjsonArray, jansson's text, or a heap int64/double/byte
};

// An object keeps every pair jansson gave, in jansson's order.
struct NPjsonObject {
  NPjsonArray* parent;  // the array holding it, when it is an array element
  int numNameValuePairs;
  const char** keys;    // numNameValuePairs texts, jansson's own
  NPjsonValue* values;  // entry i belongs to key i
};

struct NPjsonArray {
  NPjsonArray* parent;
  int count;              // elements stored
  NPjsonValue** elements; // heap entries, in array order
};

// The JSON tree of the fetched pages. The tree and root of one fetch are freed when the next
// fetch starts.
struct NPjsonRoot {
  char* pages[kNPjsonMaxPages];  // response texts, owned by the GitHub requests
  char* text;      // the page being joined
  int page;        // index of that page, -1 at start-up
  void* root;      // json_t made of all pages
  int isArray;     // the unpacked root was an array
  void* unpacked;  // NPjsonObject or NPjsonArray
  alignas(8) unsigned char error[kNPjsonErrorBytes];  // json_error_t of the last json_loads
};

// ---- libcurl ----

enum {
  kNPcurlNameMax = 256,
  kNPcurlUrlMax = 1024,           // the request URL; a longer one is refused
  kNPcurlConnectTimeout = 20,     // seconds
  kNPcurlLowSpeedTime = 30,       // seconds below one byte a second end a transfer
  kNPcurlTransferTimeout = 300    // seconds one whole transfer may take
};

// libcurl's entry points, in our own terms (a handle is a CURL*, codes are CURLcode values).
typedef int (*NPcurlGlobalInitFn)(long flags);
typedef void* (*NPcurlEasyInitFn)(void);
typedef int (*NPcurlEasyPerformFn)(void* handle);
typedef const char* (*NPcurlEasyStrerrorFn)(int code);
typedef int (*NPcurlEasySetoptFn)(void* handle, int option, ...);
typedef void (*NPcurlEasyCleanupFn)(void* handle);
typedef void (*NPcurlGlobalCleanupFn)(void);
typedef int (*NPcurlEasyGetinfoFn)(void* handle, int info, ...);

// libcurl bound at run time, one heap block.
struct NPcurlFuncSet {
  int index;
  char name[kNPcurlNameMax];
  void* hLib;  // the loaded library
  NPcurlGlobalInitFn globalInit;
  NPcurlEasyInitFn easyInit;
  NPcurlEasyPerformFn easyPerform;
  NPcurlEasyStrerrorFn easyStrerror;
  NPcurlEasySetoptFn easySetopt;
  int setSize;  // the set's size in bytes
  // after the five: every handle is cleaned up, and libcurl shut down at the end of the run
  NPcurlEasyCleanupFn easyCleanup;
  NPcurlGlobalCleanupFn globalCleanup;
  NPcurlEasyGetinfoFn easyGetinfo;  // the HTTP status of a transfer
};

// The libcurl binding: the shared easy handle of the page requests. library, connectTimeout,
// lowSpeedTime and transferTimeout are settings (empty or 0: the defaults above and
// "libcurl.so.4").
struct NPcurl {
  void* handle;  // NULL while libcurl is unavailable
  char url[kNPcurlUrlMax];  // the URL last requested; libcurl reads it from here
  int result;    // result of the last perform on the shared handle
  NPcurlFuncSet* funcSet;
  char library[kNPcurlNameMax];
  int connectTimeout;
  int lowSpeedTime;
  int transferTimeout;
  std::atomic<int>* abort;  // a transfer in progress ends when this is set (may be NULL)
};

// ---- GitHub ----

enum {
  kNPgithubMaxIssues = 2000,
  kNPgithubMaxUsers = 1000,
  kNPgithubMaxLabels = 4,
  kNPgithubRequestMax = 50,
  kNPgithubUrlMax = kNPcurlUrlMax,      // a request URL; a longer one is refused
  kNPgithubHostMax = 256,
  kNPgithubDateParts = 6,               // year, month, day, hour, minute, second
  kNPgithubResponseMax = 256 << 20      // bytes of one page; a larger one ends the fetch
};

// Record tag table ids of the issue trees; below the base is not a GitHub node.
enum {
  kNPgithubTableBase = 42424242,
  kNPgithubTableCreated = 42424243,
  kNPgithubTableTitle = 42424244,
  kNPgithubTableOpenedBy = 42424246,
  kNPgithubTableBug = 42424247,
  kNPgithubTableEnhancement = 42424248,
  kNPgithubTableAssignedTo = 42424249,
  kNPgithubTable1stPriority = 42424250,
  kNPgithubTable2ndPriority = 42424251,
  kNPgithubTableHelpWanted = 42424252,
  kNPgithubTableQuestion = 42424253,
  kNPgithubTableWontfix = 42424254
};

// Where a fetch stands: requested fetches start only from idle; done waits for the main thread.
enum { kNPgithubIdle = 0, kNPgithubRunning = 1, kNPgithubDone = 2 };

// Texts of the issue records point into the unpacked JSON (jansson's texts) of the last fetch.
struct NPgithubLabel {
  const char* url;
  const char* name;
  const char* color;
};

// One person. Users outlive the fetch that found them, so their texts are heap copies.
struct NPgithubUser {
  char* login;
  long long id;
  int unusedInt;  // -1 at start-up, read by nothing
  char* avatar_url;
  char* avatarPath;  // heap text, the downloaded avatar's path; NULL when there is none
  int textureId;     // the avatar's texture once loaded, 0 until then
  unsigned char avatarUnreadable;  // the file did not load as a texture: not tried again
  char* gravatar_id;
  char* url;
  char* html_url;
  char* followers_url;
  char* gists_url;
  char* starred_url;
  char* subscriptions_url;
  char* organizations_url;
  char* repos_url;
  char* events_url;
  char* received_events_url;
  char* type;
  unsigned char site_admin;
};

// One issue.
struct NPgithubIssue {
  NPgithubLabel labels[kNPgithubMaxLabels];
  int labelCount;
  NPnode* rootNode;  // the issue's root pin
  const char* url;
  const char* labels_url;
  const char* comments_url;
  const char* events_url;
  const char* html_url;
  long long id;
  int index;  // the record's own position in the table
  const char* title;
  NPgithubUser* user;      // opener
  NPgithubUser* assignee;  // NULL when none
  int number;  // becomes record_id of the issue's nodes and record tags
  const char* state;  // "open" or "closed"
  unsigned char locked;
  const char* created_at;
  int created[kNPgithubDateParts];
  int* closed;  // heap block of kNPgithubDateParts ints parsed from closed_at
  const char* updated_at;
  const char* closed_at;
  const char* body;
};

// The issues of the last fetch, one heap block made at start-up.
struct NPgithubIssues {
  NPgithubIssue issue[kNPgithubMaxIssues];
  int issueCount;
  unsigned char fetchRequest;  // set to fetch in the next frame's update (main thread only)
};

// One page request.
struct NPgithubRequest {
  char url[kNPgithubUrlMax];
  int urlLength;  // -1 until used
  char state[8];    // "all"
  char perPage[8];  // "200"
  int page;         // from 1; -1 until used
  char* response;   // heap text, always terminated
  int responseLength;
};

// The GitHub issue visualiser. apiBase (the API address with its scheme, from QARO_GITHUB_API),
// webHost (the host of the issue web pages) and avatarDir are settings.
// The fetch runs on a thread of its own: while fetchState is not idle that thread owns the issue,
// user, request and JSON records; the main thread takes them back once it reads kNPgithubDone.
// Holds atomics, so it cannot be assigned.
struct NPgithub {
  char* repo;  // copy of githubRepo taken at the start of each fetch
  NPgithubIssues* issues;
  NPgithubUser users[kNPgithubMaxUsers];
  int userCount;
  NPgithubRequest requests[kNPgithubRequestMax];
  int requestIndex;  // request the write callback is filling
  int pageCount;     // requests made by the last fetch
  char apiBase[kNPgithubUrlMax];     // e.g. "https://api.github.com"
  char webHost[kNPgithubHostMax];    // e.g. "github.com"
  char avatarDir[kNPurlMax];         // the program folder's usr/gitviz/images
  std::atomic<int> fetchState;
  std::atomic<int> stop;   // set at the end of the run: the fetch gives up
  long thread;             // the fetch thread's id, 0 when none
  int fetchOk;             // the last fetch read its pages (written by the fetch thread)
};
