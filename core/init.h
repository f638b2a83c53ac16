// Start-up stages, the per-frame io update and the end of the run.
#pragma once
#include <cstddef>

struct NPdata;
struct NPfile;

NPdata* npInitData(int argc, char** argv);
void npInitScene(NPdata* data);
void npInitIO(int argc, char** argv, NPdata* data);
void npInitCtrl(NPdata* data);
void npInitGLData(NPdata* data);
void npInitOverlay(NPdata* data);
NPfile* npInitFilePaths(NPfile* file);
void npInitSubsystems(NPdata* data);
void npUpdateIO(NPdata* data);

// End of the run. A subsystem that starts a thread registers how to tell it to stop (and may
// join it there); npStopThreads runs those stops, newest first, then joins every thread started
// through nposBeginThread, before anything of the record is freed.
typedef void (*NPthreadStopFn)(NPdata* data);
enum { kNPthreadStopMax = 64 };
int npAddThreadStop(NPthreadStopFn stop);  // 0, or -1 when the table is full
void npStopThreads(NPdata* data);
// Stops every thread, closes the database layer, frees the record and clears gData.
void npCloseData(NPdata* data);

// Test seam: the allocator of the start-up records (state record, link queues, tool record,
// region node). `what` names the record. NULL restores calloc.
typedef void* (*NPinitAllocFn)(size_t count, size_t size, const char* what);
void npSetInitAlloc(NPinitAllocFn alloc);
