// Empty until the application commands are built: every code reaches here and does nothing.
#include "core/cmd_app.h"

void npCtrlAppCommand(int code, NPdata* data) {
  (void)code;
  (void)data;
}
