// The node table CSV: the header generated from the node field table, one 94-column row per
// node, parents before children; and the row reader that turns a block of rows into nodes.
#pragma once
#include <cstddef>

struct NPdata;
struct NPnode;
struct NPcsvWriter;

enum {
  kNPnodeHeaderMax = 2048,  // buffer of npWriteNodeHeader (the header is about 1 KB)
  kNPnodeRowMax = 8192      // buffer of npWriteNodeRow: 94 columns of at most 48 characters
};

// The header line, line feed included, into buffer (kNPnodeHeaderMax bytes); its length.
// A NULL buffer writes nothing and gives 0.
int npWriteNodeHeader(char* buffer, NPdata* data);

// One row, line feed included, into buffer (kNPnodeRowMax bytes); its length. The size column
// is always 420 and a float that is not finite is written as 0.
int npWriteNodeRow(char* buffer, NPnode* node, NPdata* data);

// The rows of a node's subtree below it, pre-order (the node's own row only when it is not a
// root), each link once under its own parent, only selected nodes while saveSelect is set.
// The format is passed down and not used. The bytes produced, or -1 when the writer failed.
long long npWriteNodeSubtree(NPcsvWriter* out, NPnode* node, int format, NPdata* data);

// Whole root trees from *rootIndex on (the header first when it is 0), until the chunk passes
// one file block; *rootIndex moves past the last root visited. The bytes produced (0 when no
// root was left), or -1 when the writer failed. HUD roots are never written.
long long npWriteNodeChunk(NPcsvWriter* out, int* rootIndex, NPdata* data);

// Writes the scene's node table to path, only the selected trees while alt is held. 1 when
// every byte was written and the file closed, else 0 with the failure's message.
int npWriteNodeFile(const char* path, NPdata* data);

// Reads every row of a block of rows (the header already removed) into nodes; the format is
// the source format given to npMapNodeAdd (36 for a node table file). text[length] must be a
// line end or the terminator. The nodes made. A row that fails the size check is reported
// (err 4257) and the rows after it are still read; a row with fewer fields than the header's
// makes no node (err 4258 by its line in the block, the first three, then a count); blank lines
// are passed over.
int npLoadMapFile(const char* text, int length, int format, NPdata* data);

// The rows of one block parsed on threads of their own while the caller does other work (the
// file load makes the nodes of one block while the next is parsed), then made into nodes.
struct NPnodeRowParse;
NPnodeRowParse* npNodeRowParseNew(void);  // NULL when it cannot be allocated
void npNodeRowParseFree(NPnodeRowParse* parse);
// Starts parsing a block of rows, as npLoadMapFile takes them. The text is read until
// npNodeRowParseWait or npNodeRowParseApply returns. A parse not yet applied is dropped.
void npNodeRowParseStart(NPnodeRowParse* parse, const char* text, int length);
// Waits until the text is no longer read.
void npNodeRowParseWait(NPnodeRowParse* parse);
// Makes the nodes of the started parse, printing what npLoadMapFile prints for its text; the
// nodes made (0 when nothing was started).
int npNodeRowParseApply(NPnodeRowParse* parse, int format, NPdata* data);

// What a row read gives in *status besides 0.
enum {
  kNProwSizeCheck = -1,     // the size column is not 420: the node stays as read
  kNProwColumnsShort = -2   // fewer fields than the header's 94: no node (err 4258)
};

// The defaults a node read from a table (file or database) takes: a default-topology pin gets
// the pin topology as a root and its parent's ring (torus) below one; a grid without cell sizes
// gets 30 on each axis.
void npNodeReadDefaults(NPnode* node);

// Reads one row: the node, or NULL when npMapNodeAdd made none or the row has too few fields.
// *status is kNProwSizeCheck or kNProwColumnsShort as above (0 otherwise) and *cursor the
// position after the last column read.
NPnode* npReadNodeRow(const char* row, int blockLength, int format, int* status,
                      const char** cursor, NPdata* data);
