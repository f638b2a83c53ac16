// The globals and OSC maps and their lookups.
#include "files/map_item.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fields.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "core/parse.h"

// ---- Map types ----

namespace {

// Indexed by map type; the types without a name stay NULL. The "count" row only ends the table.
const char* gMapTypeNames[kNPmapCount + 1];
// Names are stored by id, so the order of the rows is free, except that the kNPmapCount row must
// stay last: npInitMapItems stops copying there.
const NPmapType kMapTypes[] = {
    {kNPmapNull, "null"},   {kNPmapGlobals, "globals"}, {kNPmapNode, "node"},
    {kNPmapTag, "tag"},     {kNPmapChannel, "channel"}, {kNPmapTrack, "track"},
    {kNPmapGL, "gl"},       {kNPmapCSV, "csv"},         {kNPmapJSON, "json"},
    {kNPmapCount, "count"},
};

}  // namespace

// ---- Built-in rows ----

namespace {

// What a row's mapRef points at, resolved against the record when the maps are built.
enum MapBind {
  // Each value after this one needs a case in bindRef; without it the row's item gets no live
  // value and cannot be read or set.
  kBindNone,
  kBindAlphaMode,
  kBindBackground,
  kBindBackR,
  kBindBackG,
  kBindBackB,
  kBindBackA,
  kBindFullscreen,
  kBindWindowSize,
  kBindPosition,
  kBindHudLevel,
  kBindSubsample,
  kBindTool,
  kBindCamMode,
  kBindPickMode,
  kBindHostIP,
  kBindUser,
  kBindPassword,
  kBindDbType,
  kBindTxIP,
  kBindRxIP,
  kBindTxPort,
  kBindRxPort,
  kBindUrl,
  kBindRepo,
  kBindItemCount,
  kBindCmdValue
};

// The tables below fill this by position, so a field added in the middle shifts the values of
// every row.
struct MapRow {
  MapBind bind;
  int valueType;
  // Rows that reach the same setting share this id, as the url rows of both maps do with 165.
  // Range checks, secrecy and the rule for empty values go by it, not by the element's name.
  int elementID;
  int permissions;
  const char* mapPathA;
  int itemA;
  const char* elementA;
  // One letter for each component: "ii" is two ints, "ffff" four floats. Files are read by this
  // tag but written by valueType, so the two have to describe the same layout.
  const char* typeTagA;
  const char* mapPathB;
  int itemB;
  // In the OSC map this is the address an incoming message is matched against; an empty one is
  // never matched.
  const char* elementB;
  const char* typeTagB;
};

// Side B of every globals item is empty.
const MapRow kGlobalsRows[] = {
    {kBindNone, kNPtypeInt, 139, 0, "np", 0, "null", "i", "", 0, "", ""},
    {kBindAlphaMode, kNPtypeInt, 140, 0, "np_gl", 1, "alpha_mode", "i", "", 0, "", ""},
    {kBindBackground, kNPtypeFloatRGBA, 143, 0, "np_gl", 1, "background_rgba", "ffff", "", 0, "",
     ""},
    {kBindFullscreen, kNPtypeInt, 142, 0, "np_gl", 1, "fullscreen", "i", "", 0, "", ""},
    {kBindWindowSize, kNPtypeIntXY, 152, 0, "np_gl", 1, "window_size_xy", "ii", "", 0, "", ""},
    {kBindPosition, kNPtypeIntXY, 111, 0, "np_gl", 1, "position_xy", "ii", "", 0, "", ""},
    {kBindHudLevel, kNPtypeInt, 155, 0, "np_gl", 1, "hud_level", "i", "", 0, "", ""},
    {kBindSubsample, kNPtypeInt, 148, 0, "np_gl", 1, "subsample", "i", "", 0, "", ""},
    {kBindTool, kNPtypeInt, 169, 0, "np_mouse", 1, "tool", "i", "", 0, "", ""},
    {kBindCamMode, kNPtypeInt, 168, 0, "np_mouse", 1, "cam_mode", "i", "", 0, "", ""},
    {kBindPickMode, kNPtypeInt, 167, 0, "np_mouse", 1, "pick_mode", "i", "", 0, "", ""},
    {kBindHostIP, kNPtypeString, 157, 0, "np_db", 1, "host_ip", "s", "", 0, "", ""},
    {kBindUser, kNPtypeString, 158, 0, "np_db", 1, "user", "s", "", 0, "", ""},
    {kBindPassword, kNPtypeString, kNPelementPassword, 0, "np_db", 1, "password", "s", "", 0, "",
     ""},
    {kBindDbType, kNPtypeString, 160, 0, "np_db", 1, "db_type", "s", "", 0, "", ""},
    {kBindTxIP, kNPtypeString, 161, 0, "np_osc", 1, "tx_ip", "s", "", 0, "", ""},
    {kBindRxIP, kNPtypeString, 162, 0, "np_osc", 1, "rx_ip", "s", "", 0, "", ""},
    {kBindTxPort, kNPtypeInt, 163, 0, "np_osc", 1, "tx_port", "i", "", 0, "", ""},
    {kBindRxPort, kNPtypeInt, 164, 0, "np_osc", 1, "rx_port", "i", "", 0, "", ""},
    {kBindUrl, kNPtypeString, 165, 0, "np_browser", 1, "url", "s", "", 0, "", ""},
    {kBindRepo, kNPtypeString, 166, 0, "np_git", 1, "repo", "s", "", 0, "", ""},
    {kBindItemCount, kNPtypeInt, kNPelementItemCount, 1, "np_globals", 1, "item_count", "i", "", 0,
     "", ""},
};

// Every command row binds to the same cmdValue, so mapRef cannot tell commands apart; the code in
// itemA does. "/2/push1", for example, leads to increase_x with 4254. The command named fullscreen
// shares its name with a globals setting, which a lookup by element finds first.
#define NP_CMD_ROW(address, element, code)                                                   \
  {kBindCmdValue, kNPtypeCommand, kNPelementCommand, 0, "np_cmd", code, element, "i", "osc", 0, \
   address, "f"}

// The OSC map, ended by an item_count row that is not copied.
const MapRow kOscRows[] = {
    {kBindNone, kNPtypeInt, 139, 0, "osc", 0, "null", "", "osc", 0, "/np/null", "i"},
    NP_CMD_ROW("/2/push1", "increase_x", 4254),
    NP_CMD_ROW("/2/push2", "decrease_x", 4261),
    NP_CMD_ROW("/2/push3", "increase_y", 4255),
    NP_CMD_ROW("/2/push4", "decrease_y", 4257),
    NP_CMD_ROW("/2/push5", "increase_z", 4314),
    NP_CMD_ROW("/2/push6", "decrease_z", 4313),
    NP_CMD_ROW("/2/push7", "fullscreen", 4344),
    NP_CMD_ROW("/2/push8", "rotate_y_right", 4324),
    NP_CMD_ROW("/2/push9", "rotate_x_up", 4319),
    NP_CMD_ROW("/2/push10", "rotate_x_down", 4312),
    NP_CMD_ROW("/2/push11", "rotate_z_ccw", 4327),
    NP_CMD_ROW("/2/push12", "rotate_z_cw", 4318),
    NP_CMD_ROW("/2/push13", "new", 4244),
    NP_CMD_ROW("/2/push14", "topo", 4337),
    NP_CMD_ROW("/2/push15", "geometry", 4335),
    NP_CMD_ROW("/2/push16", "delete", 4245),
    {kBindUrl, kNPtypeString, 165, 0, "np_browser", 1, "/np/browser/1/url", "s", "osc", 0,
     "/mrmr/textinput/7/k-km-iPhone", "s"},
    {kBindUrl, kNPtypeString, 165, 0, "osc_np", 1, "/np/browser/1/url", "s", "osc", 0,
     "/mrmr/textinput/7", "s"},
    {kBindUrl, kNPtypeString, 165, 0, "np_globals", 1, "browser_url", "s", "osc", 1,
     "/np/io/browser_url", "s"},
    {kBindBackground, kNPtypeFloatRGBA, 143, 0, "np_gl", 1, "back_color_rgba", "ffff", "osc", 0,
     "/3/xy", "ff"},
    {kBindBackR, kNPtypeFloat, 144, 0, "np_gl", 1, "back_color_r", "f", "osc", 0, "/1/fader1",
     "f"},
    {kBindBackG, kNPtypeFloat, 145, 0, "np_gl", 1, "back_color_g", "f", "osc", 0, "/1/fader2",
     "f"},
    {kBindBackB, kNPtypeFloat, 146, 0, "np_gl", 1, "back_color_b", "f", "osc", 0, "/1/fader3",
     "f"},
    {kBindBackA, kNPtypeFloat, 147, 0, "np_gl", 1, "back_color_a", "f", "osc", 0, "/1/fader4",
     "f"},
    {kBindItemCount, kNPtypeInt, kNPelementItemCount, 1, "np_globals", 1, "item_count", "i", "osc",
     0, "/np/map/osc/item_count", "i"},
};

#undef NP_CMD_ROW

// The live value of a binding and its size in bytes; NULL (size 0) when it has none, as the
// database items before the database layer has made host 1.
void* bindRef(MapBind bind, NPdata* data, int* size) {
  NPio* io = &data->io;
  // The host may not exist yet, so the four database cases test it before taking an address inside
  // it.
  NPdbHost* host = io->dbs.hosts[1];
  NPoscItem* osc = &io->osc.items[0];
  void* ref = nullptr;
  int bytes = 0;
// Address and size come from the same expression, so they cannot disagree. For a char array sizeof
// gives the whole capacity, which later limits the text stored; a pointer member would give only
// the size of the pointer. Being one expression, the macro is wholly covered by an if in front of
// it.
#define NP_BIND(value) (ref = (void*)&(value), bytes = (int)sizeof(value))
  switch (bind) {
    case kBindNone: break;
    case kBindAlphaMode: NP_BIND(io->gl.alpha_mode); break;
    // The whole colour is bound here and its single components in the next four cases. They share
    // storage, so setting back_color_r also changes the first part of background_rgba.
    case kBindBackground: NP_BIND(io->background_rgba); break;
    case kBindBackR: NP_BIND(io->background_rgba[0]); break;
    case kBindBackG: NP_BIND(io->background_rgba[1]); break;
    case kBindBackB: NP_BIND(io->background_rgba[2]); break;
    case kBindBackA: NP_BIND(io->background_rgba[3]); break;
    case kBindFullscreen: NP_BIND(io->gl.fullscreen); break;
    case kBindWindowSize: NP_BIND(io->gl.window_size_xy); break;
    case kBindPosition: NP_BIND(io->gl.position_xy); break;
    case kBindHudLevel: NP_BIND(io->gl.overlay.console.level); break;
    case kBindSubsample: NP_BIND(io->gl.subsample); break;
    case kBindTool: NP_BIND(io->mouse.tool); break;
    case kBindCamMode: NP_BIND(io->mouse.cam_mode); break;
    case kBindPickMode: NP_BIND(io->mouse.pick_mode); break;
    case kBindHostIP: if (host) NP_BIND(host->hostIP); break;
    case kBindUser: if (host) NP_BIND(host->user); break;
    case kBindPassword: if (host) NP_BIND(host->password); break;
    case kBindDbType: if (host) NP_BIND(host->dbType); break;
    case kBindTxIP: NP_BIND(osc->tx_ip); break;
    case kBindRxIP: NP_BIND(osc->rx_ip); break;
    case kBindTxPort: NP_BIND(osc->tx_port); break;
    case kBindRxPort: NP_BIND(osc->rx_port); break;
    case kBindUrl: NP_BIND(io->browserUrl); break;
    case kBindRepo: NP_BIND(io->githubRepo); break;
    // This points at the count itself, not at a copy, so the item shows the current number.
    // Writing through it would change the bound of the loops over the map.
    case kBindItemCount: NP_BIND(data->map.globalsMapCount); break;
    case kBindCmdValue: NP_BIND(data->ctrl.cmdValue); break;
  }
#undef NP_BIND
  *size = bytes;
  return ref;
}

// The item must not own texts yet, because its pointers are overwritten. Each text is copied, the
// empty ones too, so that freeItemTexts can free them all alike and the tables' literals are never
// passed to free.
void copyRow(NPmapItem* item, const MapRow* row, NPdata* data) {
  // The binding is resolved once and not kept in the item, so this address stays until something
  // else sets mapRef.
  item->mapRef = bindRef(row->bind, data, &item->mapRefSize);
  item->valueType = row->valueType;
  item->elementID = row->elementID;
  item->permissions = row->permissions;
  item->mapPathA = npNewStrcpy(row->mapPathA, data);
  item->itemA = row->itemA;
  item->elementA = npNewStrcpy(row->elementA, data);
  item->typeTagA = npNewStrcpy(row->typeTagA, data);
  item->mapPathB = npNewStrcpy(row->mapPathB, data);
  item->itemB = row->itemB;
  item->elementB = npNewStrcpy(row->elementB, data);
  item->typeTagB = npNewStrcpy(row->typeTagB, data);
  item->name = npNewStrcpy("", data);
  item->desc = npNewStrcpy("", data);
  item->value = npNewStrcpy("", data);
}

// A text field added to the item has to be added here and in copyRow. The pointers are not
// cleared, so the item must not be used afterwards.
void freeItemTexts(NPmapItem* item) {
  char* texts[] = {item->mapPathA, item->elementA, item->typeTagA, item->mapPathB, item->elementB,
                   item->typeTagB, item->name, item->desc, item->value};
  for (char* t : texts) free(t);
}

bool nameEqual(const char* a, const char* b) {
  // Only the first kNPmapNameCompare characters count, so longer names that differ after that are
  // equal. Within the limit the terminator is compared too, which keeps "/2/push1" from matching
  // "/2/push10". A null name equals nothing.
  return a && b && strncmp(a, b, kNPmapNameCompare) == 0;
}

// The i-th int or float of a value, or NULL when it lies past the value.
const void* componentAt(const NPmapItem* item, int index, int width) {
  if (!item || !item->mapRef || index < 0) return nullptr;
  // The end of the component has to lie within the value: with two 4-byte ints, index 1 ends at
  // byte 8 and passes, while index 2 would end at 12 and is refused.
  if ((index + 1) * width > item->mapRefSize) return nullptr;
  return (const char*)item->mapRef + index * width;
}

// A component that does not exist reads as 0, so a caller cannot tell it from a stored 0.
int intAt(const NPmapItem* item, int index) {
  const void* p = componentAt(item, index, (int)sizeof(int));
  int v = 0;
  if (p) memcpy(&v, p, sizeof v);
  return v;
}

double floatAt(const NPmapItem* item, int index) {
  const void* p = componentAt(item, index, (int)sizeof(float));
  float v = 0;
  if (p) memcpy(&v, p, sizeof v);
  return std::isfinite(v) ? v : 0.0;  // a file written from it must read back
}

}  // namespace

