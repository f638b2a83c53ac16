// Helpers of the file tests: temporary folders, whole-file reads and writes, loads that are
// waited for, and node lookups.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/npdata.h"
#include "files/file_load.h"
#include "files/node_csv.h"
#include "support/file_text.h"
#include <gtest/gtest.h>

class NPtempDir {
 public:
  NPtempDir() {
    char pattern[] = "/tmp/qaro_files_XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made ? made : "/tmp";
  }
  ~NPtempDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (path_.rfind("/tmp/qaro_files_", 0) == 0 && system(command.c_str()) != 0) {
    }
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::vector<std::string> npTestSplit(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// Opens a file the way the open command does and waits for its load thread.
inline void npTestLoad(const std::string& path, NPdata* data) {
  npLoadFileByType(path.c_str(), data);
  npFileLoadWait();
}

// Every live node with that record id, in id order.
inline std::vector<NPnode*> npTestByRecord(NPdata* data, int recordId) {
  std::vector<NPnode*> found;
  for (int id = 1; id < kNPnodeMax; id++) {
    NPnode* node = data->map.nodeID[id];
    if (node && node->record_id == recordId) found.push_back(node);
  }
  return found;
}

// The node table's column names, in order.
inline std::vector<std::string> npTestNodeColumns() {
  char header[4096] = {0};
  int n = npWriteNodeHeader(header, nullptr);
  std::string text(header, n > 0 ? n - 1 : 0);  // without the line feed
  return npTestSplit(text, ',');
}

// A hand-made node table row: every column 0 but size 420, set by column name.
class NPtestRow {
 public:
  NPtestRow() : names_(names()), cols_(names_.size(), "0") { cols_.back() = "420"; }
  NPtestRow& set(const std::string& name, const std::string& value) {
    for (size_t i = 0; i < names_.size(); i++)
      if (names_[i] == name) {
        cols_[i] = value;
        return *this;
      }
    ADD_FAILURE() << "no column " << name;
    return *this;
  }
  NPtestRow& set(const std::string& name, long long value) {
    return set(name, std::to_string(value));
  }
  // A pin, link or grid row with an id, a parent id and a level.
  static NPtestRow node(int type, int id, int parentId, int level, int recordId) {
    NPtestRow row;
    row.set("id", id).set("type", type).set("data", id).set("parent_id", parentId);
    row.set("branch_level", level).set("record_id", recordId).set("topo", 5);
    return row;
  }
  std::string text() const {
    std::string line;
    for (size_t i = 0; i < cols_.size(); i++) line += (i ? "," : "") + cols_[i];
    return line;
  }
  // The row with its last column dropped: the size check fails.
  std::string shortText() const {
    std::string line;
    for (size_t i = 0; i + 1 < cols_.size(); i++) line += (i ? "," : "") + cols_[i];
    return line;
  }

 private:
  static const std::vector<std::string>& names() {
    static const std::vector<std::string> columns = npTestNodeColumns();
    return columns;
  }
  const std::vector<std::string>& names_;
  std::vector<std::string> cols_;
};

inline std::string npTestHeader() {
  char header[4096] = {0};
  int n = npWriteNodeHeader(header, nullptr);
  return std::string(header, n);
}

// Every live node by record id, in id order: one pass over the id table for many lookups.
inline std::unordered_map<int, std::vector<NPnode*>> npTestRecordIndex(NPdata* data) {
  std::unordered_map<int, std::vector<NPnode*>> index;
  for (int id = 1; id < kNPnodeMax; id++) {
    NPnode* node = data->map.nodeID[id];
    if (node) index[node->record_id].push_back(node);
  }
  return index;
}
