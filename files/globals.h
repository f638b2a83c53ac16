// The globals file and the map item CSV it is written in.
#pragma once

struct NPdata;
struct NPwindowSettings;

enum {
  kNPmapRowTextMax = 2 * (4096 + 64) + 5 * 256 + 256  // one globals row (value quotes doubled)
};

// Start-up: builds the maps, then reads "qaroglobals.csv" from the CSV folder, or writes it with
// the current values when it cannot be read.
void npLoadGlobals(NPdata* data);

// The path of a map file: the CSV folder, the name, the map type's name and ".csv". False (and
// an empty path) for a map type without a name or a path that does not fit in size bytes.
bool npMapFilePath(char* path, int size, const char* name, int mapType, NPdata* data);

// Writes a map file named from the CSV folder, name and map type: the globals map, the node
// table or the tag table. The bytes written (for the node table 1 once written, else 0).
long long npSaveMapCSV(const char* name, int mapType, NPdata* data);
// Writes the text npMapToCSV gives for the map type (the globals map or the tag table) to path:
// the bytes written, or 0 with the failure's message.
long long npWriteMapFile(const char* path, int mapType, NPdata* data);

// The globals file's text (header and items 1 to the item count) into buffer of size bytes; the
// length written. A text that does not fit is cut at a whole row.
int npMapGlobalsToText(char* buffer, int size, NPdata* data);

// Reads a map item file (the globals file) into the settings its rows name: 1 when it held a row
// after its header, else 0. Values are read by the item's own type, range-checked and kept within
// their setting; an empty database host value (address, user, password, type) leaves the value
// as it was. Safe on a load thread: the settings are written under the scene lock and the window
// settings are handed to the main thread.
int npLoadMapCSV(const char* path, NPdata* data);

// Takes a globals file's window settings (fullscreen, position_xy, window_size_xy) once the file
// has been read, on the reading thread (settings->has tells which the file set; none is still a
// call). Registered by the window code at start-up; without it the settings are written into the
// record as they are.
typedef void (*NPwindowFn)(const NPwindowSettings* settings, NPdata* data);
void npSetWindowHook(NPwindowFn apply);

// Writes the window settings a file set (settings->has) into the record.
void npWindowSettingsToRecord(const NPwindowSettings* settings, NPdata* data);

// Sets one map item as a row of a globals file would: the element, the type tag and the value
// text (a command-line "-n"), with the same messages. A window setting goes to the window code as
// a file's does. False when no item carries the element or the type tag is unknown.
bool npSetMapItemText(const char* element, const char* typeTag, const char* value, NPdata* data);
