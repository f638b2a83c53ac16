// Channel map files and the channel file set: reading and writing through the file helpers.
#include <cerrno>
#include <cstring>

#include "channels/channel.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "files/csv_writer.h"
#include "files/file.h"
#include "platform/save_file.h"

namespace {

const char kMapHeader[] =
    "id,channel_id,track_id,attribute,track_table_id,ch_map_table_id,record_id";
enum { kMapHeaderFields = 7 };

}  // namespace

void npLoadChMap(const char* path, NPdata* data) {
  NPch* ch = &data->io.ch;
  npPrintf("npLoadChMap %s\n", path ? path : "");
  FILE* file = npFileOpen(path, "r", data);
  if (!file) return;  // npFileOpen has posted its warning
  ch->source.mapFile = file;

  int fields = npChReadRow(ch, true, data);
  if (fields != kMapHeaderFields) {
    npPostMsg("err 4588 - Invalid QaroChMap file", kNPmsgErr, data);
  } else {
    while (npChReadRow(ch, true, data) > 0) npChMapAddRow(ch->mapFields, data);
  }

  ch->source.mapFile = nullptr;
  npFileClose(file);  // reports a failed close itself
}

void npSaveChMap(const char* path, NPdata* data) {
  NPch* ch = &data->io.ch;
  NPsaveFile save;
  if (!npSaveOpen(&save, path, data)) return;
  NPcsvWriter out;
  if (!npCsvWriterInit(&out, &save, kNPchLineMax + 128, data)) {
    npSaveDiscard(&save);
    npCsvWriterFree(&out);
    return;
  }
  bool written = true;
  char line[kNPchLineMax + 128];
  snprintf(line, sizeof line, "%s\n", kMapHeader);
  written = npCsvWriterPut(&out, line, strlen(line));
  for (int i = 0; written && i < ch->chMapCount; i++) {
    const NPchMapRow& row = ch->chMap[i];
    int n = snprintf(line, sizeof line, "%d,%d,%d,%s,%d,%d,%d\n", i + 1, row.channel_id,
                     row.track_id, row.attribute ? row.attribute : "", 0, 0, i + 1);
    if (n < 0 || n >= (int)sizeof line) {
      out.error = EOVERFLOW;  // a row that does not fit would be cut: the map is not saved
      written = false;
    } else {
      written = npCsvWriterPut(&out, line, (size_t)n);
    }
  }
  if (written) written = npCsvWriterFinish(&out);
  if (!written) npSaveFail(&save, out.error);
  // the earlier map stays in place unless every row reached the disk
  if (!npSaveCommit(&save, data))
    npPostMsg("err 4590 - channel map not saved whole", kNPmsgErr, data);
  npCsvWriterFree(&out);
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
