// The program's top: start-up in its stages, the per-frame io update and the end of the run.
// It owns nothing of its own but the order of things, and calls every layer below it: platform,
// core, the services (files, channels, render, net, db, video), the command layer (ctrl) and the
// front ends (input, console, OSC). It also registers the hooks through which a lower layer
// reaches a higher one (npInitHooks).
#pragma once
#include <cstddef>

#include "core/scene_init.h"

struct NPdata;
struct NPfile;

NPdata* npInitData(int argc, char** argv);
void npInitIO(int argc, char** argv, NPdata* data);
void npInitCtrl(NPdata* data);
void npInitGLData(NPdata* data);
void npInitOverlay(NPdata* data);
NPfile* npInitFilePaths(NPfile* file);
void npInitSubsystems(NPdata* data);
void npUpdateIO(NPdata* data);

// Registers the hooks of the lower layers (node release, node-load end, image files, window
// geometry, console opening). npInitData runs it first; running it again changes nothing.
void npInitHooks(void);

// Stops every thread, closes the database layer, frees the record and clears gData.
void npCloseData(NPdata* data);

// Test seam: the allocator of the start-up records (state record, link queues, tool record,
// region node). `what` names the record. NULL restores calloc.
typedef void* (*NPinitAllocFn)(size_t count, size_t size, const char* what);
void npSetInitAlloc(NPinitAllocFn alloc);