// Builds the name table and both maps from the static rows, and ends the program when memory runs
// out. It does not free maps built before, so npFreeMapItems has to run first when there are some.
void npInitMapItems(NPdata* data) {
  NPmap* map = &data->map;

  int types = 0;
  for (int i = 0; i <= kNPmapCount; i++) gMapTypeNames[i] = nullptr;
  for (const NPmapType& t : kMapTypes) {
    // The closing row is neither stored nor counted, so the count type keeps its null name.
    if (t.id == kNPmapCount) break;
    gMapTypeNames[t.id] = t.name;
    types++;
  }
  // The record only borrows this static array, which is why npFreeMapItems leaves it alone.
  map->typeMapName = gMapTypeNames;
  // This is the number of named types, not the highest id, so it is no bound for indexing the
  // names.
  map->typeMapCount = types;
  npPrintf("table map count: %d\n", types);

  // The null row counts but item_count does not. With 21 rows before it the count is 21, which is
  // also the index of the item_count item, so the array needs 22 places.
  int count = 0;
  while (kGlobalsRows[count].elementID != kNPelementItemCount) count++;
  npPrintf("globals map rows: %d\n", count);
  NPmapItem* globals = (NPmapItem*)calloc((size_t)count + 1, sizeof(NPmapItem));
  if (!globals) exit(8787);
  // the count first: the item_count item points at it
  map->globalsMapCount = count;
  // The bound is inclusive so that the item_count item is built as well; npMapGlobalsToText writes
  // items 1 to the count and relies on it.
  for (int i = 0; i <= count; i++) copyRow(&globals[i], &kGlobalsRows[i], data);
  map->globalsMap = globals;

  int oscCount = 0;
  while (kOscRows[oscCount].elementID != kNPelementItemCount) oscCount++;
  npPrintf("osc map rows: %d\n", oscCount);
  // Unlike the globals map, this one gets no extra place: its item_count row only ends the table,
  // so valid indexes stop one below the count.
  NPmapItem* osc = (NPmapItem*)calloc((size_t)oscCount, sizeof(NPmapItem));
  if (!osc) exit(8788);
  for (int i = 0; i < oscCount; i++) copyRow(&osc[i], &kOscRows[i], data);
  map->oscMap = osc;
  map->oscMapCount = oscCount;
}

