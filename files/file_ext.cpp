// File types by extension. The table's order is the order entries are tried in.
#include "files/file_ext.h"

#include <cstring>

#include "core/constants.h"
#include "core/msg.h"

namespace {

// Maps a path's extension to a format number and a category through one fixed table, which is also
// handed out whole. The lookup takes the text after the last dot, lowers its case and compares it
// with the entries one after another, so entries must be written in lower case. Several extensions
// may share a format number, as jpg and jpeg do with 75, so a number does not lead back to a
// single extension. The array's size is fixed by kNPfileExtCount: change it together with the
// entries, since missing ones would leave zeroed entries at the end that the search still visits.
const NPfileExt kFileExt[kNPfileExtCount] = {
    {"dds", 66, kNPfileCatImage}, {"bmp", 64, kNPfileCatImage}, {"gif", 69, kNPfileCatImage},
    {"jpg", 75, kNPfileCatImage}, {"jpeg", 75, kNPfileCatImage}, {"png", 89, kNPfileCatImage},

    {"csv", 12, kNPfileCatTable},

    {"h", 7, kNPfileCatCode}, {"c", 8, kNPfileCatCode}, {"cpp", 9, kNPfileCatCode},
    {"py", 10, kNPfileCatCode}, {"pyc", 11, kNPfileCatCode}, {"pyd", 11, kNPfileCatCode},
    {"pyo", 11, kNPfileCatCode},

    {"txt", 13, kNPfileCatText},

    {"xml", 14, kNPfileCatMarkup}, {"json", 15, kNPfileCatMarkup},

    {"exe", 1, kNPfileCatProgram}, {"dll", 2, kNPfileCatProgram},

    {"jp2", 73, kNPfileCatImage}, {"psd", 92, kNPfileCatImage}, {"raw", 94, kNPfileCatImage},
    {"tga", 96, kNPfileCatImage}, {"tif", 97, kNPfileCatImage}, {"tiff", 97, kNPfileCatImage},
    {"cut", 65, kNPfileCatImage}, {"exr", 67, kNPfileCatImage}, {"rfg3", 68, kNPfileCatImage},
    {"hdr", 70, kNPfileCatImage}, {"ico", 71, kNPfileCatImage}, {"iff", 72, kNPfileCatImage},
    {"jng", 76, kNPfileCatImage}, {"ms-photo", 77, kNPfileCatImage},
    {"koa", 78, kNPfileCatImage}, {"mng", 80, kNPfileCatImage}, {"pcx", 84, kNPfileCatImage},
    {"pbm", 81, kNPfileCatImage}, {"pgm", 81, kNPfileCatImage}, {"ppm", 81, kNPfileCatImage},
    {"pict", 86, kNPfileCatImage}, {"ras", 93, kNPfileCatImage}, {"sgi", 95, kNPfileCatImage},
    {"wbmp", 98, kNPfileCatImage}, {"webp", 99, kNPfileCatImage}, {"xbm", 100, kNPfileCatImage},
    {"xpm", 101, kNPfileCatImage},

    {"kml", 59, kNPfileCatModel}, {"dae", 16, kNPfileCatModel}, {"obj", 17, kNPfileCatModel},
    {"stl", 18, kNPfileCatModel}, {"ply", 19, kNPfileCatModel}, {"fbx", 20, kNPfileCatModel},
    {"gltf", 21, kNPfileCatModel}, {"glb", 21, kNPfileCatModel},
    {"blend", 22, kNPfileCatModel}, {"3ds", 23, kNPfileCatModel}, {"ase", 24, kNPfileCatModel},
    {"ifc", 25, kNPfileCatModel}, {"xgl", 26, kNPfileCatModel}, {"zgl", 26, kNPfileCatModel},
    {"dxf", 27, kNPfileCatModel}, {"lwo", 28, kNPfileCatModel}, {"lws", 29, kNPfileCatModel},
    {"lxo", 30, kNPfileCatModel}, {"x", 31, kNPfileCatModel}, {"ac", 32, kNPfileCatModel},
    {"ms3d", 33, kNPfileCatModel}, {"cob", 34, kNPfileCatModel}, {"bvh", 35, kNPfileCatModel},
    {"csm", 36, kNPfileCatModel}, {"irrmesh", 38, kNPfileCatModel},
    {"irr", 39, kNPfileCatModel}, {"mdl", 40, kNPfileCatModel}, {"md2", 41, kNPfileCatModel},
    {"md3", 42, kNPfileCatModel}, {"pk3", 43, kNPfileCatModel}, {"mdc", 44, kNPfileCatModel},
    {"md5", 45, kNPfileCatModel}, {"smd", 46, kNPfileCatModel}, {"vta", 46, kNPfileCatModel},
    {"ogex", 47, kNPfileCatModel}, {"3d", 48, kNPfileCatModel}, {"b3d", 49, kNPfileCatModel},
    {"q3d", 50, kNPfileCatModel}, {"q3s", 50, kNPfileCatModel}, {"nff", 51, kNPfileCatModel},
    {"off", 53, kNPfileCatModel}, {"praw", 54, kNPfileCatModel}, {"ter", 55, kNPfileCatModel},
    {"3mdl", 56, kNPfileCatModel}, {"hmp", 57, kNPfileCatModel}, {"nod", 58, kNPfileCatModel},

    {"aif", 60, kNPfileCatAudio}, {"aiff", 60, kNPfileCatAudio},

    {"mxf", 106, kNPfileCatVideo},
};

}  // namespace

// Hands out the static table itself, so the caller must not free it. count may be NULL.
const NPfileExt* npFileExtTable(int* count) {
  if (count) *count = kNPfileExtCount;
  return kFileExt;
}

// Returns the format number, or 0 when there is none. A NULL path, a path that is too long or one
// without a dot returns before category is written, so a caller that reads it should set it
// beforehand.
int npGetFileType(int* category, const char* path, NPdata* data) {
  if (!path) return 0;
  // The scan stops at kNPpathMax, and reaching that limit means that no terminator was found
  // within it; the string searches below rely on this check.
  size_t length = strnlen(path, kNPpathMax);
  if (length >= kNPpathMax) {
    npPostMsg("err 2341 - kNPmaxPath exceeded", kNPmsgErr, data);
    return 0;
  }
  const char* dot = strrchr(path, '.');
  if (!dot) return 0;

  // The extension buffer holds kNPfileExtMax - 1 characters; a longer one is no known type.
  const char* ext = dot + 1;
  // For "scene.CSV" the length is 9 and the extension starts at 6, which leaves 3 characters; they
  // become "csv" and give format 12. With a dot only in a folder name, as in "a.b/c", the
  // extension is "b/c", which matches no entry.
  size_t extLength = length - (size_t)(ext - path);
  char lower[kNPfileExtMax];
  if (extLength < sizeof lower) {
    for (size_t i = 0; i < extLength; i++) {
      char c = ext[i];
      // Only A to Z are changed, by hand, so the result does not depend on the locale.
      lower[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    lower[extLength] = '\0';
    for (const NPfileExt& entry : kFileExt) {
      if (strcmp(entry.ext, lower) == 0) {
        if (category) *category = entry.category;
        return entry.format;
      }
    }
  }
  // An extension that is too long or not in the table does set the category, unlike the early
  // returns above.
  if (category) *category = kNPfileCatNone;
  return 0;
}
