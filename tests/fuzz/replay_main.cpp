// Replays every input of a corpus once, without mutation, through a fuzz target: the test suite
// runs this for each target's corpus, so an input that once failed keeps passing.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);
// Weak, so a target that defines no initializer still links; the address is then null, which main
// tests before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Replaces what the vector held, so main can reuse one buffer for all inputs; an empty file gives
// true and zero bytes.
static bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
  fclose(f);
  return true;
}

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "replay: %s does not exist\n", argv[i]);
      return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
      files.push_back(argv[i]);
      continue;
    }
    DIR* dir = opendir(argv[i]);
    // Skipping names that start with a dot leaves out "." and ".." as well as hidden files.
    while (dirent* entry = dir ? readdir(dir) : nullptr)
      if (entry->d_name[0] != '.') files.push_back(std::string(argv[i]) + "/" + entry->d_name);
    if (dir) closedir(dir);
  }
  // readdir promises no order; sorting by path makes runs over the same arguments repeatable.
  std::sort(files.begin(), files.end());
  // An empty corpus ends with status 2, so it can't count as a pass.
  if (files.empty()) {
    fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  for (const std::string& file : files) {
    if (!readFile(file, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      return 2;
    }
    // Printed before the call, so if the target stops the process, the last such line names the
    // input.
    fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  fprintf(stderr, "replay: %zu inputs passed\n", files.size());
  return 0;
}
