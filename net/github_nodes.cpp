// Issues to node trees: a root pin coloured by state and as long as the issue is old, the opener's
// and the assignee's pins wearing their avatars, and a hub carrying one pin per label.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "net/github.h"

namespace {

// Atomic, so storing and loading the pointer needs no lock. While it is null, wearAvatar leaves
// both the pin and the user record untouched.
std::atomic<NPgithubTextureFn> gTextureLoad{nullptr};

// One row ties a label text to a look and a tag table. Texts are matched exactly and with case, so
// "Bug" does not find "bug".
struct LabelStyle {
  const char* name;
  int colorIndex;  // -1: left as it is
  NPubyteRGBA color;
  int tableId;
};

// "3rd priority" pins carry the 2nd Priority table id, so their text tag reads "2nd Priority".
const LabelStyle kLabelStyles[] = {
    {"enhancement", 2, {0, 255, 0, 220}, kNPgithubTableEnhancement},
    {"bug", -1, {255, 0, 0, 220}, kNPgithubTableBug},
    {"1st priority", 1, {255, 0, 0, 220}, kNPgithubTable1stPriority},
    {"2nd priority", 17, {255, 100, 0, 220}, kNPgithubTable2ndPriority},
    {"3rd priority", 4, {255, 255, 0, 220}, kNPgithubTable2ndPriority},
    {"help wanted", 9, {0, 153, 0, 1}, kNPgithubTableHelpWanted},
    {"question", 5, {152, 0, 255, 0}, kNPgithubTableQuestion},
    {"wontfix", -1, {18, 51, 51, 100}, kNPgithubTableWontfix},
};

const NPubyteRGBA kPersonColor = {255, 255, 255, 220};
const int kPersonColorIndex = 19;

// A new record tag of the issue, added to the tag store.
void addIssueTag(int number, int tableId, const char* title, NPdata* data) {
  NPrecordTag* tag = npNewTag();
  if (!tag) return;
  tag->record_id = number;
  tag->table_id = tableId;
  snprintf(tag->title, sizeof tag->title, "%s", title ? title : "");
  // Measured after the copy, so it describes the text as stored, cut to the title's size, and
  // counts the closing zero: "bug" gives 4.
  tag->titleSize = (int)strlen(tag->title) + 1;
  npAddTag(tag, data);
}

// The first matching row wins. A label without a row, or without a name, leaves the pin's colour,
// table id and record id as npNodeNew made them.
void styleLabel(NPnode* pin, const char* name, int number) {
  if (!name) return;
  for (const LabelStyle& style : kLabelStyles) {
    if (strcmp(style.name, name) != 0) continue;
    if (style.colorIndex >= 0) pin->color_index = style.colorIndex;
    pin->color = style.color;
    pin->table_id = style.tableId;
    pin->record_id = number;
    return;
  }
}

void personPin(NPnode* pin, int geometry) {
  pin->geometry = geometry;
  pin->color_index = kPersonColorIndex;
  pin->color = kPersonColor;
}

// The avatar texture of a person, loaded by the first issue that shows it.
void wearAvatar(NPnode* pin, NPgithubUser* user, NPdata* data) {
  if (!pin || !user) return;
  NPgithubTextureFn load = gTextureLoad.load();
  // A loader gets one try per user: success sets textureId, failure sets avatarUnreadable, and
  // either one blocks this branch for later issues. With no loader neither is set, so a later
  // issue can still try.
  if (user->textureId == 0 && user->avatarPath && !user->avatarUnreadable && load) {
    user->textureId = load(user->avatarPath, data);
    user->avatarUnreadable = user->textureId == 0;
  }
  if (user->textureId) pin->texture_id = user->textureId;
}

}  // namespace

void npGithubSetTextureHook(NPgithubTextureFn load) { gTextureLoad.store(load); }

