// A private copy of the run-time folders with the built qaro beside them, for tests that run the
// real program.
#pragma once
#include <string>

// A temporary folder holding a copy of the built qaro and of the run-time folders (usr/ without
// what the program writes there: the globals file, scene sets, thumbnails and screenshots). The
// program finds its folders beside itself, so a run neither reads a developer's own settings nor
// changes the checkout. Removed with everything in it when it goes.
class NPrunFolder {
 public:
  NPrunFolder();
  ~NPrunFolder();
  NPrunFolder(const NPrunFolder&) = delete;
  NPrunFolder& operator=(const NPrunFolder&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  std::string program() const { return path_ + "/qaro"; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
  std::string error_;
  bool ok_ = false;
};
