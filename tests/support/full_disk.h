// Full disks for the save tests: a small tmpfs that really fills, and a failing write call
// injected into the saves (for machines where nothing can be mounted).
#pragma once
#include <cerrno>
#include <map>
#include <string>
#include <vector>

// A tmpfs of `bytes` mounted on a fresh folder under /tmp, unmounted and removed when it goes.
// Mounting needs root with mount rights: without them mounted() is false and reason() says why.
class NPsmallDisk {
 public:
  explicit NPsmallDisk(long long bytes);
  // The same mounted over an existing folder, whose files are copied onto the new disk (the
  // folder's own files are back once it is unmounted).
  NPsmallDisk(long long bytes, const std::string& folder);
  ~NPsmallDisk();
  NPsmallDisk(const NPsmallDisk&) = delete;
  NPsmallDisk& operator=(const NPsmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Takes every byte left with a filler file, so that the next write fails with ENOSPC.
  void fill();
  // Gives the space back.
  void unfill();

 private:
  std::string path_;
  std::string reason_;
  bool mounted_ = false;
  bool owned_ = false;  // the folder was made here and goes with the disk
};

// While alive, the saves' writes fail with `error` once `allowed` bytes have been written in all:
// a disk that fills part way through a file.
class NPfailingWrites {
 public:
  explicit NPfailingWrites(long long allowed, int error = ENOSPC);
  ~NPfailingWrites();
  NPfailingWrites(const NPfailingWrites&) = delete;
  NPfailingWrites& operator=(const NPfailingWrites&) = delete;
};

// Every file under a folder (names relative to it) with its bytes; a small disk's filler is left
// out.
std::map<std::string, std::string> npTestFolderFiles(const std::string& folder);
