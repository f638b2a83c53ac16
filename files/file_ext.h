// File types by extension: a format code and a file category from a file name.
#pragma once
#include "files/file_types.h"

struct NPdata;

// The categories (kNPfileCat...), named format codes and the extension buffer size
// (kNPfileExtMax) are in files/file_types.h.
enum { kNPfileExtCount = 95 };

// One entry of the extension table.
struct NPfileExt {
  const char* ext;
  int format;
  int category;
};

// The format code of the path's extension (the text after its last '.', compared lower-cased);
// 0 when unknown. *category (may be NULL) is written only when the path has a '.': the entry's
// category, or kNPfileCatNone for no entry.
int npGetFileType(int* category, const char* path, NPdata* data);

// The extension table in the order it is tried.
const NPfileExt* npFileExtTable(int* count);
