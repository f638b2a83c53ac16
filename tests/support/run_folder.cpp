/*
 * Builds a throwaway copy of the program and its `usr` tree under `/tmp` in the constructor and
 * deletes it in the destructor. The constructor makes the folder, copies the binary, then walks
 * the tree recursively, skipping files named like the program's own output. The first failure
 * stops the work and leaves its text in `error_`, so callers check `ok()` first.
 */
#include "support/run_folder.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// What the program writes into its run-time folders: "qaroglobals.csv", the scene sets and
// thumbnails ("qaro0001node.csv", "qaro0001.tiff") and the screenshots ("qaro150307090502.jpg").
bool npWrittenByTheProgram(const std::string& name) {
  // At least five characters make `name[4]` readable. `qaro0001.tiff` has a digit there and is
  // skipped, while `qaro.png` is copied.
  if (name.size() < 5 || name.compare(0, 4, "qaro") != 0) return false;
  return std::isdigit((unsigned char)name[4]) || name.compare(4, 7, "globals") == 0;
}

bool npCopyRunTree(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) {
    *error = "cannot make " + to.string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
    std::string name = e.path().filename().string();
    if (e.is_directory()) {
      if (!npCopyRunTree(e.path(), to / name, error)) return false;
    } else if (e.is_regular_file() && !npWrittenByTheProgram(name)) {
      fs::copy_file(e.path(), to / name, ec);
      if (ec) {
        *error = "cannot copy " + e.path().string() + ": " + ec.message();
        return false;
      }
    }
  }
  // A successful `copy_file` clears `ec`, so here it is set only when the folder could not be
  // opened.
  if (ec) *error = "cannot list " + from.string() + ": " + ec.message();
  return !ec;
}

}  // namespace

NPrunFolder::NPrunFolder() {
  char folder[] = "/tmp/qaro-run-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "mkdtemp failed";
    return;
  }
  // Stored before the copying, so the destructor also removes a half-made copy.
  path_ = folder;
  std::error_code ec;
  // a copy, not a link: the program's folder is where /proc/self/exe leads
  fs::copy_file(QARO_BINARY_DIR "/qaro", program(), ec);
  if (ec) {
    error_ = std::string("cannot copy the built qaro: ") + ec.message();
    return;
  }
  ok_ = npCopyRunTree(QARO_SOURCE_DIR "/usr", file("usr"), &error_);
}

NPrunFolder::~NPrunFolder() {
  // `path_` is empty when `mkdtemp` failed; nothing is deleted without this prefix.
  if (path_.rfind("/tmp/qaro-run-", 0) != 0) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}
