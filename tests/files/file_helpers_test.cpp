/*
 * Exercises the thin layer over stdio files and the file dialog with real files in a temporary
 * folder. The open helper is tried first with paths it must turn down, then reading in blocks,
 * closing after a failed write, and the dialog with a function in place of a window. Most
 * expectations concern the message as well as the result, so each test captures the output before
 * its first call. The block size and the dialog provider are process-wide, and the tests that
 * change them set them back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/file.h"
#include "platform/os.h"
#include "support/fixture.h"

namespace {

std::string tempDir() {
  // An array rather than a pointer to a literal, because mkdtemp replaces the X characters in
  // place.
  char pattern[] = "/tmp/qaro_filesXXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

TEST(FileHelpers, OpenRefusesEmptyAndOverlongPaths) {
  NPoutputCapture out;
  EXPECT_EQ(npFileOpen("", "r", nullptr), nullptr);
  EXPECT_EQ(npFileOpen(nullptr, "r", nullptr), nullptr);

  // 260 characters is refused without touching the file system: the file is never created.
  std::string dir = tempDir();
  std::string path = dir + "/";
  // Pads the name so that the whole path, folder included, has exactly 260 characters.
  path += std::string(260 - path.size(), 'a');
  ASSERT_EQ(path.size(), 260u);
  // Mode "w+" would create the file, so its absence afterwards shows that the length was checked
  // before the open.
  EXPECT_EQ(npFileOpen(path.c_str(), "w+", nullptr), nullptr);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  int refused = 0;
  for (const std::string& line : out.lines())
    if (line == "warn 7249 - invalid fileName") refused++;
  // One warning each for the empty, the null and the overlong path.
  EXPECT_EQ(refused, 3);

  // 259 characters is tried (and works).
  path.pop_back();
  FILE* file = npFileOpen(path.c_str(), "w+", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(npFileWriteStr("abc", file), 3);
  EXPECT_EQ(npFileClose(file), 0);
  // The file goes first, as rmdir removes only empty folders.
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(FileHelpers, MissingFileNamesAtMost261Characters) {
  NPoutputCapture out;
  // Stays under the 260 limit, so the open is really tried and fails because the folder is
  // missing, which gives a different message from a refused name. The path must appear in it
  // uncut.
  std::string path = "/nonexistent/" + std::string(240, 'b');  // 253 characters
  EXPECT_EQ(npFileOpen(path.c_str(), "r", nullptr), nullptr);
  EXPECT_NE(out.text().find("warn 7888 - could not open file: " + path), std::string::npos);
}

// Only regular files are read: a FIFO (which would block the open for ever), a folder and a
// device are refused with a message before any read.
TEST(FileHelpers, OpenForReadingRefusesWhatIsNotARegularFile) {
  NPoutputCapture out;
  std::string dir = tempDir();
  std::string fifo = dir + "/pipe.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir, std::string("/dev/zero")}) {
    // Each path has to produce its own message, so the one before is dropped.
    out.clear();
    EXPECT_EQ(npFileOpen(path.c_str(), "r", nullptr), nullptr) << path;
    EXPECT_NE(out.text().find("err 4993 - not a regular file, not read: " + path), std::string::npos)
        << out.text();
  }
  std::string plain = dir + "/plain.csv";
  FILE* file = npFileOpen(plain.c_str(), "w+", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(npFileWriteStr("id,1\n", file), 5);
  EXPECT_EQ(npFileClose(file), 0);
  file = npFileOpen(plain.c_str(), "r", nullptr);
  ASSERT_NE(file, nullptr);
  // Zeroed so that the 5 bytes read are followed by a terminator, which the string comparison
  // needs whether or not the read adds one.
  char buffer[16] = {0};
  EXPECT_EQ(npFileRead(buffer, file), 5);
  EXPECT_STREQ(buffer, "id,1\n");
  EXPECT_EQ(npFileClose(file), 0);
  unlink(plain.c_str());
  unlink(fifo.c_str());
  rmdir(dir.c_str());
}

TEST(FileHelpers, ReadIsOneBlockAndWarnsOnEmpty) {
  NPoutputCapture out;
  std::string dir = tempDir();
  std::string path = dir + "/t.csv";
  // Opening for writing and closing at once leaves a file of no bytes.
  FILE* file = npFileOpen(path.c_str(), "w+", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(npFileClose(file), 0);

  // npFileRead is given no buffer size, so the buffer must have room for whatever one block can
  // bring. The files here hold at most 10 bytes.
  char buffer[64];
  file = npFileOpen(path.c_str(), "r", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(npFileRead(buffer, file), 0);
  EXPECT_NE(out.text().find(" warn 7218 - empty file\n"), std::string::npos);
  npFileClose(file);

  // With a small block size every read stops at the block.
  file = npFileOpen(path.c_str(), "w+", nullptr);
  EXPECT_EQ(npFileWriteStr("0123456789", file), 10);
  npFileClose(file);
  npSetFileBlockSize(4);
  file = npFileOpen(path.c_str(), "r", nullptr);
  // Reads go on from where the last one stopped: 10 bytes in blocks of 4 give 4, 4 and 2.
  EXPECT_EQ(npFileRead(buffer, file), 4);
  // The length is given because the block may fill its bytes without a terminator behind them.
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(npFileRead(buffer, file), 4);
  EXPECT_EQ(npFileRead(buffer, file), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  npFileClose(file);
  // Zero brings back the default of 8388608 bytes, which is 8 MiB.
  npSetFileBlockSize(0);
  EXPECT_EQ(npFileBlockSize(), 8388608);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(FileHelpers, CloseReportsAFailedFlush) {
  NPoutputCapture out;
  // /dev/full takes the open but every write that reaches it fails.
  FILE* file = npFileOpen("/dev/full", "w+", nullptr);
  ASSERT_NE(file, nullptr);
  // Eight characters fit in the stdio buffer, so the write reports success. The error appears only
  // when the close flushes them, which is why the result of the close has to be checked after
  // writing.
  EXPECT_EQ(npFileWriteStr("buffered", file), 8);
  EXPECT_NE(npFileClose(file), 0);
  EXPECT_NE(out.text().find(" err 4286 - file close result: -1\n"), std::string::npos);
}

int gDialogCalls = 0;
// Checks what the helper passes on: the value 2 used below must arrive as an open request, with
// save at 0, and the start folder must arrive unchanged.
int fakeProvider(int save, const char* initialFolder, char* outPath, int outSize, NPdata*) {
  gDialogCalls++;
  EXPECT_EQ(save, 0);
  EXPECT_STREQ(initialFolder ? initialFolder : "", "/tmp/start/");
  snprintf(outPath, outSize, "%s", "/tmp/start/chosen.csv");
  return kNPdialogChosen;
}

TEST(FileHelpers, DialogGivesThePathOrDropsIt) {
  NPoutputCapture out;
  nposSetFileDialogProvider(fakeProvider);
  char path[kNPosPathMax] = {0};
  EXPECT_EQ(npFileDialog(path, "/tmp/start/", 2, nullptr), 1);
  EXPECT_STREQ(path, "/tmp/start/chosen.csv");
  // The user is still asked when there is no place for the path, as the call count of 2 below
  // shows.
  EXPECT_EQ(npFileDialog(nullptr, "/tmp/start/", 2, nullptr), 1);  // path dropped, no crash
  EXPECT_EQ(gDialogCalls, 2);
  nposSetFileDialogProvider(nullptr);
}

}  // namespace
