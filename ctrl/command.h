// The command layer: the dispatcher through which every numbered command of the program runs,
// the command families (application, node, selection, view), the demo scenes and the hand-over
// of commands from other threads. It calls core, platform and the services (files, channels,
// render, net, db, video); the front ends (input, console, OSC) and the program's top call it.
// The one front-end action a command needs, opening the console, is a hook the console side
// registers (npCtrlSetConsoleHook).
#pragma once
#include "ctrl/cmd_types.h"

struct NPdata;
struct NPnode;

// Which handler a code goes to (npCtrlCommand's routing).
enum {
  kNPcmdFamilyNone = 0,  // codes 0 and below: nothing at all
  kNPcmdFamilyApp = 1,
  kNPcmdFamilyView = 2,
  kNPcmdFamilySelect = 3,
  kNPcmdFamilyDemo = 4,
  kNPcmdFamilyNode = 5  // everything else: applied to the current node or walked
};
int npCtrlCommandFamily(int code);

// Runs one command (main thread). Refused with err 6238 until gCtrlInitialized is set.
void npCtrlCommand(int code, NPdata* data);
// Applies a node command to map.currentNode.
void npCtrlApplyToCurrent(int code, NPdata* data);
// Applies a node command to node and everything below it, children first. Links are visited
// once, from the node they start at, and never descended.
void npCtrlApplyToBranch(int code, NPnode* node, NPdata* data);

// Hands a command from any thread to the main thread; it runs at the start of the next frame.
// Refused with err 6238 (as npCtrlCommand is) until commands are enabled.
void npCtrlCommandPost(int code, NPdata* data);
// Runs the commands handed over since the last call, in the order they were posted. Called by
// the display callback at the start of each frame, on the main thread, with the scene lock held
// (the same hold as the frame's updates). Returns how many ran.
int npCtrlCommandDrain(NPdata* data);
// Commands waiting for the next drain.
int npCtrlCommandPending(void);
enum { kNPcmdQueueMax = 1024 };

// Opens the command console (command 20). Registered at start-up; without it the command does
// nothing.
typedef void (*NPctrlConsoleFn)(NPdata* data);
void npCtrlSetConsoleHook(NPctrlConsoleFn open);
