// Keyboard state and key map.
#pragma once

struct NPdata;

void npInitKey(NPdata* data);

// The freeglut keyboard callbacks.
void npGlutKeyDown(unsigned char key, int x, int y);
void npGlutKeyUp(unsigned char key, int x, int y);
void npGlutKeyDownSpecial(int key, int x, int y);
void npGlutKeyUpSpecial(int key, int x, int y);
