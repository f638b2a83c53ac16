// The track loading thread: a file larger than the ring, file swaps while it runs, failed opens
// and the end of the run.
#include <cstring>
#include <string>
#include <vector>

#include "ch_util.h"
#include "app/init.h"

namespace {

// Column 1 holds the row number, counted from 1.
std::string npTestCountingTrack(int rows) {
  // Rows count from 1 but slots from 0, so on the first pass through the ring, row r is stored in
  // slot r - 1. The tests below rely on that offset.
  return npTestTrackText(2, rows, [](int r, int c) { return c == 1 ? r : 0; });
}

TEST_F(ChTest, FullRingWaitsForPlaybackBeforeAnyoneSubscribes) {
  std::string file = writeFile("big.csv", npTestCountingTrack(70000));
  npLoadChTracks(file.c_str(), data_);
  ASSERT_TRUE(npTestWaitFor([this] { return ch_->channelWriteIndex.load() == 65534; }));
  // The write index has already reached its stopping point, so the pause gives a loader that does
  // not wait enough time to go past it and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ch_->channelWriteIndex.load(), 65534) << "the next slot is the one being played";
  EXPECT_TRUE(gChLoadThreadActive.load());
  EXPECT_EQ(ch_->channelDataSize.load(), 65534);
  NPchTrackSet* set = ch_->tracks.load();
  // Slot 65533 holds row 65534, the last row stored before the loader has to wait for playback to
  // move on.
  EXPECT_EQ(set->intTracks[1][65533], 65534);
  EXPECT_EQ(set->intTracks[1][65534], 0) << "slot 65534 is not written";
}

TEST_F(ChTest, LargeFileWrapsLoopsAndResumesAtItsFirstRow) {
  addRow(1, 1, "translate_x");
  NPnode* node = pin(1);
  std::string file = writeFile("qaroch0001.csv", npTestCountingTrack(70000));
  npLoadChTracks(file.c_str(), data_);
  // Subscribing comes after the ring has filled to its stopping point, so the first step is taken
  // modulo a known data size of 65534. A partly filled ring would give a different first row.
  ASSERT_TRUE(npTestWaitFor([this] { return ch_->channelWriteIndex.load() == 65534; }));
  npChSubscribeNode(node, data_);
  frame(1);
  // 65535 mod 65534: the second row
  EXPECT_EQ(node->translate.x, 2.0f);
  // slot 65534 written, the write index goes round to 0
  ASSERT_TRUE(npTestWaitFor([this] {
    // The data size reaches the full ring only when the last slot is written. A write index below
    // 10 shows that the loader then went round and stopped again close behind the reader, now at
    // slot 1.
    return ch_->channelDataSize.load() == kNPtrackSamples && ch_->channelWriteIndex.load() < 10;
  }));

  // The list starts with row 2, which the first frame has already applied.
  std::vector<int> played = {2};
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (played.size() < 70200 && std::chrono::steady_clock::now() < end) {
    // The write index is sampled before the read index, which moves only in this thread's own
    // frames, so a loader that writes meanwhile makes the count too low and not too high. With
    // write 5 and read 1 the count is 3: slots 2, 3 and 4.
    int write = ch_->channelWriteIndex.load();
    // slots stored and not yet played (the loader waits with write == read: a full ring)
    int ready = (write - ch_->channelReadIndex.load() - 1 + 2 * kNPtrackSamples) % kNPtrackSamples;
    // Playback is driven by a test clock and can outrun the loader. Without this wait it could
    // reach slots that still hold rows from the pass before.
    if (ready < 200) {  // let the loading thread keep ahead
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    frame(61);
    int value = (int)node->translate.x;
    // Neighbouring rows differ, also where row 70000 meets row 1, so an unchanged value means that
    // no step was taken and it is not recorded twice.
    if (value != played.back()) played.push_back(value);
  }
  ASSERT_EQ(played.size(), 70200u);
  // every row in order, row 70000 followed by row 1 of the next pass
  for (size_t i = 0; i < played.size(); i++) {
    // Playback began at row 2: i = 0 expects 2, i = 69998 expects 70000 and i = 69999 expects 1,
    // the start of the next pass.
    int expect = (int)((i + 1) % 70000) + 1;
    ASSERT_EQ(played[i], expect) << "at " << i;
  }
  EXPECT_NE(out_->text().find("LOOPING AT END OF TRACK\n"), std::string::npos);
  EXPECT_TRUE(gChLoadThreadActive.load()) << "a file that fills the ring streams for ever";
}

TEST_F(ChTest, FailedOpenWithoutAThreadSwitchesToOsc) {
  npLoadChTracks(path("none.csv").c_str(), data_);
  EXPECT_EQ(ch_->source.sourceMode.load(), kNPtrackSourceOSC);
  EXPECT_FALSE(gChLoadThreadActive.load());
  // With no loader running, a failed open must not start one, so the thread handle stays 0.
  EXPECT_EQ(ch_->loaderThread, 0);
  EXPECT_NE(out_->text().find("warn 7888 - could not open file: " + path("none.csv")),
            std::string::npos);
}

TEST_F(ChTest, FailedOpenWhileTheThreadWaitsEndsIt) {
  std::string file = writeFile("big.csv", npTestCountingTrack(70000));
  npLoadChTracks(file.c_str(), data_);
  // The loader has to be waiting on a full ring before the bad path is given, because this is the
  // state in which it reads no further line and must be woken to see the change.
  ASSERT_TRUE(npTestWaitFor([this] { return ch_->channelWriteIndex.load() == 65534; }));
  npLoadChTracks(path("none.csv").c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd(10)) << "the thread is not left waiting for a line that never comes";
  EXPECT_EQ(ch_->source.sourceMode.load(), kNPtrackSourceOSC);
  EXPECT_EQ(ch_->source.trackFile, nullptr) << "the thread closed the file it read";
  EXPECT_EQ(npChTrackCount(ch_), 2) << "the samples in the buffer stay";
  EXPECT_NE(out_->text().find("..npCircularBufferLoadLoop exit"), std::string::npos);
}

TEST_F(ChTest, NewFileHandedToTheRunningThread) {
  std::string big = writeFile("big.csv", npTestCountingTrack(70000));
  std::string other = writeFile("other.csv", npTestTrackText(4, 30, [](int r, int c) {
                                  return c == 3 ? 5000 + r : 0;
                                }));
  npLoadChTracks(big.c_str(), data_);
  ASSERT_TRUE(npTestWaitFor([this] { return ch_->channelWriteIndex.load() == 65534; }));
  // The handle is kept to compare after the second load. A loader that had been ended and started
  // again could show a different one.
  long thread = ch_->loaderThread;
  npLoadChTracks(other.c_str(), data_);
  // The 30 rows of the second file do not fill the ring, so the loader reaches the end of the file
  // and ends by itself.
  ASSERT_TRUE(waitLoaderEnd(10));
  EXPECT_EQ(ch_->loaderThread, thread) << "no second thread was started";
  EXPECT_EQ(npChTrackCount(ch_), 4) << "the new file's header gives the new columns";
  NPchTrackSet* set = ch_->tracks.load();
  EXPECT_EQ(set->intTracks[3][0], 5001) << "the new file starts at slot 0, header passed over";
  EXPECT_EQ(set->intTracks[3][29], 5030);
  EXPECT_EQ(ch_->channelWriteIndex.load(), 30);
  EXPECT_EQ(ch_->channelDataSize.load(), 30);
  EXPECT_EQ(ch_->source.trackFile, nullptr);
  EXPECT_STREQ(ch_->source.trackPath, other.c_str());

  addRow(1, 3, "rotate_y");
  NPnode* node = pin(1);
  npChSubscribeNode(node, data_);
  frame(1);
  // The read index has not moved before this subscription, so the first step lands on slot 65535 %
  // 30 = 15, which holds row 16: 5016.
  EXPECT_EQ(node->rotate.y, 5000.0f + 65535 % 30 + 1);
}

TEST_F(ChTest, SwappingFilesWhilePlayingIsSafe) {
  // Three files of different widths and lengths; column 1 says which file and row.
  const int widths[] = {2, 5, 3};
  // The first file overfills the ring and keeps the loader waiting, while the other two end on
  // their own. The swaps therefore meet a running, a waiting and an ended loader.
  const int lengths[] = {70000, 40, 3000};
  std::vector<std::string> files;
  for (int k = 0; k < 3; k++)
    files.push_back(writeFile("swap" + std::to_string(k) + ".csv",
                              npTestTrackText(widths[k], lengths[k], [k](int r, int c) {
                                // The file number takes the hundred thousands and the row the
                                // rest, so 200040 is row 40 of the second file. The longest file
                                // has 70000 rows, so the two parts cannot overlap, and a float
                                // holds these values exactly.
                                return c == 1 ? (k + 1) * 100000 + r : c;
                              })));
  addRow(1, 1, "translate_x");
  addRow(1, 4, "scale_z");  // only the widest file has this column
  addRow(1, 1, "color_index");
  std::vector<NPnode*> nodes;
  for (int i = 0; i < 8; i++) {
    nodes.push_back(pin(1));
    nodes.back()->translate.x = 0.0f;  // placed roots start away from 0
  }
  for (NPnode* n : nodes) npChSubscribeNode(n, data_);

  // Takes the value apart again: 200040 gives k = 1 and r = 40, which passes, while 200041 fails
  // because that file has 40 rows.
  auto valid = [&](int v) {
    if (v == 0) return true;  // a slot of a fresh set not yet written
    int k = v / 100000 - 1, r = v % 100000;
    return k >= 0 && k < 3 && r >= 1 && r <= lengths[k];
  };
  const int rounds = 400;
  for (int round = 0; round < rounds; round++) {
    npLoadChTracks(files[round % 3].c_str(), data_);
    // The number of frames between swaps runs from 1 to 40, for example 1, 8 and 15 in the first
    // rounds, so the handovers come at different points of playback and loading.
    int frames = 1 + (round * 7) % 40;
    for (int f = 0; f < frames; f++) {
      frame(61);
      for (NPnode* n : nodes) {
        ASSERT_TRUE(valid((int)n->translate.x)) << n->translate.x << " round " << round;
        // Both properties are fed from column 1, so a difference would mean that one frame mixed
        // two samples or two track sets.
        ASSERT_EQ((int)n->translate.x, n->color_index);
        // Column 4 can give 4, or 0 from a slot not yet written, and 1 is the value from before
        // that column was first applied. Anything else was read from outside the widest file's
        // data.
        ASSERT_TRUE(n->scale.z == 0.0f || n->scale.z == 1.0f || n->scale.z == 4.0f) << n->scale.z;
      }
    }
    // Every tenth round sleeps 0, 1 or 2 ms of real time, which lets the loader get further before
    // the next swap.
    if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
  }
  std::string text = out_->text();
  int started = 0;
  for (size_t p = text.find("thread has started"); p != std::string::npos;
       p = text.find("thread has started", p + 1))
    started++;
  // A start is printed when no loader is running to take the file. Fewer than 200 starts in 400
  // rounds means that more than half of the loads were handed over.
  EXPECT_LT(started, rounds / 2) << "most loads were handed to the running thread";
  // the last file wins once the thread has taken it
  npLoadChTracks(files[1].c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd(30));
  EXPECT_EQ(npChTrackCount(ch_), 5);
  // A hundred steps go round the 40 rows more than twice, so the value checked below comes from
  // the last file and not from a set that was replaced.
  for (int f = 0; f < 100; f++) frame(61);
  int v = (int)nodes[0]->translate.x;
  EXPECT_TRUE(v > 200000 && v <= 200040) << v;
}

TEST_F(ChTest, EndOfRunStopsAndJoinsTheThread) {
  std::string file = writeFile("big.csv", npTestCountingTrack(70000));
  npLoadChTracks(file.c_str(), data_);
  ASSERT_TRUE(npTestWaitFor([this] { return ch_->channelWriteIndex.load() == 65534; }));
  // a file handed over and not yet taken is closed too
  npLoadChTracks(file.c_str(), data_);
  // The loader is stopped while it may be waiting on a full ring, a wait that would not end
  // without playback. The time limit catches a join that hangs on it.
  auto start = std::chrono::steady_clock::now();
  npStopThreads(data_);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(gChLoadThreadActive.load());
  EXPECT_EQ(ch_->loaderThread, 0);
  EXPECT_EQ(ch_->source.trackFile, nullptr);
  EXPECT_EQ(ch_->source.pendingFile, nullptr);
  EXPECT_EQ(ch_->tracks.load(), nullptr);
  EXPECT_NE(out_->text().find("..npCircularBufferLoadLoop exit"), std::string::npos);
  // the record is still usable: another load starts a thread again
  npLoadChTracks(writeFile("small.csv", npTestCountingTrack(5)).c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd());
  EXPECT_EQ(ch_->channelWriteIndex.load(), 5);
}

TEST_F(ChTest, EmptyTrackFileEndsTheLoad) {
  npLoadChTracks(writeFile("empty.csv", "").c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd());
  // Without a header line there are no columns, so the row bound to column 0 has nothing to read
  // and the node keeps its 3.0.
  EXPECT_EQ(npChTrackCount(ch_), 0);
  EXPECT_EQ(ch_->channelWriteIndex.load(), 0);
  addRow(1, 0, "translate_x");
  NPnode* node = pin(1);
  node->translate.x = 3.0f;
  npChSubscribeNode(node, data_);
  for (int i = 0; i < 10; i++) frame(61);
  EXPECT_EQ(node->translate.x, 3.0f);
}

}  // namespace
