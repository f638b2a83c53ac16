// Track loading and channel playback.
#pragma once

struct NPdata;
struct NPnode;
struct NPch;
struct NPchPropList;

void npInitChData(NPdata* data);
void npInitCh(NPdata* data);
void npUpdateCh(NPdata* data);

// Channel subscriptions of one node (property lists of the channel record).
void npChUnsubscribeNode(NPchPropList* list, NPnode* node);
void npChSubscribeNode(NPnode* node, NPdata* data);
// The channel ids of the map just below and just above channel (0 when there is none; below 0
// gives the highest).
int npChGetChannelBefore(NPch* ch, int channel);
int npChGetChannelAfter(NPch* ch, int channel);
// The channel clock: monotonic milliseconds (the platform clock, so tests can set it).
long long npChClock(void);

// Rebuilds the channel property lists from the whole tree (after a node table load).
void npChSubscribeAll(NPdata* data);