// Both loops take their bounds from the counts, so the counts are reset only after the items are
// freed. The globals loop starts at the count itself, because item_count sits there, and the OSC
// loop one below. With pointers and counts cleared, a second call does nothing.
void npFreeMapItems(NPdata* data) {
  NPmap* map = &data->map;
  if (map->globalsMap)
    for (int i = map->globalsMapCount; i >= 0; i--) freeItemTexts(&map->globalsMap[i]);
  free(map->globalsMap);
  if (map->oscMap)
    for (int i = map->oscMapCount - 1; i >= 0; i--) freeItemTexts(&map->oscMap[i]);
  free(map->oscMap);
  map->oscMap = nullptr;
  map->oscMapCount = 0;
  map->globalsMap = nullptr;
  map->globalsMapCount = 0;
}

// The item returned belongs to its map and is valid until npFreeMapItems. The globals are searched
// first, so a name found in both maps means the globals item.
NPmapItem* npMapElementToItem(const char* element, NPdata* data) {
  if (!element || !data) return nullptr;
  NPmap* map = &data->map;
  // neither the null item nor item_count can be found
  for (int i = 1; map->globalsMap && i < map->globalsMapCount; i++)
    if (nameEqual(element, map->globalsMap[i].elementA)) return &map->globalsMap[i];
  // Names that only the OSC map has, such as back_color_r, are found here. When two rows carry the
  // same name, as with "/np/browser/1/url", the first one wins.
  for (int i = 0; map->oscMap && i < map->oscMapCount; i++)
    if (nameEqual(element, map->oscMap[i].elementA)) return &map->oscMap[i];
  return nullptr;
}

