// Placeholders until the keyboard and mouse are built: the window's callbacks do nothing.
#include "input/key.h"
#include "input/mouse.h"

// Casting each parameter to void keeps unused-parameter warnings away. No handler touches any
// state, so key, button, motion and wheel events leave the program as it was, and the order in
// which they arrive does not matter.
void npGlutKeyDown(unsigned char key, int x, int y) { (void)key, (void)x, (void)y; }
void npGlutKeyUp(unsigned char key, int x, int y) { (void)key, (void)x, (void)y; }
void npGlutKeyDownSpecial(int key, int x, int y) { (void)key, (void)x, (void)y; }
void npGlutKeyUpSpecial(int key, int x, int y) { (void)key, (void)x, (void)y; }
void npGlutMouse(int button, int state, int x, int y) { (void)button, (void)state, (void)x, (void)y; }
void npGlutMotion(int x, int y) { (void)x, (void)y; }
void npGlutPassiveMotion(int x, int y) { (void)x, (void)y; }
void npGlutMouseWheel(int wheel, int direction, int x, int y) {
  (void)wheel, (void)direction, (void)x, (void)y;
}
