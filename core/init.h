// Start-up stages, the per-frame io update and the end of the run.
#pragma once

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
