// The GitHub issue visualiser: the paged issue fetch, the issue and user records, the avatar
// downloads, and one tree of pins per issue.
// The fetch and the avatar downloads run on a thread of their own; the main thread builds the
// trees at the start of the frame after the fetch has ended (under the scene lock).
#pragma once
#include <stddef.h>

struct NPdata;
struct NPgithub;
struct NPgithubIssue;
struct NPgithubIssues;
struct NPgithubUser;
struct NPjsonObject;

enum { kNPgithubRoleOpener = 0, kNPgithubRoleAssignee = 1 };

// Start-up: the issue block, empty requests and users, and the settings (the API address from
// QARO_GITHUB_API, the web host, the avatar folder beside the program).
void npGithubInit(NPgithub* github, NPdata* data);
// Per frame, main thread: builds the trees of a fetch that has ended, then starts a requested
// fetch on its own thread.
void npGithubUpdate(NPdata* data);
// Requests a fetch for the next frame: 0; -1 when GitViz is unavailable (err 7376 posted); 1 when
// a fetch is already requested or running (refused with a message).
int npGithubRequestFetch(NPdata* data);
// True while a fetch is requested, running or waiting for its trees.
bool npGithubBusy(NPdata* data);

// The fetch itself (on the fetch thread): pages, JSON tree, issue and user records. False when it
// read nothing usable (no trees are then built).
bool npGithubFetchIssues(NPdata* data);
size_t npGithubWriteResponse(char* bytes, size_t size, size_t count, void* data);
// Reads one issue object into an issue record.
void npGithubReadIssue(const NPjsonObject* issueObject, NPgithubIssue* issue, NPdata* data);
// The index of the user with exactly this login, or -1.
int npGithubFindUser(NPgithub* github, const char* login);
// Adds the person of a JSON user object as the issue's opener or assignee (role); the user, or
// NULL when nothing was added.
NPgithubUser* npGithubAddUser(NPgithub* github, const NPjsonObject* userObject,
                              NPgithubIssue* issue, int role, NPdata* data);
void npGithubReadLabels(const NPjsonObject* issueObject, NPgithubIssue* issue);
// The date parsers (UTC texts such as 2016-03-04T12:34:56Z): true when the date was read.
bool npGithubParseCreatedAt(NPgithubIssue* issue);
bool npGithubParseClosedAt(NPgithubIssue* issue);
// Seconds since the epoch of six date parts read as UTC.
long long npGithubDateSeconds(const int* parts);
// Downloads one avatar into the avatar folder; its path, or NULL when there is no avatar file.
char* npGithubGetAvatar(NPgithubUser* user, NPdata* data);

// owner/name over [A-Za-z0-9._-] (neither part "." or "..").
bool npGithubRepoValid(const char* repo);
// A login usable as a file name: [A-Za-z0-9_-] only.
bool npGithubLoginValid(const char* login);

// How an avatar file becomes a texture (render's loader, registered at start-up): the texture,
// or 0. Without one the pins keep their own textures.
typedef int (*NPgithubTextureFn)(const char* path, NPdata* data);
void npGithubSetTextureHook(NPgithubTextureFn load);

// Builds the tree of issue record index (main thread, scene lock held).
void npGithubIssueToNodes(NPgithub* github, int index, NPdata* data);

// End of the run: stops and joins the fetch thread, then frees the GitHub records.
void npGithubClose(NPdata* data);