// Each tag is added before the node that shows it calls npUpdateNodeTag, and that node's record_id
// and table_id are set before the call. If a node cannot be made the function returns, and the
// nodes and tags made so far stay.
void npGithubIssueToNodes(NPgithub* github, int index, NPdata* data) {
  long long now = (long long)time(nullptr);
  if (index < 0 || index >= kNPgithubMaxIssues || !github->issues) {
    npPrintLine("issue index : out of domain");
    return;
  }
  NPgithubIssue* issue = &github->issues->issue[index];
  int number = issue->number;

  NPnode* root = npNodeNew(kNodePin, nullptr, data);
  issue->rootNode = root;
  if (!root) return;
  root->geometry = kNPgeoCube;

  // Dates are UTC; an issue whose dates cannot be read keeps its length.
  bool created = npGithubParseCreatedAt(issue);
  const char* createdText = issue->created_at ? issue->created_at : "";
  // Starts empty, so a state other than "open" or "closed" gives a date tag with an empty title
  // and leaves the root's colour and length alone.
  char dateLine[kNPtagTitleMax + 3] = "";
  const char* state = issue->state ? issue->state : "";
  if (strcmp(state, "open") == 0) {
    snprintf(dateLine, sizeof dateLine, "Creation Date : %s", createdText);
    root->color_index = 1;
    root->color.r = 255;
    root->color.g = 0;
    root->color.b = 0;
    // One unit of length is 1e7 seconds, about 116 days. An issue open for 365 days is 31,536,000
    // seconds old and gets 3.15.
    if (created) root->scale.z = (float)((now - npGithubDateSeconds(issue->created)) / 1e7);
  } else if (strcmp(state, "closed") == 0) {
    snprintf(dateLine, sizeof dateLine, "Creation Date : %s || Closed Date : %s", createdText,
             issue->closed_at ? issue->closed_at : "");
    root->color_index = 3;
    root->color.r = 0;
    root->color.g = 0;
    root->color.b = 255;
    bool closed = npGithubParseClosedAt(issue);
    // The length is the time from creation to closing, so both dates must have been read. Thirty
    // days, 2,592,000 seconds, give 0.26.
    if (created && closed)
      root->scale.z = (float)((npGithubDateSeconds(issue->closed) -
                               npGithubDateSeconds(issue->created)) / 1e7);
  }

  addIssueTag(number, kNPgithubTableCreated, dateLine, data);
  root->record_id = number;
  root->table_id = kNPgithubTableCreated;
  npUpdateNodeTag(root, data);

  char line[kNPtagTitleMax + 3];
  // Added whatever labels the issue carries, and before the label pins below are made.
  addIssueTag(number, kNPgithubTableEnhancement, "enhancement", data);
  addIssueTag(number, kNPgithubTableBug, "bug", data);
  snprintf(line, sizeof line, "Opened By : %s",
           (issue->user && issue->user->login) ? issue->user->login : "");
  addIssueTag(number, kNPgithubTableOpenedBy, line, data);
  addIssueTag(number, kNPgithubTable2ndPriority, "2nd Priority", data);
  addIssueTag(number, kNPgithubTable1stPriority, "1st Priority", data);
  addIssueTag(number, kNPgithubTableTitle, issue->title, data);
  root->table_id = kNPgithubTableTitle;  // its text tag keeps the date line

  NPnode* opener = npNodeNew(kNodePin, root, data);
  if (!opener) return;
  personPin(opener, kNPgeoCube);
  opener->record_id = number;
  opener->table_id = kNPgithubTableOpenedBy;
  npUpdateNodeTag(opener, data);
  opener->scale.z = 0.5f;

  NPnode* assigned = npNodeNew(kNodePin, root, data);
  if (!assigned) return;
  assigned->translate.x -= 100.0f;
  personPin(assigned, kNPgeoSphere);
  if (issue->assignee) {
    snprintf(line, sizeof line, "Assigned To : %s",
             issue->assignee->login ? issue->assignee->login : "");
    addIssueTag(number, kNPgithubTableAssignedTo, line, data);
    assigned->record_id = number;
    assigned->table_id = kNPgithubTableAssignedTo;
    npUpdateNodeTag(assigned, data);
  } else {
    // The assignee's pin exists even when nobody is assigned. The wire sphere then replaces the
    // solid one, and the person colour stays.
    assigned->geometry = kNPgeoSphereWire;
  }

  NPnode* hub = npNodeNew(kNodePin, root, data);
  if (!hub) return;
  hub->translate.x -= 20.0f;
  hub->record_id = number;
  hub->table_id = kNPgithubTableTitle;
  npUpdateNodeTag(hub, data);
  hub->geometry = kNPgeoTorus;

  for (int i = 0; i < issue->labelCount; i++) {
    NPnode* pin = npNodeNew(kNodePin, hub, data);
    if (!pin) return;
    styleLabel(pin, issue->labels[i].name, number);
    // Must follow styleLabel, which sets the record and table ids of a known label.
    npUpdateNodeTag(pin, data);
  }

  // Checked last, so an issue without an opener still has its pins, hub and labels.
  if (!issue->user) {
    npPrintf("user is null : %d\n", index);
    npPrintf("title is %s\n", issue->title ? issue->title : "");
    return;
  }
  wearAvatar(opener, issue->user, data);
  if (issue->assignee) wearAvatar(assigned, issue->assignee, data);
}
