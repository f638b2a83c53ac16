// Command-line flags and help pages.
#pragma once

// Looks at the first argument before anything else is set up: may print the version and end the
// program, or return so that start-up goes on.
void npPrintHelp(char** argv);

struct NPdata;
// The command-line flags, run once on the first frame after the window is up.
void npProcessArgs(int argc, char** argv, NPdata* data);