void* npMapElementToPtr(const char* element, NPdata* data) {
  if (!element) {
    npPrintf(" err 4426 - npMapElementToPtr str is NULL\n");
    return nullptr;
  }
  NPmapItem* item = npMapElementToItem(element, data);
  // NULL has two meanings here: no item has that name, or the item exists but has no live value,
  // as with a database setting before its host is made.
  return item ? item->mapRef : nullptr;
}

NPmapItem* npMapOscAddressToItem(const char* address, NPdata* data) {
  if (!address) {
    npPrintf("err 4430 - npMapElementToPtr str is NULL\n");
    return nullptr;
  }
  // A missing record falls back to the global one here; npMapElementToItem has no such fallback
  // and finds nothing.
  if (!data) data = gData;
  if (!data) return nullptr;
  NPmap* map = &data->map;
  // the globals items carry no address; an empty one matches nothing
  if (address[0]) {
    for (int i = 0; map->globalsMap && i < map->globalsMapCount; i++)
      if (map->globalsMap[i].elementB[0] && nameEqual(address, map->globalsMap[i].elementB))
        return &map->globalsMap[i];
    for (int i = 0; map->oscMap && i < map->oscMapCount; i++) {
      // Each row tried is printed, up to and including the match, so an address that matches late
      // or not at all prints many lines.
      npPrintf("OSC elementB: %s\n", map->oscMap[i].elementB);
      if (nameEqual(address, map->oscMap[i].elementB)) return &map->oscMap[i];
    }
  }
  npPrintf("OSC Address: %s\n", address);
  return nullptr;
}

