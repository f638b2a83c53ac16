// Map items: the globals map (start-up settings kept in the globals file) and the OSC map (the
// addresses of remote buttons, faders and text inputs), built once from built-in rows, and the
// lookups by element name, OSC address and map type.
#pragma once

#include "files/file_types.h"

struct NPdata;

enum {
  kNPmapNameCompare = 261,     // characters compared when matching an element or an address
  kNPelementCommand = 4349,    // elementID of a command item: the OSC receiver runs itemA
  kNPelementItemCount = 170,   // elementID of the item_count row that ends a map
  kNPelementHostIP = 157,      // elementIDs of the database host items, 157 to 160
  kNPelementPassword = 159,    // elementID of the database password
  kNPelementDbType = 160,
  kNPmapComponentMax = 4,      // components of the widest value (NPfloatRGBA)
  kNPmapValueTextMax = 4096 + 64  // the longest value text npMapValueToStr writes, terminator in
};

// Builds the map type table, the globals map and the OSC map, bound to the settings of data.
// Ends the program (status 8787 or 8788) when an item array cannot be allocated.
void npInitMapItems(NPdata* data);
// The end of the run: frees both maps and their texts.
void npFreeMapItems(NPdata* data);

// The address of the value an element name stands for (globals items 1 to count - 1, then the
// OSC items), or NULL. A NULL name prints err 4426.
void* npMapElementToPtr(const char* element, NPdata* data);
// The item itself (same search), or NULL.
NPmapItem* npMapElementToItem(const char* element, NPdata* data);

// The item whose OSC address (elementB) is the address, or NULL after "OSC Address: %s".
NPmapItem* npMapOscAddressToItem(const char* address, NPdata* data);

// The name of a map type ("globals", "node", ...), or NULL with err 4427 posted.
const char* npMapTypeName(int mapType, NPdata* data);

// The map type a map file's first header field names: 0 when it does not begin "np_".
int npMapTypeFromHeader(const char* text, NPdata* data);

// The item's live value as text (the value column of the globals file) into text, which holds
// size bytes; returns text. The password is always given as an empty text.
char* npMapValueToStr(char* text, int size, const NPmapItem* item);

// True for the item whose value is never written to a file nor printed.
bool npMapItemIsSecret(const NPmapItem* item);
// True for the database host items (address, user, password, type): an empty value read from a
// file keeps the value in use, since files written before the defaults existed hold them empty.
bool npMapItemKeepsWhenEmpty(const NPmapItem* item);

// Writes through an item within its capacity. SetText copies at most mapRefSize - 1 characters
// and terminates them; the characters stored (-1 when the item holds no text). SetWord copies
// four bytes into component index; false when that component lies past the value.
int npMapItemSetText(NPmapItem* item, const char* text, int length);
bool npMapItemSetWord(NPmapItem* item, int index, const void* word);

// Whether an integer is a value the item's setting can take (tool, modes, levels, sizes, ports).
// component is 0 for x or the first value, 1 for y.
bool npMapItemIntInRange(const NPmapItem* item, int component, long long value);
