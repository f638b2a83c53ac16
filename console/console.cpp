// The console record, its keys, the input line layout and the node description line.
#include "console/console.h"

#include <cstdio>
#include <cstring>

#include "core/msg.h"
#include "core/node.h"
#include "core/npdata.h"
#include "core/tag.h"
#include "db/db_console.h"

// Edits the console's input line and redraws it into a ring of display lines. npConsoleCmd sets
// the mode, npConsoleMenu writes the header and npConsolePrompt prepares the input; after that
// npConsoleKey hands each key to a helper that edits, moves the cursor, runs the line or turns a
// menu page. Edits and cursor moves end in npConsoleLayout, which draws inputText upwards from
// lineIndex and pulls a stray cursor back into the text. Row indexes may be negative on the way:
// in a ring of 50 lines, -1 becomes 49.
int npConsoleRingIndex(int index, int count) {
  if (count <= 0) return 0;
  int i = index % count;
  return i < 0 ? i + count : i;
}

// The record is zeroed first, so inputText starts empty and a field that gets no value below is 0.
void npInitConsole(NPconsole* console) {
  if (!console) return;
  memset(console, 0, sizeof *console);
  console->insetX = 5.0f;
  console->insetY = 5.0f;
  console->textColor = NPubyteRGBA{255, 255, 255, 180};
  console->boxColor = NPubyteRGBA{0, 0, 0, 64};
  console->screenX = 0.0f;
  console->screenY = 0.0f;
  console->level = 2;
  console->mode = kNPconsoleModeOff;
  console->boxWidth = 734.0f;
  console->menuItemFunc = nullptr;
  console->menuList = nullptr;
  console->page = 0;
  console->selectAll = 0;
  console->cursorLine = 0;
  console->cursorColumn = 0;
  console->active = 0;
  console->lineCount = kNPconsoleLines;
  console->lineLength = kNPconsoleLineLength;
  console->lineIndex = 0;
  console->cursor = 0;
  console->size = (int)sizeof(NPconsole);
}

