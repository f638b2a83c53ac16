// What every fuzz target shares: one state record made at the first input and put back after
// each, the input written to a file when the reader under test reads files, and a check that
// stops the run (a fuzzer's crash) with what went wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct NPdata;

// The record: a program folder of its own (a temporary folder with usr/csv and usr/images),
// everything printed sent to /dev/null, the HUD root, the globals map, commands enabled.
NPdata* npFuzzData(void);

// Puts the record back as npFuzzData made it: every node the input made is deleted, the fixed
// roots and preset cameras get their fields back, the tag store loses the input's tags, node ids
// start where they started, the block size is the default again.
void npFuzzRestore(NPdata* data);

// The input as a file in the program folder (name inside it); its path.
std::string npFuzzWriteFile(const char* name, const uint8_t* bytes, size_t size);
std::string npFuzzFolder(void);

// Stops the run with the message when ok is false.
void npFuzzCheck(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
// npCheckTree must come back empty.
void npFuzzCheckTree(NPdata* data, const char* when);
