// The folder listing: pattern rule, order, folders, sizes, links, errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/helpers.h"
#include "platform/os.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(ListingPattern, MatchesAsTheFileSearchDoes) {
  // "a*b*c" takes "aXXbYYc" because the stars cover "XX" and "YY", but not "aXXbYY", which lacks
  // the final c. The pattern has to cover the whole name: "map1.jpg.bak" fails "map*.jpg", and an
  // empty pattern does not match "a".
  const MatchCase cases[] = {
      {"*.*", "a.txt", true},
      {"*.*", "README", true},  // every name, with or without a dot
      {"*.*", ".hidden", true},
      {"*", "anything.at.all", true},
      {"map*.jpg", "map1.jpg", true},
      {"map*.jpg", "MAP1.JPG", true},  // case-insensitive
      {"map*.jpg", "map.jpg", true},
      {"map*.jpg", "map00.jpeg", false},
      {"map*.jpg", "amap1.jpg", false},
      {"map*.jpg", "map1.jpg.bak", false},
      {"map*.jpg", "photo.png", false},
      {"*.c", "x.cpp", false},
      {"*.c", "X.C", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*.tar.gz", "x.tar.gz", true},
      {"map*.*", "map", true},  // a trailing ".*" also takes a name without a dot
      {"map*.*", "mop", false},
      {"", "a", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(nposMatchPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// Collects the names of one listing in the order they are delivered. The end (0) and an error (-1)
// both stop the loop, so an empty result does not tell them apart; tests of errors call the find
// functions directly.
std::vector<std::string> listNames(const std::string& path, const char* pattern) {
  std::vector<std::string> names;
  NPfileInfo* info = nposNewFileInfo(nullptr);
  if (!info) return names;
  for (int r = nposFindFirstFile(info, path.c_str(), pattern); r == 1; r = nposFindNextFile(info))
    names.push_back(info->entryName);
  nposDeleteFileInfo(info);
  return names;
}

class Listing : public ::testing::Test {
 protected:
  TempDir tmp;
  // The name may contain a subfolder, which has to exist already because writeFile creates no
  // folders.
  void touch(const std::string& name, const std::string& text = "") { writeFile(tmp / name, text); }
};

TEST_F(Listing, EveryNameSortedWithoutDotEntries) {
  // Created out of order, so the expected order must come from the listing and not from the file
  // system.
  for (const char* n : {"b.txt", "map2.jpg", "A.txt", "c", "Map1.JPG", "a2.TXT", "map.png"})
    touch(n);
  mkdir((tmp / "Sub").c_str(), 0755);
  // The order ignores case and puts folders among the files. A dot sorts before a digit, so
  // "A.txt" precedes "a2.TXT" and "map.png" precedes "Map1.JPG".
  const std::vector<std::string> expected = {"A.txt", "a2.TXT", "b.txt", "c",
                                             "map.png", "Map1.JPG", "map2.jpg", "Sub"};
  EXPECT_EQ(listNames(tmp.path, "*.*"), expected);
  EXPECT_EQ(listNames(tmp.path, nullptr), expected);  // NULL pattern: every entry
}

TEST_F(Listing, NamesDifferingOnlyInCaseHaveAFixedOrder) {
  for (const char* n : {"b", "B", "a", "A"}) touch(n);
  // Names equal but for case are ordered with the capital first, so the result does not depend on
  // creation order.
  EXPECT_EQ(listNames(tmp.path, "*.*"), (std::vector<std::string>{"A", "a", "B", "b"}));
}

TEST_F(Listing, PatternListsOnlyMatchesFirstMatchDirectly) {
  for (const char* n : {"map00.jpg", "photo.png", "MAP1.JPG", "map10.jpg", "mapx.jpeg"}) touch(n);
  // "MAP1.JPG" stands between the others: '0' comes before '1' in "map00", and '.' before '0' in
  // "map10".
  EXPECT_EQ(listNames(tmp.path, "map*.jpg"),
            (std::vector<std::string>{"map00.jpg", "MAP1.JPG", "map10.jpg"}));
  EXPECT_EQ(listNames(tmp.path, "*.gif"), std::vector<std::string>{});
}

TEST_F(Listing, PatternMayNameASubfolder) {
  mkdir((tmp / "sub").c_str(), 0755);
  touch("sub/x.txt");
  touch("sub/y.dat");
  touch("z.txt");
  // The folder part of the pattern selects where to look; the names come back without it, and
  // "z.txt" in the parent is not listed.
  EXPECT_EQ(listNames(tmp.path, "sub/*.txt"), std::vector<std::string>{"x.txt"});
}

TEST_F(Listing, EmptyFolderGivesZeroAndNextStaysAtEnd) {
  NPfileInfo* info = nposNewFileInfo(nullptr);
  ASSERT_NE(info, nullptr);
  // A new record has no current entry until a listing finds one.
  EXPECT_EQ(info->entryName, nullptr);
  // An empty folder is a normal end, 0, unlike the -1 of a missing one.
  EXPECT_EQ(nposFindFirstFile(info, tmp.path.c_str(), "*.*"), 0);
  EXPECT_EQ(nposFindNextFile(info), 0);
  nposDeleteFileInfo(info);
}

TEST_F(Listing, MissingFolderIsAnErrorWithItsPath) {
  CaptureOutput out;
  NPfileInfo* info = nposNewFileInfo(nullptr);
  std::string missing = tmp / "nope";
  EXPECT_EQ(nposFindFirstFile(info, missing.c_str(), "*.*"), -1);
  // After a failed start the record is simply at its end, so a loop that goes on asking stops.
  EXPECT_EQ(nposFindNextFile(info), 0);
  nposDeleteFileInfo(info);
  EXPECT_EQ(out.text(), "err 7357 - INVALID_HANDLE_VALUE path: " + missing + "\n");
}

TEST_F(Listing, OverlongSearchTextIsRefused) {
  CaptureOutput out;
  // The path alone has 4096 characters, already too many before a pattern is joined to it.
  std::string path(kNPosPathMax, 'p');
  NPfileInfo* info = nposNewFileInfo(nullptr);
  EXPECT_EQ(nposFindFirstFile(info, path.c_str(), "*.*"), -1);
  nposDeleteFileInfo(info);
  // rfind with position 0 tests whether the output starts with this text; the rest of the message
  // is left open.
  EXPECT_EQ(out.text().rfind("err 7359 - search path too long: ", 0), 0u) << out.text();
}

TEST_F(Listing, FoldersAndSizes) {
  mkdir((tmp / "d").c_str(), 0755);
  touch("f", std::string(1234, 'x'));
  int fd = open((tmp / "huge").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);  // sparse: 5 GiB without the disk space
  close(fd);

  NPfileInfo* info = nposNewFileInfo(nullptr);
  // The sorted order d, f, huge lets the test step through the entries one at a time.
  ASSERT_EQ(nposFindFirstFile(info, tmp.path.c_str(), nullptr), 1);
  EXPECT_STREQ(info->entryName, "d");
  EXPECT_EQ(info->isDirectory, 1);
  ASSERT_EQ(nposFindNextFile(info), 1);
  EXPECT_STREQ(info->entryName, "f");
  EXPECT_EQ(info->isDirectory, 0);
  EXPECT_EQ(info->sizeLow, 1234u);
  EXPECT_EQ(info->sizeHigh, 0u);
  ASSERT_EQ(nposFindNextFile(info), 1);
  EXPECT_STREQ(info->entryName, "huge");
  // The size is split into two 32-bit halves: 5 GiB is 4 GiB, or 1 in the high half, plus 1 GiB,
  // or 1 << 30 in the low half.
  EXPECT_EQ(info->sizeHigh, 1u);
  EXPECT_EQ(info->sizeLow, 1u << 30);
  EXPECT_EQ(nposFindNextFile(info), 0);
  nposDeleteFileInfo(info);
}

TEST_F(Listing, RecordCanListAgainAfterAListing) {
  touch("one");
  mkdir((tmp / "sub").c_str(), 0755);
  touch("sub/two");
  NPfileInfo* info = nposNewFileInfo(nullptr);
  // Stops at the first of two entries, so the next start finds a listing that is still open.
  ASSERT_EQ(nposFindFirstFile(info, tmp.path.c_str(), "*.*"), 1);
  // A second listing on the same record drops the first one.
  ASSERT_EQ(nposFindFirstFile(info, (tmp / "sub").c_str(), "*.*"), 1);
  EXPECT_STREQ(info->entryName, "two");
  EXPECT_EQ(nposFindNextFile(info), 0);
  // Closing clears the handle; asking for the next entry afterwards gives 0, and the record can
  // still be deleted.
  nposFindClose(info);
  EXPECT_EQ(info->handle, nullptr);
  EXPECT_EQ(nposFindNextFile(info), 0);
  nposDeleteFileInfo(info);
}

// Symbolic links are listed but never reported as folders.
TEST_F(Listing, LinksAreNotFolders) {
  mkdir((tmp / "real").c_str(), 0755);
  touch("real/inside.jpg", "jpegdata");
  // A relative target is resolved from the folder that holds the link, so "real" means the folder
  // beside it.
  ASSERT_EQ(symlink("real", (tmp / "toFolder").c_str()), 0);
  ASSERT_EQ(symlink("real/inside.jpg", (tmp / "toFile.jpg").c_str()), 0);
  // Two links that point at each other and one whose target does not exist cannot be resolved, yet
  // all of them must still appear in the listing.
  ASSERT_EQ(symlink("loopB", (tmp / "loopA").c_str()), 0);
  ASSERT_EQ(symlink("loopA", (tmp / "loopB").c_str()), 0);
  ASSERT_EQ(symlink("gone", (tmp / "dangling").c_str()), 0);

  struct Seen {
    int isDirectory;
    uint32_t size;
  };
  std::map<std::string, Seen> seen;
  NPfileInfo* info = nposNewFileInfo(nullptr);
  for (int r = nposFindFirstFile(info, tmp.path.c_str(), "*.*"); r == 1; r = nposFindNextFile(info))
    seen[info->entryName] = {info->isDirectory, info->sizeLow};
  nposDeleteFileInfo(info);

  // Checked first, because seen[...] adds a zeroed entry for an absent name, and that would pass
  // as "not a folder".
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen["real"].isDirectory, 1);
  EXPECT_EQ(seen["toFolder"].isDirectory, 0);
  EXPECT_EQ(seen["loopA"].isDirectory, 0);
  EXPECT_EQ(seen["loopB"].isDirectory, 0);
  EXPECT_EQ(seen["dangling"].isDirectory, 0);
  EXPECT_EQ(seen["toFile.jpg"].isDirectory, 0);
  // 8 is the length of "jpegdata"; the link's own text, "real/inside.jpg", has 15 characters.
  EXPECT_EQ(seen["toFile.jpg"].size, 8u);  // a link to a file carries the file's size
}

// A walk that enters every folder, as the texture search and FileViz do, visits each real
// folder once and ends, whatever links point back up the tree.
void walk(const std::string& path, int depth, std::vector<std::string>* visited) {
  visited->push_back(path);
  // A depth limit turns an endless walk into a failure. ASSERT returns from this call only, which
  // is why the function is void.
  ASSERT_LT(depth, 10) << "the walk followed a link";
  NPfileInfo* info = nposNewFileInfo(nullptr);
  // Each level uses its own record, since a second listing on the outer one would drop the entries
  // still to come.
  for (int r = nposFindFirstFile(info, path.c_str(), "*.*"); r == 1; r = nposFindNextFile(info))
    if (info->isDirectory) walk(path + "/" + info->entryName, depth + 1, visited);
  nposDeleteFileInfo(info);
}

TEST_F(Listing, RecursiveWalkDoesNotFollowLinksUp) {
  mkdir((tmp / "a").c_str(), 0755);
  mkdir((tmp / "a/b").c_str(), 0755);
  // Three ways round: "up" leads from a/b back to a, "root" leads to the top by its full path, and
  // "self" leads to itself.
  ASSERT_EQ(symlink("..", (tmp / "a/b/up").c_str()), 0);
  ASSERT_EQ(symlink(tmp.path.c_str(), (tmp / "a/root").c_str()), 0);
  ASSERT_EQ(symlink("self", (tmp / "a/self").c_str()), 0);
  std::vector<std::string> visited;
  walk(tmp.path, 0, &visited);
  // A folder is noted before its entries are, so parents come first; a followed link would add
  // more paths.
  EXPECT_EQ(visited, (std::vector<std::string>{tmp.path, tmp / "a", tmp / "a/b"}));
}

}  // namespace
