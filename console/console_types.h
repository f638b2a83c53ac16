// The command console, the text tag editor and the database console's menu.
#pragma once

#include "core/fields.h"

struct NPdata;

// Console modes; any mode above Off takes the keyboard.
enum {
  kNPconsoleModeOff = 0,
  kNPconsoleModeCmd = 1,
  kNPconsoleModeTagEdit = 2,
  kNPconsoleModeDB = 4
};

enum {
  kNPconsoleLines = 40,        // display lines in the ring
  kNPconsoleLineLength = 80,   // characters shown per display line (81 bytes with the terminator)
  kNPconsoleInputMax = 4096,   // input buffer, plus one byte for the terminator
  kNPconsoleTypedMax = 4094,   // characters that can be typed; the rest are dropped
  kNPconsoleLevelMax = 3,      // display levels 0 to 3
  kNPconsoleRowHeight = 15,    // pixels per text row (9x15 font)
  kNPconsoleColumnWidth = 9    // pixels per character
};

// Kinds of npConsoleKey: a character code, or a special key as a Macintosh key code.
enum { kNPconsoleKeyKindAscii = 5, kNPconsoleKeyKindSpecial = 7 };

enum {
  kNPmenuItemMax = 4096,  // item lines of the database menu; entry 0 stays empty
  kNPmenuPageItems = 20   // items shown per menu page
};

// Runs the menu item the user chose by number (the database console's load).
typedef int (*NPmenuItemFunc)(int item, NPdata* data);

// The database console's menu of databases.
struct NPmenu {
  char* itemText[kNPmenuItemMax];  // heap lines; 1 to itemCount are the database items
  char* title;                     // heap text, "Database"
  char* columnHeader;              // heap text
  int itemCount;
};

// The console box: display ring, input line, cursor and the database console's menu.
struct NPconsole {
  float insetX, insetY;  // box distance from the window's lower left corner, pixels
  NPubyteRGBA textColor;
  NPubyteRGBA boxColor;
  float screenX, screenY;  // box corner in overlay coordinates (origin at the window centre)
  int level;               // display level 0 to 3, the "hud_level" setting
  int mode;                // kNPconsoleMode...
  float boxWidth;
  NPmenuItemFunc menuItemFunc;
  NPmenu menu;
  NPmenu* menuList;  // &menu once built, NULL when building it failed
  int page;          // menu page shown
  int selectAll;     // the whole input is selected: the next character replaces it
  int cursorLine;    // where the cursor is drawn: 0 the newest (bottom) line
  int cursorColumn;  // 0 is the prompt character
  unsigned char active;  // the cursor is shown
  int lineCount;         // kNPconsoleLines
  int lineLength;        // kNPconsoleLineLength
  int lineIndex;         // newest line in the ring
  int cursor;            // position in inputText
  char inputText[kNPconsoleInputMax + 1];
  char lines[kNPconsoleLines][kNPconsoleLineLength + 1];
  int size;  // the record's size in bytes
};

// The console mode is read by other threads (the message queue); written through here.
inline void npConsoleSetMode(NPconsole* console, int mode) {
  __atomic_store_n(&console->mode, mode, __ATOMIC_RELAXED);
}