// The names are filled in by npInitMapItems, so before it has run every type is reported as
// unknown. The text returned is a literal and must not be freed.
const char* npMapTypeName(int mapType, NPdata* data) {
  if (mapType >= 0 && mapType < kNPmapCount && gMapTypeNames[mapType])
    return gMapTypeNames[mapType];
  npPostMsg(" err 4427 - unknown mapType", kNPmsgErr, data);
  return nullptr;
}

int npMapTypeFromHeader(const char* text, NPdata* data) {
  (void)data;
  // The comparison starts at the very first character, so the caller has to skip a byte-order mark
  // and leading blanks, as npLoadMapCSV does.
  if (!text || strncmp(text, "np_", 3) != 0) return 0;
  static const struct {
    const char* prefix;
    int mapType;
  } kHeaders[] = {
      {"_id", kNPmapGeneric},      {"globals_id", kNPmapGlobals}, {"node_id", kNPmapNode},
      {"tag_id", kNPmapTag},       {"map_id", kNPmapCSV},         {"osc_id", kNPmapOSC},
      {"json_id", kNPmapJSON},     {"snmp_id", kNPmapSNMP},       {"kml_id", kNPmapKML},
      {"xml_id", kNPmapXML},
  };
  // For a header starting "np_globals_id,map_path" this leaves "globals_id,map_path", which
  // matches the globals entry. No entry is the beginning of another, so their order does not
  // matter.
  const char* rest = text + 3;
  for (const auto& h : kHeaders)
    if (strncmp(rest, h.prefix, strlen(h.prefix)) == 0) return h.mapType;
  return 0;
}

