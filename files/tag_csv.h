// The tag table CSV: the titles of the nodes' text tags keyed by record id and table id.
#pragma once
#include <cstddef>

#include "core/tag.h"

struct NPdata;
struct NPcsvWriter;

// Writes the text of a map into the writer: the tag table for kNPmapTag (a row for every node
// from id 4 on that has a text tag and a record id, a quote inside a text written doubled), the
// globals map for kNPmapGlobals. The bytes produced; 0 for other map types or when the writer
// failed.
long long npMapToCSV(NPcsvWriter* out, int mapType, NPdata* data);

// The globals map's rows (the map items work fills this in).
long long npMapGlobalsToCSV(NPcsvWriter* out, NPdata* data);

// Reads every row of a block of tag rows (the header already removed) into new record tags;
// text[length] must be a line end or the terminator. The rows read. A quoted title that reads
// cleanly with doubled quotes (each "" one quote, closed by a quote before a comma, a line end or
// the end, within 333 characters and with no lone quote) is read so, its line ends kept; any
// other (a file written before quotes were doubled) is read as npCSVtoStr reads it.
int npLoadTagRows(const char* text, int length, NPdata* data);

// The same for text made by this program, every quote in a title doubled (a database load):
// quoted titles are read with doubled quotes only, so nothing inside a title can end its row.
int npLoadDoubledTagRows(const char* text, int length, NPdata* data);

// Copies the text field at the cursor into dest: at most size characters and a terminator. A
// quoted field ends at a double quote followed by a comma, a line end or the end of the text (a
// line feed inside it is copied as a carriage return); a plain field ends at a comma or a line
// end. The cursor moves past the field and its comma; when the copy stopped at size it stays
// at the last character copied. The characters copied.
int npCSVtoStr(char* dest, const char** cursor, int size);

// Copies length characters of text with each double quote doubled, as the tag table writes its
// texts; the characters written (at most twice length). No terminator.
int npQuoteText(char* out, const char* text, size_t length);

// Finds where tag rows end as npLoadTagRows reads them, across any number of texts fed one
// after another: a quoted title may hold line ends, so a row ends at the first line end after its
// title. Which way a quoted title reads may show only up to 333 characters on; until then the
// scan follows the rows after its older end as well, in a reading of their own, so a line end is
// known to end a row only then. Start with a zeroed scan at a row start (a line end there is a
// blank line).
struct NPtagRowRead {
  int state;         // 0 row start, 1 in the ids, 2 before the title, 3 quoted title, 4 plain
                     // title, 5 after the title
  int ids;           // id fields passed
  int count;         // title characters taken (by the older rule in a quoted title)
  int older;         // the older rule in a quoted title: 0 in the title, 1 after a quote, 2 the
                     // title ended, 3 its row ended and the rows after are read ahead
  int doubled;       // doubled quotes: 0 in the title, 1 after a quote, 2 closed, 3 not so
  int doubledCount;  // title characters taken with doubled quotes
  int first, last;   // row ends a reading read ahead found in the text being fed, or -1
};
// One reading ahead is enough: while a title's doubled reading is open, the run of quotes that
// opens a title in the rows read ahead ends either that reading or the later title's own doubled
// one, before any line end of the later title, so the later title is never open at its row end.
enum { kNPtagRowReads = 2 };
struct NPtagRowScan {
  int ahead;  // readings read ahead, reads[1] on
  NPtagRowRead reads[kNPtagRowReads];
};
// Feeds text[from, length); the index of the last line end in it known by its end to end a row,
// or -1, and in *first the first such index (or -1). A line end known to end a row only in a later
// text is not given: the caller's carried rows then run on to the next one given. At the end of
// the text the scan keeps its state.
int npTagRowScanFeed(NPtagRowScan* scan, const char* text, int from, int length, int* first);
