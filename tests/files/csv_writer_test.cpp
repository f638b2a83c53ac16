/*
 * Compares the writer's own number formatting with snprintf and then drives the buffered writer
 * through its three situations: text kept in memory, rows streamed to a file, and a disk that
 * fills up. The streaming test shares one path between its last two parts, so the file committed
 * by the first is what the failed save must leave alone. It also relies on a small block size, a
 * process-wide setting that it puts back at the end. Put, finish, free and commit are called in
 * that order on the way to a file.
 */
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "files/csv_writer.h"
#include "files/file.h"
#include "platform/save_file.h"
#include "support/fixture.h"
#include "support/full_disk.h"
#include "tests/files/files_util.h"

namespace {

// The reference for the comparisons: "%f" gives six decimals, and the widening to double is exact.
// The largest float needs 47 characters with its sign, well within the buffer.
std::string printfFloat(float v) {
  char text[128];
  snprintf(text, sizeof text, "%f", (double)v);
  return text;
}

// Also checks that the returned length matches the terminated text, since a caller that appends by
// length would otherwise write too much or too little.
std::string fastFloat(float v) {
  char text[kNPnumberTextMax];
  int n = npFormatFloat(text, v);
  EXPECT_EQ((size_t)n, strlen(text));
  return text;
}

TEST(CsvWriter, FloatsFormatAsPrintfDoes) {
  // Worked case for the tie: 0.0078125 lies halfway between 0.007812 and 0.007813, and the even
  // last digit gives 0.007812. The large values have more digits before the point than a 64-bit
  // integer can hold.
  const float cases[] = {0.0f,       -0.0f,       1.0f,        -1.0f,      0.5f,
                         0.0078125f,  // an exact tie at the sixth decimal: to even
                         0.0000005f, 1e-7f,       -1e-7f,      123456.789f, 3.14159265f,
                         16777216.0f, 9.2233715e18f, 1e20f,     3.4028235e38f, -3.4028235e38f,
                         1.17549435e-38f, 1e-45f,  2.5e-6f,     999999.9999f, 0.1f};
  for (float v : cases) EXPECT_EQ(fastFloat(v), printfFloat(v)) << v;

  // Random bit patterns over every exponent, and values where the decimals matter most.
  std::mt19937 rng(12345);
  // The fixed seed makes each run test the same values, and the failing bit pattern is printed so
  // that it can be tried alone.
  for (int i = 0; i < 200000; i++) {
    uint32_t bits = rng();
    float v;
    memcpy(&v, &bits, sizeof v);
    // Infinities and NaN are left out because the two differ there on purpose: printf writes
    // words, the writer writes zero.
    if (!std::isfinite(v)) continue;
    ASSERT_EQ(fastFloat(v), printfFloat(v)) << bits;
  }
  std::uniform_real_distribution<float> small(-1000.0f, 1000.0f);
  for (int i = 0; i < 200000; i++) {
    float v = small(rng);
    ASSERT_EQ(fastFloat(v), printfFloat(v)) << v;
  }
}

TEST(CsvWriter, NonFiniteFloatsAreWrittenAsZero) {
  EXPECT_EQ(fastFloat(std::numeric_limits<float>::infinity()), "0.000000");
  EXPECT_EQ(fastFloat(-std::numeric_limits<float>::infinity()), "0.000000");
  EXPECT_EQ(fastFloat(std::numeric_limits<float>::quiet_NaN()), "0.000000");
}

TEST(CsvWriter, IntsFormatAsPrintfDoes) {
  // The smallest int is written as a subtraction because 2147483648 on its own doesn't fit an int.
  const int cases[] = {0, 1, -1, 9, 10, 420, 2147483647, -2147483647 - 1, 4002199};
  for (int v : cases) {
    char text[kNPnumberTextMax];
    char expected[32];
    snprintf(expected, sizeof expected, "%d", v);
    EXPECT_EQ(npFormatInt(text, v), (int)strlen(expected));
    EXPECT_STREQ(text, expected);
  }
}

TEST(CsvWriter, StreamsInBlocksAndReportsAFailedWrite) {
  // Small enough that the 7890 bytes of rows below cross the block limit many times.
  npSetFileBlockSize(64);
  // In memory the text grows as needed.
  NPcsvWriter mem;
  // A null save file selects memory: nothing is written out, and npCsvWriterText gives the whole
  // text.
  ASSERT_TRUE(npCsvWriterInit(&mem, nullptr, 16, nullptr));
  std::string expected;
  for (int i = 0; i < 1000; i++) {
    std::string row = "row " + std::to_string(i) + "\n";
    ASSERT_TRUE(npCsvWriterPut(&mem, row.data(), row.size()));
    expected += row;
  }
  EXPECT_EQ(std::string(npCsvWriterText(&mem)), expected);
  EXPECT_EQ(mem.total, (long long)expected.size());
  npCsvWriterFree(&mem);

  // To a file it writes out whenever a block waits, so the buffer stays one block plus slack.
  NPtempDir dir;
  std::string path = dir.file("rows.csv");
  NPsaveFile save;
  ASSERT_TRUE(npSaveOpen(&save, path.c_str(), nullptr));
  NPcsvWriter out;
  ASSERT_TRUE(npCsvWriterInit(&out, &save, 16, nullptr));
  for (int i = 0; i < 1000; i++) {
    std::string row = "row " + std::to_string(i) + "\n";
    ASSERT_TRUE(npCsvWriterPut(&out, row.data(), row.size()));
    // Rows are at most 8 bytes here, so a buffer that is written out at 64 stays within this
    // bound.
    EXPECT_LE(out.length, 64u + 16u);
  }
  // Writes out the last rows, which may not fill a block. It has to come before the commit, or the
  // end of the file would be lacking.
  EXPECT_TRUE(npCsvWriterFinish(&out));
  EXPECT_EQ(out.total, (long long)expected.size());
  npCsvWriterFree(&out);
  ASSERT_TRUE(npSaveCommit(&save, nullptr));
  EXPECT_EQ(npTestReadFile(path), expected);

  // A write that fails (the disk fills after 100 bytes) stops the writer and keeps its error.
  NPoutputCapture quiet;
  NPfailingWrites full(100);
  ASSERT_TRUE(npSaveOpen(&save, path.c_str(), nullptr));
  NPcsvWriter bad;
  ASSERT_TRUE(npCsvWriterInit(&bad, &save, 16, nullptr));
  bool ok = true;
  // 100 rows of 16 bytes are far more than the disk takes, so the loop ends through a failed put
  // rather than its count.
  for (int i = 0; i < 100 && ok; i++) ok = npCsvWriterPut(&bad, "0123456789abcdef", 16);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.error, ENOSPC);
  // total counts the bytes that reached the file, including the part of a block that still fitted,
  // and not the bytes handed to the writer.
  EXPECT_EQ(bad.total, 100);
  // The failure sticks: later flushes and reservations are refused as well, so a caller may check
  // once at the end.
  EXPECT_FALSE(npCsvWriterFlush(&bad));
  EXPECT_EQ(npCsvWriterReserve(&bad, 1), nullptr);
  npCsvWriterFree(&bad);
  // The commit refuses a save with a failed write, so the path still holds the rows from the part
  // above.
  EXPECT_FALSE(npSaveCommit(&save, nullptr));
  EXPECT_EQ(npTestReadFile(path), expected) << "the earlier file is kept";
  npSetFileBlockSize(0);
}

}  // namespace