// A secret is written as an empty value and its text is not printed when it is read.
// npMapItemKeepsWhenEmpty completes this: reading such a file back does not erase the password in
// use.
bool npMapItemIsSecret(const NPmapItem* item) {
  return item && item->elementID == kNPelementPassword;
}

bool npMapItemKeepsWhenEmpty(const NPmapItem* item) {
  // This tests a range of ids, so no unrelated setting may get an id between these two, or an
  // empty value for it would be ignored.
  return item && item->elementID >= kNPelementHostIP && item->elementID <= kNPelementDbType;
}

// Chooses the format by valueType, not by the type tag. The text is emptied first, so a secret or
// an item without a live value gives an empty string.
char* npMapValueToStr(char* text, int size, const NPmapItem* item) {
  if (!text || size <= 0) return text;
  text[0] = '\0';
  if (!item) return text;
  if (npMapItemIsSecret(item)) return text;
  // A command is written as a fixed 1, so it needs no live value; other types do.
  if (!item->mapRef && item->valueType != kNPtypeCommand) return text;
  switch (item->valueType) {
    case kNPtypeCommand:
      snprintf(text, (size_t)size, "1");
      break;
    case kNPtypeFloat:
      // Six decimals are written, so 0.1 becomes 0.100000 and a value as small as 0.0000001
      // becomes 0.000000.
      snprintf(text, (size_t)size, "%f", floatAt(item, 0));
      break;
    case kNPtypeInt:
      snprintf(text, (size_t)size, "%d", intAt(item, 0));
      break;
    case kNPtypeIntXY:
      snprintf(text, (size_t)size, "%d,%d", intAt(item, 0), intAt(item, 1));
      break;
    case kNPtypeIntXYZ:
      snprintf(text, (size_t)size, "%d,%d,%d", intAt(item, 0), intAt(item, 1), intAt(item, 2));
      break;
    case kNPtypeFloatXY:
      snprintf(text, (size_t)size, "%f,%f", floatAt(item, 0), floatAt(item, 1));
      break;
    case kNPtypeFloatXYZ:
      snprintf(text, (size_t)size, "%f,%f,%f", floatAt(item, 0), floatAt(item, 1),
               floatAt(item, 2));
      break;
    case kNPtypeUbyteRGBA: {
      unsigned char c[4] = {0, 0, 0, 0};
      // A value shorter than four bytes is not read at all and prints as four zeros.
      if (item->mapRefSize >= 4) memcpy(c, item->mapRef, 4);
      snprintf(text, (size_t)size, "%d,%d,%d,%d", c[0], c[1], c[2], c[3]);
      break;
    }
    case kNPtypeFloatRGBA:
      snprintf(text, (size_t)size, "%f,%f,%f,%f", floatAt(item, 0), floatAt(item, 1),
               floatAt(item, 2), floatAt(item, 3));
      break;
    case kNPtypeString: {
      // a setting that was filled to the brim may lack its terminator: stop at its capacity
      size_t n = strnlen((const char*)item->mapRef, (size_t)item->mapRefSize);
      // One byte of text is kept for the terminator, so a longer setting is cut to size - 1
      // characters.
      if (n >= (size_t)size) n = (size_t)size - 1;
      memcpy(text, item->mapRef, n);
      text[n] = '\0';
      break;
    }
    default:
      snprintf(text, (size_t)size, "22");
      break;
  }
  return text;
}

