// Shared test helpers: a fresh state record, capture of standard output and of the console.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/npdata.h"

// Everything printed through npPrintf/npPostMsg while alive lands in a temporary file instead
// of standard output. Safe to read while other threads print (each line is one write).
class NPoutputCapture {
 public:
  NPoutputCapture();
  ~NPoutputCapture();
  NPoutputCapture(const NPoutputCapture&) = delete;
  NPoutputCapture& operator=(const NPoutputCapture&) = delete;

  std::string text() const;               // all captured so far
  std::vector<std::string> lines() const; // split at '\n'; a last line without one is kept
  void clear();                           // forget what was captured

 private:
  FILE* file_;
  FILE* previous_;
};

// The program's arguments, kept alive for as long as the record may read them.
class NPtestArgs {
 public:
  explicit NPtestArgs(std::initializer_list<const char*> args = {});
  int argc() const { return (int)ptrs_.size() - 1; }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> ptrs_;
};

// Builds a fresh state record through npInitData ("qaro" then args), capturing what start-up
// prints. Each test runs in a process of its own, so globals start fresh.
NPdata* npTestInitData(NPtestArgs& args, std::string* printed = nullptr);
// The same, then npInitSubsystems.
NPdata* npTestStart(NPtestArgs& args, std::string* printed = nullptr);

// The console's display lines, oldest first, without the empty ones.
std::vector<std::string> npTestConsoleLines(NPdata* data);
// The console's newest line.
std::string npTestConsoleNewest(NPdata* data);
// The texts waiting in the message queue (slots 1 to queIndex).
std::vector<std::string> npTestQueued(NPdata* data);

// Fixture: a started record in data_ and a capture of everything printed in out_.
class NPdataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  NPtestArgs args_;
  NPdata* data_ = nullptr;
  std::string startup_;  // what start-up printed
  NPoutputCapture* out_ = nullptr;
  void TearDown() override;
};

// Every test process points the database layer's default address (QARO_DB_HOST, inherited by
// the programs it runs) at a loopback port it holds without listening: a connect there is
// refused at once. Tests that use a server point host 1 at the suite's own. The pinging threads
// are stopped when the process's tests end.
std::string npTestNoDbAddress();

// Runs a built program with arguments in the program's folder; gives its standard output and
// exit status. Reading stops
// at end of output, when `until` has been seen (the program is then killed), or after
// timeoutSeconds (killed too). status is the exit status, or -1 when it was killed.
struct NPrunResult {
  std::string out;
  int status;
  bool killed;
};
NPrunResult npTestRun(const std::string& program, const std::vector<std::string>& args,
                      const std::string& until = "", double timeoutSeconds = 30.0);
// The qaro binary of this build, for runs that end before start-up reads or writes anything
// (a run past that uses a copy in an NPrunFolder, support/program.h).
inline std::string npTestQaroBinary() { return std::string(QARO_BINARY_DIR) + "/qaro"; }
