// The globals map's rows for npMapToCSV.
#include "files/csv_writer.h"
#include "files/globals.h"
#include "files/tag_csv.h"
#include "core/npdata.h"

// Writes the text straight into space reserved in the writer: one full row each for the header and
// every item, plus one spare.
long long npMapGlobalsToCSV(NPcsvWriter* out, NPdata* data) {
  if (!out || !data) return 0;
  int size = kNPmapRowTextMax * (data->map.globalsMapCount + 2);
  char* text = npCsvWriterReserve(out, (size_t)size);
  if (!text) return 0;
  int length = npMapGlobalsToText(text, size, data);
  npCsvWriterAdvance(out, (size_t)length);
  return length;
}
