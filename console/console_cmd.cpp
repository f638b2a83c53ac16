// The console's command language and the text tag editor's commit.
#include <cstring>

#include "console/console.h"
#include "ctrl/command.h"
#include "core/camera_motion.h"
#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/parse.h"
#include "core/select.h"
#include "core/tag.h"
#include "net/github.h"

namespace {

// Runs the finished input line, either as a new title for the current node's tag or as a text
// command. npConsoleExecute picks between them by the mouse tool, and runCommand picks a handler
// by the start of the line. Handlers post commands to ctrl or set the current node and the
// selected marks directly; text they can't read is mostly quoted back to the console. Some of them
// read console->cursor as the end of the typed text, so the input and the cursor must stay
// untouched until the handler returns. Root indexes below 4 are treated as fixed roots and those
// from 4 on as pin trees.
void postConsole(const char* text, NPdata* data) { npPostMsg(text, kNPmsgConsole, data); }

// "<what>: " and at most the first 20 characters of the line.
void postQuoted(const char* what, const char* line, NPdata* data) {
  npPostMsgf(kNPmsgConsole, data, "%s: %.20s", what, line);
}

// Compares only the prefix, with case, so longer words match too: "delete" begins with "del".
bool begins(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// The node of an id, or NULL for an id without a node or outside the id table.
NPnode* nodeOfId(long long id, NPdata* data) {
  if (id <= 0 || id >= kNPnodeMax || !data->map.nodeID) return nullptr;
  return data->map.nodeID[id];
}

// Callers may pass nodeRootCount - 1 without a check: with no roots that is -1, which gives NULL
// here.
NPnode* rootAt(int index, NPdata* data) {
  if (!data->map.roots || index < 0 || index >= data->map.nodeRootCount) return nullptr;
  return data->map.roots[index];
}

const char* const kHelpLines[] = {
    "+---------------------- Command Console Help -----------------------+",
    "| Console commands can be used to create, select and modify, etc... |",
    "| Some commands have shortcuts and except multiple parameters.      |",
    "+-------------------------------------------------------------------+",
    "|                                                                   |",
    "| new           - create default pin node                           |",
    "| new grid      - create grid or can specify 'camera'               |",
    "| delete        - delete current item                               |",
    "| del all       - delete all (pin) nodes using shortcut 'del'       |",
    "|                                                                   |",
    "| pick 22       - pick a specific node without selecting it         |",
    "|                                                                   |",
    "| select all    - select all (pin) nodes                            |",
    "| sel all       - select all (pin) nodes using shortcut 'sel'       |",
    "| sel none      - clear selection                                   |",
    "| sel first     - first, last, next, prev, root, parent, or child   |",
    "| sel 42        - specify a node by record_id                       |",
    "| sel 42:99     - select a range of nodes by record_id              |",
    "|                                                                   |",
    "| sel branch=1   - all nodes with branch_level = 1                  |",
    "| sel branch=1:3 - all nodes with branch_level = 1 to 3             |",
    "|                                                                   |",
    "| gitviz        - visualize issues from github                      |",
    "|                                                                   |",
    "+-------------------------------------------------------------------+",
};

void showHelp(NPconsole* console, NPdata* data) {
  console->level = 3;
  for (const char* line : kHelpLines) postConsole(line, data);
}

// The edited title becomes the current node's tag, with the record ids that find it again.
void commitTag(NPconsole* console, NPdata* data) {
  NPnode* node = data->map.currentNode;
  NPtextTag* tag = node ? node->textTag : nullptr;
  if (!tag) {
    npPostMsg("err 7894 - no tag", kNPmsgErr, data);
    return;
  }
  int len = (int)strnlen(console->inputText, kNPconsoleInputMax);
  // Input beyond the title's limit is cut, as npConsoleLayout does while typing.
  if (len > kNPtagTitleMax) len = kNPtagTitleMax;
  memcpy(tag->title, console->inputText, (size_t)len);
  tag->title[len] = '\0';
  npLayoutTag(tag);
  // The node needs its record id before the tag copies it. A node of id 42 with record_id 0 gets
  // 42 and so does its tag; a record_id of 7 is kept and copied.
  if (node->record_id == 0) node->record_id = node->id;
  tag->record_id = node->record_id;
  tag->table_id = node->table_id;
  // Only a mode of 0 is changed; a mode already chosen for the node stays.
  if (node->tag_mode == 0) node->tag_mode = 1;
}

// The id starts at offset 5, right after "pick ", so "pick 22" looks up node 22. An id without a
// node passes NULL to npSelectNode. Unlike selectIds, nothing here sets the node's selected mark.
void pickCommand(const char* line, NPdata* data) {
  if (line[5] >= '0' && line[5] <= '9') {
    npSelectNode(nodeOfId(npStrToInt(line + 5), data), data);
    npSetCamTarget(data);
  } else {
    postQuoted("Unknown", line, data);
  }
}

void newCommand(NPconsole* console, const char* line, NPdata* data) {
  int rootIndex = data->map.currentRootIndex;
  // After a plain "new" is typed the cursor stands at 3, which is how the form without a parameter
  // is recognised.
  if (console->cursor == 3 || strcmp(line, "new pin") == 0) {
    // kNPcmdNew acts on what is current, so a pin tree is made current first if one of the four
    // fixed roots is. The grid and camera branches do the same with root indexes 2 and 1.
    if (rootIndex < 4) npCtrlCommand(kNPcmdPin, data);
    npCtrlCommand(kNPcmdNew, data);
  } else if (strncmp(line, "new grid", 8) == 0) {
    if (rootIndex != 2) npCtrlCommand(kNPcmdGrid, data);
    npCtrlCommand(kNPcmdNew, data);
  } else if (strncmp(line, "new camera", 8) == 0) {
    if (rootIndex != 1) npCtrlCommand(kNPcmdCamera, data);
    npCtrlCommand(kNPcmdNew, data);
  } else {
    postQuoted("Unknown Parameter", line, data);
  }
}

// Finds the text after the command word and looks for "all" or "*" behind at least one blank. For
// "delete all" rest starts at offset 6 and for "del *" at offset 3, so both begin with the blank.
void deleteCommand(const char* line, NPdata* data) {
  // "del all", "del *", "delete all" and "delete *" clear every pin tree
  const char* rest = "";
  if (begins(line, "delete"))
    rest = line + 6;
  else if (begins(line, "del "))
    rest = line + 3;
  else if (strlen(line) > 6)
    rest = line + 6;

  bool all = false;
  if (rest[0] == ' ' || rest[0] == '\t') {
    while (*rest == ' ' || *rest == '\t') rest++;
    all = strncmp(rest, "all", 3) == 0 || rest[0] == '*';
  }
  // Whatever is not read as "all" or "*" ends here, so "del", "delete" and "del 42" alike delete
  // the current item; a number is not taken as an id.
  if (!all) {
    npCtrlCommand(kNPcmdDelete, data);
    return;
  }

  // Deleting starts from the last root and stops when four are left: with 7 roots, three deletes
  // that take one root each are enough. With four or fewer nothing is deleted, but the last root
  // still becomes current.
  npSelectNode(rootAt(data->map.nodeRootCount - 1, data), data);
  while (data->map.nodeRootCount > 4) {
    int before = data->map.nodeRootCount;
    npCtrlCommand(kNPcmdDelete, data);
    // a delete that takes no root away would repeat for ever
    if (data->map.nodeRootCount >= before) break;
  }
}

// Marks the nodes of ids a to b (clamped to the id table) and makes the node of b current.
void selectIds(NPconsole* console, const char* param, int paramOffset, const char* line,
               NPdata* data) {
  // Only the text up to the cursor is parsed. For "sel 42:99" the parameter starts at 4 and the
  // cursor stands at 9, so the length is 5; it is then kept between 0 and the real length of the
  // parameter.
  int length = console->cursor - paramOffset;
  int paramLength = (int)strlen(param);
  if (length > paramLength) length = paramLength;
  if (length < 0) length = 0;

  int a = 0, b = 0;
  int count = npParseRange(&a, &b, param, length);
  if (count == 0) {
    postQuoted("Unknown Range", line, data);
    return;
  }
  if (a == b) {
    NPnode* node = nodeOfId(a, data);
    if (node) node->selected = 1;
    npSelectNode(node, data);
  } else if (a < b) {
    // Ids outside the table are cut off before the loop, so "0:5" runs from 1 to 5 and a huge
    // upper end costs no more than one pass over the table.
    long long first = a < 1 ? 1 : a;
    long long last = b > kNPnodeMax - 1 ? kNPnodeMax - 1 : b;
    for (long long id = first; id <= last; id++) {
      NPnode* node = nodeOfId(id, data);
      if (node) node->selected = 1;
    }
    // The current node is looked up from the b that was typed, not from the clamped end, so a b
    // beyond the table makes none current although nodes were marked.
    npSelectNode(nodeOfId(b, data), data);
  } else {
    // A range that runs backwards, such as 99:42, marks nothing and passes NULL as the current
    // node.
    npSelectNode(nullptr, data);
  }
  npSetCamTarget(data);
}

// Marks every node whose branch level lies within the range after "branch=".
void selectBranch(const char* param, const char* line, NPdata* data) {
  size_t paramLength = strlen(param);
  const char* text = param + paramLength;
  // "branch=" is 7 characters long. Shorter text leaves the pointer at the terminator, so nothing
  // beyond the line is read.
  if (paramLength >= 7) {
    const char* at = param + 7;
    bool digit = (at[0] >= '0' && at[0] <= '9') || (at[0] == ' ' && at[1] >= '0' && at[1] <= '9');
    // One more character is skipped if no number starts here, so "branch==1" and "branch = 1" are
    // read like "branch=1". With exactly 7 characters this is already the terminator, and a
    // further step would pass the end.
    text = (digit || paramLength == 7) ? at : at + 1;
  }

  int lo = 0, hi = 0;
  int count = npParseRange(&lo, &hi, text, (int)strlen(text));
  npPrintf("\n branch select test: %d %d\n", lo, hi);
  if (count == 0) {
    postQuoted("Unknown Range", line, data);
    return;
  }
  npPrintf("\n branch select test: %d %d\n", lo, hi);

  // every id of the table, whatever the size of the scene
  NPnode** nodes = data->map.nodeID;
  if (nodes) {
    for (int id = 1; id < kNPnodeMax; id++) {
      NPnode* node = nodes[id];
      // Both ends count: "branch=1:3" marks levels 1, 2 and 3. Marks are only added, and nodes
      // outside the range keep theirs.
      if (node && node->branch_level >= lo && node->branch_level <= hi) node->selected = 1;
    }
  }
  npSelectNode(nodeOfId(kNPnodeMax - 1, data), data);
  npSetCamTarget(data);
}

// Tests the parameter by its first characters, in order, and the first match wins. paramOffset is
// the length of the command word with its blank; selectIds needs it to turn the cursor into a
// length within the parameter.
void selectCommand(NPconsole* console, const char* line, int paramOffset, NPdata* data) {
  const char* p = line + paramOffset;
  if (strncmp(p, "all", 3) == 0 || p[0] == '*') {
    npCtrlCommand(kNPcmdSelectAll, data);
  } else if (strncmp(p, "none", 4) == 0) {
    npCtrlCommand(kNPcmdSelectNone, data);
  } else if (strncmp(p, "first", 4) == 0) {
    // Index 4 is the first root after the four fixed ones; with no pin tree rootAt gives NULL.
    npSelectNode(rootAt(4, data), data);
  } else if (strncmp(p, "last", 4) == 0) {
    npSelectNode(rootAt(data->map.nodeRootCount - 1, data), data);
  } else if (strncmp(p, "parent", 6) == 0) {
    npCtrlCommand(kNPcmdParent, data);
  } else if (strncmp(p, "child", 5) == 0) {
    npCtrlCommand(kNPcmdChild, data);
  } else if (strncmp(p, "not", 3) == 0 || p[0] == '!') {
    postConsole("parsing under construction: err 'not'", data);
  } else if (strncmp(p, "or", 2) == 0 || strncmp(p, "||", 2) == 0) {
    postConsole("parsing under construction: 'or'", data);
  } else if (strncmp(p, "and", 3) == 0 || p[0] == '&') {
    postConsole("parsing under construction: 'and'", data);
  } else if (npStrIsNumber(p, 4)) {
    selectIds(console, p, paramOffset, line, data);
  } else if (strncmp(p, "branch", 6) == 0) {
    selectBranch(p, line, data);
  } else {
    postQuoted("Unknown", line, data);
  }
  // The branches above may only make a node current, as "sel first" does, so its mark is set here
  // for them together.
  if (data->map.currentNode) data->map.currentNode->selected = 1;
}

// "select " and "sel " include the blank, so either word alone is reported as unknown, while
// "new", "del" and "help" also work without a parameter. The offsets 7 and 4 are the lengths of
// those two prefixes and must change with them.
void runCommand(NPconsole* console, NPdata* data) {
  const char* line = console->inputText;
  if (begins(line, "csv ")) {
    npPrintf("\n-----CSV-----\n");
  } else if (begins(line, "gitviz")) {
    npGithubRequestFetch(data);
  } else if (begins(line, "pick ")) {
    pickCommand(line, data);
  } else if (begins(line, "select ")) {
    selectCommand(console, line, 7, data);
  } else if (begins(line, "sel ")) {
    selectCommand(console, line, 4, data);
  } else if (begins(line, "new")) {
    newCommand(console, line, data);
  } else if (begins(line, "del")) {
    deleteCommand(line, data);
  } else if (begins(line, "help") || line[0] == '?') {
    showHelp(console, data);
  } else {
    postQuoted("Unknown Command", line, data);
  }
}

}  // namespace

void npConsoleExecute(NPconsole* console, NPdata* data) {
  if (!console || !data) return;
  // The handlers use strlen and strcmp on this buffer, so it must end within its array whatever
  // was put in it.
  console->inputText[kNPconsoleInputMax] = '\0';
  // The tool decides here, whereas npConsolePrompt below goes by console->mode.
  if (data->io.mouse.tool == kNPtoolTag)
    commitTag(console, data);
  else
    runCommand(console, data);
  // This comes last because in the command console it empties inputText and sets the cursor to 0,
  // both of which the handlers still read.
  npConsolePrompt(console, data);
}
