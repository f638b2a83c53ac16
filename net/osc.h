// OSC reception: one UDP listener per connection, on a thread of its own, decodes the messages
// of remote controllers; the main thread applies them at the start of the next frame through
// the globals and OSC map items: settings, numbered commands, the XY pad (background colour and
// pointer) and the rows of the track loader's OSC line source. Nothing is sent.
// Calls core, platform, files (the map items) and channels (its line source hook); the command
// dispatcher and the mouse's drag, which sit above, come as hooks that start-up registers.
#pragma once

#include <cstddef>

#include "net/net_types.h"

struct NPdata;

enum {
  kNPoscAddressMax = 1024,   // characters kept of an address (the maps compare far fewer)
  kNPoscTextMax = 8192,      // bytes of the string arguments kept of one message
  kNPoscQueueMax = 128,      // decoded messages waiting for the main thread
  kNPoscBundleDepthMax = 16  // bundles inside bundles taken; deeper ones are dropped
};

// The address of the track loader's OSC line source: its arguments, joined by commas, are one
// track row ("f" and "i" as numbers, "s" as text).
#define kNPoscTrackRowAddress "/np/track/row"

// The commands of command items (npCtrlCommand) and the pointer drag of the XY pad, as the
// mouse's motion callback takes it (npGlutMotion, window coordinates).
typedef void (*NPoscCommandFn)(int code, NPdata* data);
typedef void (*NPoscMotionFn)(int x, int y);
void npOscSetHooks(NPoscCommandFn command, NPoscMotionFn motion);

// Start-up defaults: one connection, echo level kNPmsgOsc, item 0 on 127.0.0.1 with both
// ports 0, nothing to read in the line source.
void npInitOscData(NPosc* osc);

// Opens every connection in use: its listener, its thread and the line
// "OSC listener port RX: %d  TX: %d" with the port bound (the one the system picked for 0). A
// connection that cannot be opened is reported and left out; the program runs on. Registers the
// stop that ends the threads at the end of the run.
void npOscStartListeners(NPdata* data);
// Makes the listener and the bound socket of one connection; sets listenerId (-1 on failure).
void npOscNewListener(NPoscItem* item, NPdata* data);
// Whether a datagram is one oscpack may parse: every string ends inside the packet and is padded
// to 4 with zeros, every argument and bundle element lies inside what is left of it, bundles
// have their header (nested bundles are walked as deep as the listener takes them). *why, when
// given, names the first fault (NULL when there is none).
bool npOscCheckPacket(const char* bytes, size_t size, const char** why);
// One datagram as a listener receives it: checked, then parsed and its messages handed to the
// main thread; a datagram that fails is dropped with "error while parsing packet: ...".
void npOscProcessPacket(const char* bytes, int size);
// The listener thread: receives until the stop.
void npOscListenThread(void* item);
// Breaks every receive loop, joins the threads, closes the sockets and empties the line source.
void npOscStopListeners(NPdata* data);

// The local address a connection binds, from its rx_ip text: "0", "0.0.0.0" every interface
// (any set), a dotted IPv4 address that one. False for anything else.
bool npOscParseAddress(const char* text, unsigned char address[4], bool* any);

// Hands one decoded message to the main thread (the listener thread calls it). typeTags without
// the comma or NULL; one argument per type tag: a float for "f", an int32 for "i", the text for
// "s", NULL for any other type. False when the queue is full (the message is counted as lost).
bool npOscPostMessage(const char* address, const char* typeTags, const void* const* arguments);
// Applies the messages handed over since the last call, in order; the frame calls it on the
// main thread with the scene lock held. Returns how many it applied.
int npOscDrain(NPdata* data);
// Messages waiting for the next drain.
int npOscPending(void);

// Applies one message: finds the map item of the address; a command item runs its command (its
// release or stop code on 0 for select-all and the motion codes); a two-argument message is the
// XY pad; otherwise the arguments are written into the item's value, converted to its type
// component by component; then the echo "RX OSC : %s" at echoLevel. Main thread only.
// While set, command items are refused with the err 6238 line (the frame's drain sets it for
// messages that arrived before start-up enabled commands).
void npOscRefuseCommands(bool refuse);
void npOscReceiveMessage(const char* address, const char* typeTags, const void* const* arguments,
                         NPdata* data);

// The next line of the OSC line source, a heap text the caller frees ("ReadLine: %s" printed).
// Waits, looking every 100 ms, for at most waitSeconds (for as long as it takes when negative);
// NULL when none came, when no listener produces lines or at the stop.
char* npOscReadLine(NPdata* data, double waitSeconds = -1.0);
// Adds a line to the line source; false when the ring is full (the line is dropped, reported).
bool npOscPushLine(const char* line, NPdata* data);
// Whether a listener runs that can produce lines.
bool npOscLineSourceLive(void);

// The x and y of the last XY pad message (0.5 each at start).
float npOscLastX(void);
float npOscLastY(void);
