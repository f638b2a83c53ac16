// Helpers of the map item, globals file and scene set tests: a record started with its CSV
// folder in a temporary folder, and the rows of a globals file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "app/init.h"
#include "core/npdata.h"
#include "support/fixture.h"
#include "tests/files/files_util.h"

// A record through the first start-up stage with its CSV folder (and image folder) in dir.
inline NPdata* npTestRecordIn(const std::string& dir, std::string* printed = nullptr) {
  // argv stays readable for the record's life: never released, so still reachable at exit
  static std::vector<NPtestArgs*>* args = new std::vector<NPtestArgs*>;
  args->push_back(new NPtestArgs());
  NPdata* data = npTestInitData(*args->back(), printed);
  snprintf(data->io.file.csvPath, sizeof data->io.file.csvPath, "%s/", dir.c_str());
  snprintf(data->io.file.imagePath, sizeof data->io.file.imagePath, "%s/", dir.c_str());
  return data;
}

// The same, then the second stage, which reads or writes the globals file in dir. prepare, when
// given, runs between the two stages.
typedef NPdbHost* (*NPtestPrepareFn)(NPdata* data);
inline NPdata* npTestStartIn(const std::string& dir, std::string* printed = nullptr,
                             NPtestPrepareFn prepare = nullptr) {
  NPdata* data = npTestRecordIn(dir);
  if (prepare) prepare(data);
  NPoutputCapture capture;
  npInitSubsystems(data);
  if (printed) *printed = capture.text();
  return data;
}

// A second start in the same process: the first record is kept reachable (its maps point into
// it), as a program that ended would have left it.
inline NPdata* npTestRestartIn(const std::string& dir, std::string* printed = nullptr,
                               NPtestPrepareFn prepare = nullptr) {
  static std::vector<NPdata*>* earlier = new std::vector<NPdata*>;
  earlier->push_back(gData);
  return npTestStartIn(dir, printed, prepare);
}

// The lines of a file, without their line feeds.
inline std::vector<std::string> npTestFileLines(const std::string& path) {
  return npTestSplit(npTestReadFile(path), '\n');
}

// The quoted fields of a globals row as the reader sees them: split at every comma.
inline std::vector<std::string> npTestGlobalsRow(const std::string& row) {
  return npTestSplit(row, ',');
}
