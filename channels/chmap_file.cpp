// Channel map files and the channel file set: reading and writing through the file helpers.
#include <cstring>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/file.h"

static const char kNPchMapHeader[] =
    "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id";
enum { kNPchMapHeaderFields = 7 };

void npLoadChMap(const char* path, NPdata* data) {
  NPch* ch = &data->io.ch;
  npPrintf("npLoadChMap %s\n", path ? path : "");
  FILE* file = npFileOpen(path, "r", data);
  if (!file) return;  // npFileOpen has posted its warning
  ch->source.mapFile = file;

  int fields = npChReadRow(ch, true, data);
  if (fields != kNPchMapHeaderFields) {
    npPostMsg("err 4588 - Invalid QaroChMap file", kNPmsgErr, data);
  } else {
    while (npChReadRow(ch, true, data) > 0) npChMapAddRow(ch->mapFields, data);
  }

  ch->source.mapFile = nullptr;
  npFileClose(file);  // reports a failed close itself
}

void npSaveChMap(const char* path, NPdata* data) {
  NPch* ch = &data->io.ch;
  FILE* file = npFileOpen(path, "w", data);
  if (!file) return;

  bool written = true;
  char line[kNPchLineMax + 128];
  snprintf(line, sizeof line, "%s\n", kNPchMapHeader);
  if (npFileWriteStr(line, file) != (int)strlen(line)) written = false;
  for (int i = 0; written && i < ch->chMapCount; i++) {
    const NPchMapRow& row = ch->chMap[i];
    int n = snprintf(line, sizeof line, "%d,%d,%d,%s,%d,%d,%d\n", i + 1, row.channel_id,
                     row.track_id, row.attribute ? row.attribute : "", 0, 0, i + 1);
    if (n < 0 || n >= (int)sizeof line || npFileWriteStr(line, file) != n) written = false;
  }
  if (npFileClose(file) != 0) written = false;
  if (!written) npPostMsg("err 4590 - channel map not saved whole", kNPmsgErr, data);
}

void npLoadChSet(NPdata* data) {
  NPch* ch = &data->io.ch;
  char number[16];
  snprintf(number, sizeof number, "%04d", ch->fileNumber);
  npPrintf("%s\n", number);

  char path[kNPpathMax];
  if (npChFilePath(path, sizeof path, data->io.file.csvPath, "qaroch", number))
    npLoadChTracks(path, data);
  else
    npPostMsg("warn 7249 - invalid fileName", kNPmsgFile, data);

  if (npChFilePath(path, sizeof path, data->io.file.csvPath, "qarochmap", number))
    npLoadChMap(path, data);
  else
    npPostMsg("warn 7249 - invalid fileName", kNPmsgFile, data);

  npChSubscribeAll(data);
}
