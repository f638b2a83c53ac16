// Command-line flags and help pages.
#pragma once

struct NPdata;

// Looks at the first argument before anything else is set up: "-v" prints the version and ends
// the program; "?", "/?", "-?", "help", "-h" and "--help" show the four help pages, after which
// the program ends (Esc, or the end of input) or start-up goes on (Enter on the last page).
// Anything else returns.
void npPrintHelp(char** argv);

// Acts on every argument on the first frame: "-f" loads a file, "-u" sets the browser address,
// "-n", "-c", "-p" and "-o" (all but "-c" applied at start-up) take their parameters, anything
// else is reported. Never reads past argc. A "-c" without its two parameters ends the program
// with status 1.
void npProcessArgs(int argc, char** argv, NPdata* data);

// Applies "-p TxPort RxPort" and "-o TxIP TxPort RxIP RxPort" to OSC connection 0 (IP 0: every
// interface), walking the arguments as npProcessArgs does. Bad or missing values are reported
// and change nothing. Called at start-up after the globals file, before the listeners open.
void npProcessOscArgs(int argc, char** argv, NPdata* data);

// Start-up, after the globals file has been read: sets the map item of every complete "-n"
// (mapPath item element type value, or the same as one 'mapPath,item,element,type,value'
// argument) as a globals file's row would, so a window setting given on
// the command line decides how the window opens. The flags are walked as npProcessArgs walks them.
void npApplyArgMapItems(int argc, char** argv, NPdata* data);

// Argument types of npProcessArgs.
enum {
  kNPargUnknown = 0,
  kNPargMapItem = 1,  // -n
  kNPargC = 2,        // -c
  kNPargUrl = 3,      // -u
  kNPargFile = 4,     // -f
  kNPargPorts = 5,    // -p
  kNPargOsc = 6,      // -o
  kNPargHelp = 7,     // ?, /?, help, -h, --help
  kNPargVersion = 8   // -v
};
int npArgType(const char* arg);

// The help pages, each a list of lines ended by NULL; npHelpPageEnd is printed after a page
// without a line end.
enum { kNPhelpPages = 4 };
extern const char* const* const kNPhelpPage[kNPhelpPages];
extern const char* const kNPhelpPageEnd[kNPhelpPages];
