// Keyboard: the held modifiers, key codes, the key map and the four freeglut key callbacks.
#pragma once

#include "input/input_types.h"

struct NPdata;

// Clears NPkey and writes the default key map (press bank 1, release bank 3).
void npInitKey(NPdata* data);

// The freeglut keyboard callbacks; they hand every key to npKeyEvent.
void npGlutKeyDown(unsigned char key, int x, int y);
void npGlutKeyUp(unsigned char key, int x, int y);
void npGlutKeyDownSpecial(int key, int x, int y);
void npGlutKeyUpSpecial(int key, int x, int y);

// One key event (kNPkeyEvent... type) on gData: modifiers, the console while it is open, else the
// key map. A release's command is held back until the next frame (npKeyFlushReleases), so that
// the release and press pair of a held key's repeat does not stop and restart its motion.
void npKeyEvent(int key, int type);

// The key code (Macintosh virtual key number) of a character (kind kNPkeyKindAscii) or a freeglut
// special key (kNPkeyKindSpecial); -1 for a key without a code.
int npKeyCode(int key, int kind);

// Runs the command the map holds for the code in the bank; nothing for -1 or an empty entry.
void npKeyDispatch(int code, int bank, NPdata* data);

// Issues the release commands held back by npKeyEvent, in the order of the releases; the frame
// drain calls it once a frame. Returns how many commands ran.
int npKeyFlushReleases(NPdata* data);
// Releases waiting for the next flush.
int npKeyPendingReleases(void);

enum { kNPkeyPendingMax = 16 };
