// Tag table rows: the reader keeps every title within its 333 characters, and the row scan that
// splits files at block seams ends rows exactly where the reader ends them, however the text is
// cut into pieces.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/npdata.h"
#include "core/tag.h"
#include "files/tag_csv.h"
#include "fuzz/fuzz_common.h"

namespace {

// The row ends the scan finds fed one byte at a time; *open when a row is open at the end.
std::vector<int> rowEnds(const std::string& text, bool* open) {
  NPtagRowScan scan{};
  std::vector<int> ends;
  for (int i = 0; i < (int)text.size(); i++)
    if (npTagRowScanFeed(&scan, text.c_str(), i, i + 1, nullptr) == i) ends.push_back(i);
  *open = scan.state != 0;
  return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::string text((const char*)bytes, size);
  NPtags* tags = &data->io.gl.overlay.tags;
  int before = tags->recordCount;
  int rows = npLoadTagRows(text.c_str(), (int)text.size(), data);
  for (int i = before; i < tags->recordCount; i++) {
    NPrecordTag* tag = tags->recordList[i];
    npFuzzCheck(tag->titleSize >= 0 && tag->titleSize <= kNPtagTitleMax &&
                    (int)strnlen(tag->title, sizeof tag->title) <= tag->titleSize,
                "tag %d title size %d", i, tag->titleSize);
  }
  bool open = false;
  std::vector<int> ends = rowEnds(text, &open);
  npFuzzCheck((int)ends.size() + (open ? 1 : 0) == rows, "the scan found %zu rows%s, the reader %d",
              ends.size(), open ? " and an open one" : "", rows);
  // fed in pieces, each piece's first and last row end are those of the whole
  for (size_t piece : {(size_t)7, (size_t)64, text.size() + 1}) {
    NPtagRowScan scan{};
    size_t k = 0;  // the next of ends
    for (size_t from = 0; from < text.size(); from += piece) {
      int to = (int)std::min(text.size(), from + piece);
      int first = -1;
      int last = npTagRowScanFeed(&scan, text.c_str(), (int)from, to, &first);
      int wantFirst = -1, wantLast = -1;
      while (k < ends.size() && ends[k] < to) {
        if (wantFirst < 0) wantFirst = ends[k];
        wantLast = ends[k++];
      }
      npFuzzCheck(first == wantFirst && last == wantLast,
                  "pieces of %zu at %zu: row ends %d..%d, one byte at a time %d..%d", piece, from,
                  first, last, wantFirst, wantLast);
    }
  }
  npFuzzRestore(data);
  return 0;
}
