// The save writer: a save goes in by a rename, so a full disk, a failing device or a second
// program saving the same file never leaves a half-written file where a whole one was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "helpers.h"
#include "platform/save_file.h"
#include "support/fixture.h"
#include "support/full_disk.h"

namespace {

bool queuedHas(NPdata* data, const std::string& what) {
  for (const std::string& line : npTestQueued(data))
    if (line.find(what) != std::string::npos) return true;
  return false;
}

TEST(SaveFile, ReplacesTheFileWholeAndKeepsItsPermissions) {
  CaptureOutput out;
  DataPtr data = newData();
  TempDir dir;
  std::string path = dir / "scene.csv";
  ASSERT_TRUE(npSaveBytes(path.c_str(), "first", 5, data.get()));
  EXPECT_EQ(readFile(path), "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  NPsaveFile f;
  ASSERT_TRUE(npSaveOpen(&f, path.c_str(), data.get()));
  EXPECT_TRUE(npSaveWrite(&f, "second ", 7));
  EXPECT_TRUE(npSaveWrite(&f, "save", 4));
  EXPECT_EQ(readFile(path), "first") << "nothing changes before the commit";
  ASSERT_TRUE(npSaveCommit(&f, data.get()));
  EXPECT_EQ(readFile(path), "second save");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(npTestFolderFiles(dir.path).size(), 1u) << "no temporary file is left";

  // a link keeps naming the file it named
  std::string link = dir / "link.csv";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(npSaveBytes(link.c_str(), "third", 5, data.get()));
  struct stat ls;
  ASSERT_EQ(lstat(link.c_str(), &ls), 0);
  EXPECT_TRUE(S_ISLNK(ls.st_mode));
  EXPECT_EQ(readFile(path), "third");

  // a discarded save leaves nothing behind
  ASSERT_TRUE(npSaveOpen(&f, path.c_str(), data.get()));
  npSaveWrite(&f, "never", 5);
  npSaveDiscard(&f);
  EXPECT_EQ(readFile(path), "third");
  EXPECT_EQ(npTestFolderFiles(dir.path).size(), 1u);
  EXPECT_TRUE(npTestQueued(data.get()).empty());
}

// Writes that fail part way (a disk that fills), at once, or with another error: the earlier file
// stays byte for byte, the temporary file goes, and the reason is queued for the window.
TEST(SaveFile, AFailedWriteKeepsTheEarlierFile) {
  struct Case {
    long long allowed;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {100, ENOSPC, "No space left on device"},
      {0, ENOSPC, "No space left on device"},
      {4096, EIO, "Input/output error"},
  };
  TempDir dir;
  std::string path = dir / "qaro0001node.csv";
  std::string earlier(5000, 'e');
  earlier += "\nlast row\n";
  writeFile(path, earlier);
  std::string bigger(20000, 'n');
  for (const Case& c : cases) {
    CaptureOutput out;
    DataPtr data = newData();
    {
      NPfailingWrites full(c.allowed, c.error);
      NPsaveFile f;
      ASSERT_TRUE(npSaveOpen(&f, path.c_str(), data.get()));
      EXPECT_FALSE(npSaveWrite(&f, bigger.data(), bigger.size())) << c.allowed;
      EXPECT_EQ(f.written, c.allowed);
      EXPECT_FALSE(npSaveWrite(&f, "x", 1)) << "nothing more after a failure";
      EXPECT_FALSE(npSaveCommit(&f, data.get()));
      EXPECT_EQ(f.fd, -1);
    }
    EXPECT_EQ(readFile(path), earlier) << c.allowed;
    EXPECT_EQ(npTestFolderFiles(dir.path).size(), 1u) << c.allowed;
    EXPECT_TRUE(queuedHas(data.get(), std::string("err 4229 - save failed (") + c.reason +
                                          "), the earlier file is kept: " + path))
        << out.text();
  }
}

TEST(SaveFile, AFolderThatCannotTakeTheFileIsReported) {
  CaptureOutput out;
  DataPtr data = newData();
  TempDir dir;
  NPsaveFile f;
  std::string missing = dir / "no/such/scene.csv";
  EXPECT_FALSE(npSaveOpen(&f, missing.c_str(), data.get()));
  EXPECT_TRUE(queuedHas(data.get(), "err 4228 - cannot save (No such file or directory): " +
                                        missing));
  EXPECT_FALSE(npSaveOpen(&f, dir.path.c_str(), data.get())) << "a folder is not replaced";
  EXPECT_FALSE(npSaveOpen(&f, "", data.get()));
  EXPECT_TRUE(npTestFolderFiles(dir.path).empty());
}

// The real thing: a tmpfs that fills up.
TEST(SaveFile, AFullFileSystemKeepsTheEarlierFile) {
  NPsmallDisk disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  CaptureOutput out;
  DataPtr data = newData();
  std::string path = disk.file("qaro0001tag.csv");
  std::string earlier = "np_tag_id,record_id,table_id,title,description\n1,2,3,\"a\",\"b\"\n";
  ASSERT_TRUE(npSaveBytes(path.c_str(), earlier.data(), earlier.size(), data.get()));

  std::string larger(200 * 1024, 't');  // more than the whole disk
  EXPECT_FALSE(npSaveBytes(path.c_str(), larger.data(), larger.size(), data.get()));
  EXPECT_EQ(readFile(path), earlier);
  EXPECT_EQ(npTestFolderFiles(disk.path()).size(), 1u);
  EXPECT_TRUE(queuedHas(data.get(), "err 4229 - save failed (No space left on device)"))
      << out.text();

  // a disk with no room at all: the earlier file still stands, and a save fits once there is room
  disk.fill();
  EXPECT_FALSE(npSaveBytes(path.c_str(), "small", 5, data.get()));
  EXPECT_EQ(readFile(path), earlier);
  disk.unfill();
  EXPECT_TRUE(npSaveBytes(path.c_str(), "small", 5, data.get()));
  EXPECT_EQ(readFile(path), "small");
  EXPECT_EQ(npTestFolderFiles(disk.path()).size(), 1u);
}

// Two programs saving the same file over and over: each save puts in a whole file of its own, so
// whatever a reader sees at any moment is one whole file, never a mix or a part.
TEST(SaveFile, TwoProgramsSavingOneFileEachLeaveWholeFiles) {
  CaptureOutput out;
  TempDir dir;
  std::string path = dir / "qaro0001node.csv";
  const std::string texts[2] = {std::string(300000, 'a') + "\n", std::string(200000, 'b') + "\n"};
  ASSERT_TRUE(npSaveBytes(path.c_str(), texts[0].data(), texts[0].size(), nullptr));
  pid_t children[2];
  for (int k = 0; k < 2; k++) {
    children[k] = fork();
    ASSERT_GE(children[k], 0);
    if (children[k] == 0) {
      DataPtr data = newData();
      bool ok = true;
      for (int i = 0; i < 200 && ok; i++)
        ok = npSaveBytes(path.c_str(), texts[k].data(), texts[k].size(), data.get());
      _exit(ok ? 0 : 1);
    }
  }
  int reads = 0, mixed = 0;
  int status[2] = {-1, -1};
  bool ended[2] = {false, false};
  while (!ended[0] || !ended[1]) {
    std::string seen = readFile(path);
    reads++;
    if (seen != texts[0] && seen != texts[1]) mixed++;
    for (int k = 0; k < 2; k++)
      if (!ended[k] && waitpid(children[k], &status[k], WNOHANG) == children[k]) ended[k] = true;
  }
  for (int k = 0; k < 2; k++)
    EXPECT_TRUE(WIFEXITED(status[k]) && WEXITSTATUS(status[k]) == 0) << "program " << k;
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  std::string last = readFile(path);
  EXPECT_TRUE(last == texts[0] || last == texts[1]);
  EXPECT_EQ(npTestFolderFiles(dir.path).size(), 1u) << "every temporary file went";
}

}  // namespace
