#include "channels/channel.h"

void npInitChData(NPdata* data) {
  (void)data;
  // filled by the channels subsystem
}

void npInitCh(NPdata* data) {
  (void)data;
  // filled by the channels subsystem
}

void npUpdateCh(NPdata* data) {
  (void)data;
  // filled by the channels subsystem
}
