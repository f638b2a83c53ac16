// The globals map's CSV rows belong to the map items work; until it lands a globals map has no
// rows to write.
#include "files/tag_csv.h"

long long npMapGlobalsToCSV(NPcsvWriter* out, NPdata* data) {
  (void)out;
  (void)data;
  return 0;
}
