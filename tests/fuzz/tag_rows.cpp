// Tag table rows: the readers keep every title within its 333 characters; the text cut where the
// row scan says rows end, fed to it in pieces of any size and the pieces read as the file loader
// reads them, gives the rows the reader gives for the whole text; and a title written as this
// program writes it comes back whole by both readers, adding no row.
#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/npdata.h"
#include "core/tag.h"
#include "files/tag_csv.h"
#include "fuzz/fuzz_common.h"

namespace {

using Tag = std::tuple<int, int, int, int, std::string>;

// Reads text[0, length) (text[length] a line end or the terminator); the tags it made.
std::vector<Tag> readRows(const char* text, int length, bool doubledOnly, NPdata* data) {
  NPtags* tags = &data->io.gl.overlay.tags;
  int before = tags->recordCount;
  int rows = doubledOnly ? npLoadDoubledTagRows(text, length, data)
                         : npLoadTagRows(text, length, data);
  npFuzzCheck(tags->recordCount - before == rows, "%d rows read, %d stored", rows,
              tags->recordCount - before);
  std::vector<Tag> got;
  for (int i = before; i < tags->recordCount; i++) {
    NPrecordTag* tag = tags->recordList[i];
    npFuzzCheck(tag->titleSize >= 0 && tag->titleSize <= kNPtagTitleMax &&
                    (int)strnlen(tag->title, sizeof tag->title) <= tag->titleSize,
                "tag %d title size %d", i, tag->titleSize);
    got.emplace_back(tag->id, tag->record_id, tag->table_id, tag->titleSize,
                     std::string(tag->title, (size_t)tag->titleSize));
  }
  return got;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The rows as the file loader reads them with the scan fed piece by piece: the carried rows up
// to and with the first row end given, then the rows up to the last one given, the rest carried.
std::vector<Tag> readInPieces(const std::string& text, size_t piece, NPdata* data) {
  NPtagRowScan scan{};
  std::vector<Tag> got;
  std::string carry;
  auto take = [&](const std::vector<Tag>& rows) { got.insert(got.end(), rows.begin(), rows.end()); };
  for (size_t from = 0; from < text.size(); from += piece) {
    int to = (int)std::min(text.size(), from + piece);
    int first = -1;
    int last = npTagRowScanFeed(&scan, text.c_str(), (int)from, to, &first);
    npFuzzCheck((first < 0) == (last < 0) && first <= last, "row ends %d..%d", first, last);
    if (first < 0) {
      carry.append(text, from, (size_t)to - from);
      continue;
    }
    npFuzzCheck(first >= (int)from && last < to && isLineEnd(text[(size_t)first]) &&
                    isLineEnd(text[(size_t)last]),
                "row ends %d..%d given for %zu..%d", first, last, from, to);
    carry.append(text, from, (size_t)first + 1 - from);
    take(readRows(carry.c_str(), (int)carry.size(), false, data));
    take(readRows(text.c_str() + first, last - first, false, data));
    carry.assign(text, (size_t)last + 1, (size_t)to - (size_t)last - 1);
  }
  take(readRows(carry.c_str(), (int)carry.size(), false, data));
  return got;
}

std::string shown(const std::vector<Tag>& tags) {
  std::string out;
  for (const Tag& t : tags)
    out += std::to_string(std::get<1>(t)) + " [" + std::get<4>(t).substr(0, 40) + "]\n";
  return out.substr(0, 2000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NPdata* data = npFuzzData();
  std::string text((const char*)bytes, size);
  std::vector<Tag> whole = readRows(text.c_str(), (int)text.size(), false, data);
  readRows(text.c_str(), (int)text.size(), true, data);
  for (size_t piece : {(size_t)1, (size_t)7, (size_t)64, text.size() + 1}) {
    std::vector<Tag> pieces = readInPieces(text, piece, data);
    npFuzzCheck(pieces == whole, "in pieces of %zu:\n%s---\nwhole:\n%s", piece,
                shown(pieces).c_str(), shown(whole).c_str());
  }

  // the input as a title (up to its first zero byte and 333 characters) written with its quotes
  // doubled, between two rows: three rows, the title whole, by both readers
  std::string title(text.c_str(), strnlen(text.c_str(), std::min(text.size(), (size_t)kNPtagTitleMax)));
  std::string quoted(2 * title.size(), '\0');
  quoted.resize((size_t)npQuoteText(&quoted[0], title.data(), title.size()));
  std::string rows = "1,1,0,\"a\",\"\"\n2,2,0,\"" + quoted + "\",\"\"\r\n3,3,0,\"\"\"\",\"\"\n";
  std::string readAs = title;
  std::replace(readAs.begin(), readAs.end(), '\n', '\r');
  for (bool doubledOnly : {false, true}) {
    std::vector<Tag> got = readRows(rows.c_str(), (int)rows.size(), doubledOnly, data);
    npFuzzCheck(got.size() == 3 && std::get<4>(got[1]) == readAs && std::get<4>(got[2]) == "\"",
                "a written title read back as %zu rows:\n%s", got.size(), shown(got).c_str());
  }
  npFuzzRestore(data);
  return 0;
}
