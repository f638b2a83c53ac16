// Folder listing: the matching names of one folder, sorted, without "." and "..".
// Symbolic links are examined with lstat and never reported as folders, so the recursive walks
// (textures, FileViz) cannot loop or leave the tree through a link.
#include <ctype.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "core/constants.h"
#include "core/msg.h"
#include "platform/os.h"

namespace {

bool matchFrom(const char* p, const char* n) {
  const char* star = nullptr;  // the last '*' seen, and where its run restarts in the name
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && tolower(static_cast<unsigned char>(*p)) ==
                                       tolower(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Case-insensitive first (the order users expect), then bytewise, so the order is total.
int compareEntries(const void* a, const void* b) {
  const char* x = static_cast<const NPfileEntry*>(a)->name;
  const char* y = static_cast<const NPfileEntry*>(b)->name;
  int c = strcasecmp(x, y);
  return c ? c : strcmp(x, y);
}

// Fills the record from entry i.
void setEntry(NPfileInfo* info, int i) {
  NPfileEntry* e = &info->entries[i];
  info->entryIndex = i;
  info->entryName = e->name;
  struct stat st;
  if (fstatat(dirfd(info->handle), e->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    info->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    off_t size = st.st_size;
    // A link to a file reports the file's size; a link to a folder stays a link.
    struct stat target;
    if (S_ISLNK(st.st_mode) && fstatat(dirfd(info->handle), e->name, &target, 0) == 0 &&
        S_ISREG(target.st_mode))
      size = target.st_size;
    uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    info->sizeLow = static_cast<uint32_t>(bytes & 0xFFFFFFFFu);
    info->sizeHigh = static_cast<uint32_t>(bytes >> 32);
  } else {
    // Gone since it was listed, or not examinable: what readdir said, no size.
    info->isDirectory = e->type == DT_DIR ? 1 : 0;
    info->sizeLow = 0;
    info->sizeHigh = 0;
  }
}

}  // namespace

NPfileInfo* nposNewFileInfo(NPdata* data) {
  NPfileInfo* info = static_cast<NPfileInfo*>(calloc(1, sizeof(NPfileInfo)));
  if (!info) {
    npPostMsg("err 1010 - malloc failed default", kNPmsgErr, data);
    npPrintf("err 1010 - malloc failed at size: %d\n", static_cast<int>(sizeof(NPfileInfo)));
  }
  return info;
}

bool nposMatchPattern(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  if (matchFrom(pattern, name)) return true;
  // A trailing ".*" also matches a name without an extension: "*.*" lists every name.
  size_t n = strlen(pattern);
  if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && !strchr(name, '.')) {
    char stem[kNPosPathMax];
    if (n - 2 >= sizeof stem) return false;
    memcpy(stem, pattern, n - 2);
    stem[n - 2] = '\0';
    return matchFrom(stem, name);
  }
  return false;
}

void nposFindClose(NPfileInfo* info) {
  if (!info) return;
  if (info->handle) closedir(info->handle);
  for (int i = 0; i < info->entryCount; ++i) free(info->entries[i].name);
  free(info->entries);
  info->handle = nullptr;
  info->entries = nullptr;
  info->entryCount = 0;
  info->entryIndex = 0;
  info->entryName = nullptr;
  info->isDirectory = 0;
  info->sizeLow = 0;
  info->sizeHigh = 0;
}

void nposDeleteFileInfo(NPfileInfo* info) {
  nposFindClose(info);
  free(info);
}

int nposFindFirstFile(NPfileInfo* info, const char* path, const char* pattern) {
  if (!info) return -1;
  nposFindClose(info);
  if (!path) path = "";
  // One search text as "folder/pattern"; the pattern's own folder part, if any, joins the folder.
  char search[kNPosPathMax];
  int w = snprintf(search, sizeof search, "%s/%s", path, pattern ? pattern : "*.*");
  if (w < 0 || w >= static_cast<int>(sizeof search)) {
    npPrintf("err 7359 - search path too long: %.200s...\n", path);
    return -1;
  }
  char* slash = strrchr(search, '/');
  *slash = '\0';
  const char* folder = search[0] ? search : "/";
  const char* match = slash + 1;

  DIR* dir = opendir(folder);
  if (!dir) {
    npPrintf("err 7357 - INVALID_HANDLE_VALUE path: %s\n", path);
    return -1;
  }
  info->handle = dir;
  int capacity = 0;
  for (struct dirent* d = readdir(dir); d; d = readdir(dir)) {
    const char* name = d->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (!nposMatchPattern(match, name)) continue;
    if (info->entryCount == capacity) {
      int grown = capacity ? capacity * 2 : 64;
      void* more = realloc(info->entries, sizeof(NPfileEntry) * grown);
      if (!more) {
        npPrintf("err 1010 - malloc failed at size: %d\n",
                 static_cast<int>(sizeof(NPfileEntry) * grown));
        break;
      }
      info->entries = static_cast<NPfileEntry*>(more);
      capacity = grown;
    }
    char* copy = strdup(name);
    if (!copy) {
      npPrintf("err 1010 - malloc failed at size: %d\n", static_cast<int>(strlen(name) + 1));
      break;
    }
    info->entries[info->entryCount].name = copy;
    info->entries[info->entryCount].type = d->d_type;
    ++info->entryCount;
  }
  if (info->entryCount < 1) return 0;
  qsort(info->entries, info->entryCount, sizeof(NPfileEntry), compareEntries);
  setEntry(info, 0);
  return 1;
}

int nposFindNextFile(NPfileInfo* info) {
  if (!info || !info->handle || info->entryIndex + 1 >= info->entryCount) return 0;
  setEntry(info, info->entryIndex + 1);
  return 1;
}