// Returns the number of characters stored, or -1 when the item cannot take text. With a capacity
// of 64, a text of 100 is cut to 63, and the caller sees the cut because 63 is less than the
// length it passed. A length of 0 or more is trusted, so text must hold that many characters.
int npMapItemSetText(NPmapItem* item, const char* text, int length) {
  if (!item || !item->mapRef || item->valueType != kNPtypeString || item->mapRefSize <= 0)
    return -1;
  if (!text) text = "";
  // A negative length means the text is terminated. Measuring stops at the capacity, since
  // anything beyond it would be cut anyway.
  if (length < 0) length = (int)strnlen(text, (size_t)item->mapRefSize);
  int n = length < item->mapRefSize - 1 ? length : item->mapRefSize - 1;
  char* dest = (char*)item->mapRef;
  memcpy(dest, text, (size_t)n);
  dest[n] = '\0';
  return n;
}

// Ranges are not checked here. applyMapValue first tests every component and only then stores
// them, so a bad one leaves the whole setting unchanged.
bool npMapItemSetWord(NPmapItem* item, int index, const void* word) {
  if (!item || !word || item->valueType == kNPtypeString) return false;
  // Ints and floats are both taken as 4-byte words, so one copy serves either; a component past
  // the end of the setting is refused.
  void* p = (void*)componentAt(item, index, 4);
  if (!p) return false;
  memcpy(p, word, 4);
  return true;
}

// The value arrives as a long long so that a number too large for an int is refused before it is
// narrowed. The limits go by elementID, so the staged copy of a window setting is checked like the
// item itself.
bool npMapItemIntInRange(const NPmapItem* item, int component, long long value) {
  if (!item) return false;
  if (value < -2147483647LL - 1 || value > 2147483647LL) return false;
  switch (item->elementID) {
    case 140: return value >= 0 && value <= 3;                   // alpha_mode
    case 142: return value == 0 || value == 1;                   // fullscreen
    case 152: return value >= 1 && value <= 32767;               // window_size_xy
    case 155: return value >= 0 && value <= kNPconsoleLevelMax;  // hud_level
    case 148: return value >= 1;                                 // subsample
    case 169: return value >= 0 && value < kNPtoolCount;         // tool
    case 168:                                                    // cam_mode: the drag modes
      // The modes are listed one by one, so a new camera mode is refused until it is added here.
      return value == kNPmouseModeNull || value == kNPmouseModeCamLook ||
             value == kNPmouseModeCamFly || value == kNPmouseModeCamExamXZ ||
             value == kNPmouseModeCamExamXY || value == kNPmouseModeDragXZ ||
             value == kNPmouseModeDragXY;
    case 167: return value >= kNPmodeCamera && value <= kNPmodePin;  // pick_mode
    case 163:
    case 164: return value >= 0 && value <= 65535;  // ports
    // This item points at the globals count itself, and a changed count would mislead the lookups
    // and npFreeMapItems.
    case kNPelementItemCount: return false;         // never applied
    // Settings without a case, such as position_xy, take any int, negative ones included. No case
    // looks at component, so both parts of window_size_xy have the same limits.
    default: (void)component; return true;
  }
}
