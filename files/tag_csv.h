// The tag table CSV: the titles of the nodes' text tags keyed by record id and table id.
#pragma once

struct NPdata;
struct NPcsvWriter;

// Writes the text of a map into the writer: the tag table for kNPmapTag (a row for every node
// from id 4 on that has a text tag and a record id), the globals map for kNPmapGlobals. The
// bytes produced; 0 for other map types or when the writer failed.
long long npMapToCSV(NPcsvWriter* out, int mapType, NPdata* data);

// The globals map's rows (the map items work fills this in).
long long npMapGlobalsToCSV(NPcsvWriter* out, NPdata* data);

// Reads every row of a block of tag rows (the header already removed) into new record tags;
// text[length] must be a line end or the terminator. The rows read.
int npLoadTagRows(const char* text, int length, NPdata* data);

// Copies the text field at the cursor into dest: at most size characters and a terminator. A
// quoted field ends at a double quote followed by a comma, a line end or the end of the text (a
// line feed inside it is copied as a carriage return); a plain field ends at a comma or a line
// end. The cursor moves past the field and its comma; when the copy stopped at size it stays
// at the last character copied. The characters copied.
int npCSVtoStr(char* dest, const char** cursor, int size);
