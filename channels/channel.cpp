#include "channels/channel.h"

#include "platform/os.h"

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

void npChUnsubscribeNode(NPchPropList* list, NPnode* node) {
  (void)list;
  (void)node;
}
void npChSubscribeNode(NPnode* node, NPdata* data) {
  (void)node;
  (void)data;
}
int npChGetChannelBefore(NPch* ch, int channel) {
  (void)ch;
  (void)channel;
  return 0;
}
int npChGetChannelAfter(NPch* ch, int channel) {
  (void)ch;
  (void)channel;
  return 0;
}
long long npChClock(void) { return (long long)(nposGetTime() * 1000.0); }

void npChSubscribeAll(NPdata* data) {
  (void)data;
  // filled by the channels subsystem
}
