// Whole files as text, for tests that check what the program wrote.
#pragma once
#include <string>

// The file's bytes; empty when it cannot be read.
std::string npTestReadFile(const std::string& path);

// How many times what stands in text (overlaps counted).
int npTestCount(const std::string& text, const std::string& what);

// Writes text as the whole file (a failed open fails the calling test).
void npTestWriteFile(const std::string& path, const std::string& text);