namespace {

// The ring and line sizes as the record holds them, kept within the arrays they index.
int ringLines(const NPconsole* console) {
  int n = console->lineCount;
  return (n < 1 || n > kNPconsoleLines) ? kNPconsoleLines : n;
}
// npConsoleLayout divides by this width and writes that many characters to a row, so 0 would stop
// it and a larger value would run past the line.
int lineWidth(const NPconsole* console) {
  int w = console->lineLength;
  return (w < 2 || w > kNPconsoleLineLength) ? kNPconsoleLineLength : w;
}

// The search for the terminator stops at kNPconsoleInputMax, so a line that lacks one still gives
// a bounded length.
int inputLength(const NPconsole* console) {
  return (int)strnlen(console->inputText, kNPconsoleInputMax);
}

void setLine(NPconsole* console, int index, const char* text) {
  char* line = console->lines[npConsoleRingIndex(index, ringLines(console))];
  memset(line, 0, kNPconsoleLineLength + 1);
  snprintf(line, kNPconsoleLineLength + 1, "%s", text);
}

NPtextTag* currentTag(NPdata* data) {
  NPnode* node = data->map.currentNode;
  return node ? node->textTag : nullptr;
}

// Removes the character before the cursor, or the whole input while selectAll is set. "abcd" with
// the cursor at 2 becomes "acd" with the cursor at 1.
void backspace(NPconsole* console, NPdata* data) {
  if (console->cursor <= 0) return;
  int len = inputLength(console);
  if (console->selectAll) {
    console->inputText[0] = '\0';
    console->cursor = 0;
  } else {
    if (console->cursor > len) console->cursor = len;
    // the characters from the cursor on, with the terminator, close over the one before it
    memmove(console->inputText + console->cursor - 1, console->inputText + console->cursor,
            (size_t)(len - console->cursor + 1));
    console->cursor--;
  }
  npConsoleLayout(console, data);
}

// Inserts at the cursor: the tail moves one place right together with its terminator, then the key
// fills the gap. "abd" with the cursor at 2 and key 'c' becomes "abcd", cursor 3.
void typeChar(int key, NPconsole* console, NPdata* data) {
  // A selected line is replaced by what is typed, so it is emptied before the length is taken.
  if (console->selectAll) backspace(console, data);
  int len = inputLength(console);
  // the line holds kNPconsoleTypedMax characters; the rest are dropped
  if (console->cursor >= kNPconsoleTypedMax || len >= kNPconsoleTypedMax) return;
  if (console->cursor < 0) console->cursor = 0;
  if (console->cursor > len) console->cursor = len;
  memmove(console->inputText + console->cursor + 1, console->inputText + console->cursor,
          (size_t)(len - console->cursor + 1));
  console->inputText[console->cursor] = (char)key;
  console->cursor++;
  npConsoleLayout(console, data);
}

void leaveConsole(NPconsole* console, NPdata* data) {
  npConsoleSetMode(console, kNPconsoleModeOff);
  console->active = 0;
  npPostMsg("Leave Console", kNPmsgStatus, data);
  npPostMsg("Keyboard: Game Mode", kNPmsgStatus, data);
}

void charKey(int key, NPconsole* console, NPdata* data) {
  switch (key) {
    case 8:
      backspace(console, data);
      break;
    case 13:
      // Enter does nothing in a mode not tested here, such as kNPconsoleModeOff.
      if (console->mode == kNPconsoleModeCmd || console->mode == kNPconsoleModeTagEdit)
        npConsoleExecute(console, data);
      else if (console->mode == kNPconsoleModeDB)
        npConsoleDbCmd(console, data);
      break;
    case 27:
      leaveConsole(console, data);
      break;
    default:
      // a zero byte would end the line where it is typed
      if (key > 0 && key < 256) typeChar(key, console, data);
      break;
  }
}

// From a selected line the cursor jumps to the start unless Shift is held. Otherwise it may step
// to -1, which npConsoleLayout brings back to 0.
void cursorLeft(NPconsole* console, NPdata* data) {
  if (console->selectAll && !data->io.key.shift)
    console->cursor = 0;
  else
    console->cursor--;
  npConsoleLayout(console, data);
}

void cursorRight(NPconsole* console, NPdata* data) {
  console->cursor++;
  npConsoleLayout(console, data);
}

void specialKey(int key, NPconsole* console, NPdata* data) {
  int mode = console->mode;
  switch (key) {
    case 123:
      cursorLeft(console, data);
      break;
    case 124:
      cursorRight(console, data);
      break;
    case 125:
      if (mode == kNPconsoleModeCmd) {
        npConsoleExecute(console, data);
      } else if (mode == kNPconsoleModeTagEdit) {
        cursorRight(console, data);
      } else if (mode == kNPconsoleModeDB) {
        console->page++;
        npConsoleDbMenu(console, data);
      }
      break;
    case 126:
      if (mode == kNPconsoleModeCmd) {
        npConsoleExecute(console, data);
      } else if (mode == kNPconsoleModeTagEdit) {
        cursorLeft(console, data);
      } else if (mode == kNPconsoleModeDB) {
        console->page--;
        // Going back from page 0 wraps to the last page, counted from menuList if set, else from
        // the built-in menu. With 10 items to a page, 25 items would give (25 - 1) / 10 = page 2;
        // taking 1 off keeps 20 items from giving an empty third page.
        if (console->page < 0) {
          int items = console->menuList ? console->menuList->itemCount : console->menu.itemCount;
          console->page = (items - 1) / kNPmenuPageItems;
        }
        npConsoleDbMenu(console, data);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void npConsoleLayout(NPconsole* console, NPdata* data) {
  if (!console || !data) return;
  if (console->mode == kNPconsoleModeOff) return;

  int count = ringLines(console);
  int width = lineWidth(console);
  int len = inputLength(console);
  if (console->cursor < 0) console->cursor = 0;
  if (console->cursor > len) console->cursor = len;

  bool tagEdit = console->mode == kNPconsoleModeTagEdit;
  NPtextTag* tag = nullptr;
  if (tagEdit) {
    // the title follows the input as it is typed
    tag = currentTag(data);
    if (tag) {
      // The input may be longer than a title can be; the tag gets only the first kNPtagTitleMax
      // characters.
      int n = len < kNPtagTitleMax ? len : kNPtagTitleMax;
      memcpy(tag->title, console->inputText, (size_t)n);
      tag->title[n] = '\0';
      npLayoutTag(tag);
    } else {
      npPostMsg("err 7894 - no tag", kNPmsgErr, data);
    }
  }

  // The first row holds the prompt and width - 1 characters, each further row width characters.
  int rows = (len + 1) / width;
  // The last input row stays at lineIndex and longer input grows upwards. With a width of 10, nine
  // characters and the prompt fill a row, so rows is 1 and an empty second row waits for the
  // cursor.
  int first = console->lineIndex - rows;
  for (int k = 0; k <= rows; k++) {
    char* line = console->lines[npConsoleRingIndex(first + k, count)];
    memset(line, 0, kNPconsoleLineLength + 1);
    int out = 0;
    // The prompt takes one place in the first row, so later rows start one character earlier: at
    // width 10, row 1 starts at character 9.
    int from = k * width - 1;
    if (k == 0) {
      line[out++] = '>';
      from = 0;
    }
    for (int i = from; out < width && i < len; i++) line[out++] = console->inputText[i];
  }

  if (tagEdit) {
    char text[kNPconsoleLineLength + 1];
    snprintf(text, sizeof text, ">record_id: %d", tag ? tag->record_id : 0);
    setLine(console, first - 1, text);
  } else if (rows >= 1) {
    setLine(console, first - 1, ">");
  }
  setLine(console, first - 2, ">");

  int row = (console->cursor + 1) / width;
  console->cursorColumn = (console->cursor + 1) - row * width;
  console->cursorLine = rows - row;
}

void npConsolePrompt(NPconsole* console, NPdata* data) {
  if (!console || !data) return;
  if (console->mode == kNPconsoleModeTagEdit) {
    NPtextTag* tag = currentTag(data);
    // A title too long for the input line is reported and not loaded; inputText then keeps what it
    // held, as it does when there is no tag.
    if (tag && tag->titleSize >= kNPconsoleInputMax) {
      npPostMsg("err 7373 - title exceeds kNPconsoleInputMax", kNPmsgErr, data);
    } else if (tag) {
      int n = tag->titleSize;
      if (n < 0) n = 0;
      if (n > kNPtagTitleMax) n = kNPtagTitleMax;
      // titleSize is only an upper limit here: the copy also ends at the title's array limit and
      // at its first zero byte.
      n = (int)strnlen(tag->title, (size_t)n);
      memcpy(console->inputText, tag->title, (size_t)n);
      console->inputText[n] = '\0';
      console->cursor = n;
    }
    // With the loaded title selected, the first typed character replaces it, while an arrow key
    // keeps it for editing.
    console->selectAll = 1;
    console->active = 1;
    npConsoleLayout(console, data);
  } else if (console->mode == kNPconsoleModeCmd) {
    npPostMsg(">", kNPmsgConsole, data);
    console->inputText[0] = '\0';
    console->cursor = 0;
    console->active = 1;
    npConsoleLayout(console, data);
  }
}

void npConsoleMenu(NPconsole* console, NPdata* data) {
  if (!console || !data) return;
  npConsoleClear(console);
  if (console->mode == kNPconsoleModeCmd) {
    npPostMsg("+------------------------ COMMAND CONSOLE --------------------------+",
              kNPmsgConsole, data);
    npPostMsg("+------- Type 'help' and press Enter to get list of commands -------+",
              kNPmsgConsole, data);
  } else if (console->mode == kNPconsoleModeTagEdit) {
    npPostMsg("+------------------------- TEXT TAG EDIT ---------------------------+",
              kNPmsgConsole, data);
  }
  // In the command console npConsolePrompt posts another prompt after this one; in the tag editor
  // it posts none.
  npPostMsg(">", kNPmsgConsole, data);
  npConsolePrompt(console, data);
}

void npConsoleCmd(NPdata* data) {
  if (!data) return;
  NPconsole* console = &data->io.gl.overlay.console;
  if (data->io.mouse.tool == kNPtoolTag) {
    data->map.previousNode = data->map.currentNode;
    npConsoleSetMode(console, kNPconsoleModeTagEdit);
    console->active = 1;
  }
  // A console already in tag edit mode stays there even if the tool has changed since.
  if (console->mode == kNPconsoleModeTagEdit)
    console->selectAll = 1;
  else
    npConsoleSetMode(console, kNPconsoleModeCmd);
  // The mode has to be set by now, because both the header and the prompt are chosen by it.
  npConsoleMenu(console, data);
}

// selectAll lasts for one key: the helpers read it first, and it is cleared afterwards. A key of
// an unknown kind returns early and leaves the selection as it was.
void npConsoleKey(int key, int kind, NPdata* data) {
  if (!data) return;
  NPconsole* console = &data->io.gl.overlay.console;
  if (kind == kNPconsoleKeyKindAscii)
    charKey(key, console, data);
  else if (kind == kNPconsoleKeyKindSpecial)
    specialKey(key, console, data);
  else
    return;
  // also after a prompt that selected the reloaded title
  console->selectAll = 0;
}

