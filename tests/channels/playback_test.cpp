// Start-up of the channel record, the channel clock, storing rows and the per-frame playback.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ch_util.h"

namespace {

TEST_F(ChTest, StartUpState) {
  EXPECT_EQ(ch_->fileNumber, 1);
  EXPECT_EQ(ch_->newSample, 1);
  EXPECT_EQ(ch_->channelReadIndex.load(), kNPtrackReadStart);
  EXPECT_EQ(ch_->channelWriteIndex.load(), 0);
  EXPECT_EQ(ch_->channelDataSize.load(), 1);
  EXPECT_EQ(ch_->period, 60);
  // 31536000000 ms is 365 days, which keeps the first step out of reach until a subscription
  // brings nextTime to the present.
  EXPECT_EQ(ch_->nextTime, npChClock() + 31536000000LL);
  EXPECT_EQ(ch_->tracks.load(), nullptr);
  EXPECT_EQ(ch_->chMapCount, 0);
  EXPECT_EQ(ch_->pause, 0);
  for (NPchPropList* list : {&ch_->floatList, &ch_->ubyteList, &ch_->intList}) {
    EXPECT_EQ(list->count, 0);
    // An empty list has its next pointer at its first entry, so count and next have to move
    // together when entries are added.
    EXPECT_EQ(list->next, &list->address[0]);
  }
}

TEST_F(ChTest, ClockIsThePlatformClockInMilliseconds) {
  // npTestNowMs gives a reference to the time behind the test clock, so the tests move time by
  // assignment and do not sleep.
  npTestNowMs() = 123456789;
  EXPECT_EQ(npChClock(), 123456789);
  npTestNowMs() += 61;
  EXPECT_EQ(npChClock(), 123456850);
}

TEST_F(ChTest, StoreRowKeepsEachValueAsFloatByteAndInt) {
  NPchTrackSet* set = CreateTracks(4, data_);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 4);
  // The track pointers are followed by a NULL, so a set of 4 columns has an entry at index 4.
  EXPECT_EQ(set->floatTracks[4], nullptr);
  char a[] = "300", b[] = "-1", c[] = "2.75", d[] = "abc";
  char* fields[] = {a, b, c, d, nullptr};
  ASSERT_TRUE(npChStoreRow(4, 9, set->floatTracks, set->ubyteTracks, set->intTracks, fields));
  EXPECT_FLOAT_EQ(set->floatTracks[0][9], 300.0f);
  // The byte form keeps the low 8 bits: 300 - 256 = 44, and -1 becomes 255 below.
  EXPECT_EQ(set->ubyteTracks[0][9], 44);
  EXPECT_EQ(set->intTracks[0][9], 300);
  EXPECT_EQ(set->ubyteTracks[1][9], 255);
  EXPECT_EQ(set->intTracks[1][9], -1);
  EXPECT_FLOAT_EQ(set->floatTracks[2][9], 2.75f);
  EXPECT_EQ(set->intTracks[2][9], 2);
  EXPECT_EQ(set->intTracks[3][9], 0);

  char* shortRow[] = {a, nullptr};  // missing columns store 0
  // The 5 stands in the slot beforehand, so the 0 expected below proves that a missing column is
  // written and not skipped.
  set->intTracks[2][10] = 5;
  ASSERT_TRUE(npChStoreRow(4, 10, set->floatTracks, set->ubyteTracks, set->intTracks, shortRow));
  EXPECT_EQ(set->intTracks[0][10], 300);
  EXPECT_EQ(set->intTracks[2][10], 0);

  // A NULL row, a slot one past the ring and a negative slot are all refused. The slots run from 0
  // to kNPtrackSamples - 1.
  EXPECT_FALSE(npChStoreRow(4, 11, set->floatTracks, set->ubyteTracks, set->intTracks, nullptr));
  EXPECT_FALSE(npChStoreRow(4, kNPtrackSamples, set->floatTracks, set->ubyteTracks,
                            set->intTracks, fields));
  EXPECT_FALSE(npChStoreRow(4, -1, set->floatTracks, set->ubyteTracks, set->intTracks, fields));
  // This set was made by the test and not handed to the channel record, so the test frees it.
  npChFreeTracks(set);
}

TEST_F(ChTest, TrackFileHeaderGivesTheColumnCount) {
  // The spare comma at the end of the header is the character the line reader removes. Four names
  // remain, and the data row goes to slot 0.
  std::string file = writeFile("t.csv", "track_id,a,b,c,\n300,1,2,3,\n");
  npLoadChTracks(file.c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd());
  ASSERT_EQ(npChTrackCount(ch_), 4);
  NPchTrackSet* set = ch_->tracks.load();
  EXPECT_FLOAT_EQ(set->floatTracks[0][0], 300.0f);
  EXPECT_EQ(set->ubyteTracks[0][0], 44);
  EXPECT_EQ(set->intTracks[0][0], 300);
  EXPECT_EQ(set->intTracks[3][0], 3);
  EXPECT_EQ(ch_->channelWriteIndex.load(), 1);
  std::string text = out_->text();
  EXPECT_NE(text.find("..track loading thread has started"), std::string::npos);
  EXPECT_NE(text.find("..npCircularBufferLoadLoop exit"), std::string::npos);
  EXPECT_LT(text.find("..track loading thread has started"),
            text.find("..npCircularBufferLoadLoop exit"));
}

// A 100-sample file whose column 1 holds the sample's slot number.
class ChPlayTest : public ChTest {
 protected:
  // The base fixture runs first because addRow, pin and writeFile use what it sets up. The map
  // rows are added before the pin and the file, and the subscription is left to each test.
  void SetUp() override {
    ChTest::SetUp();
    addRow(1, 1, "translate_x");
    addRow(1, 2, "color_b");
    addRow(1, 9, "translate_y");  // no such column: left alone
    node_ = pin(1);
    node_->translate.y = 7.5f;
    std::string file =
        writeFile("qaroch0001.csv", npTestTrackText(3, 100, [](int r, int c) {
                    // Slot s holds s in column 1 and 201 + s in column 2. As a color byte the
                    // second wraps from slot 55 on, where 256 becomes 0.
                    return c == 1 ? r - 1 : c == 2 ? 200 + r : 0;
                  }));
    npLoadChTracks(file.c_str(), data_);
    // Waiting for the loader to end fixes the data size at 100, so the order of slots in the tests
    // does not depend on thread timing.
    ASSERT_TRUE(waitLoaderEnd());
  }
  NPnode* node_ = nullptr;
};

TEST_F(ChPlayTest, NothingAdvancesBeforeANodeSubscribes) {
  // Fifty seconds of clock time go by in steps far longer than the period, so a step that was only
  // waiting for time would show.
  for (int i = 0; i < 50; i++) frame(1000);
  EXPECT_EQ(ch_->channelReadIndex.load(), kNPtrackReadStart);
  EXPECT_EQ(node_->translate.x, 0.0f);
  EXPECT_EQ(out_->text().find("Reading "), std::string::npos);
}

TEST_F(ChPlayTest, PlaysTheDocumentedSequence) {
  npChSubscribeNode(node_, data_);
  std::vector<int> played;
  for (int i = 0; i < 300; i++) {
    // A step needs the clock to be later than nextTime, not equal to it. The extra 1 ms on the
    // first frame makes each later frame of 60 ms fall due as well.
    frame(i == 0 ? 1 : 60);
    played.push_back((int)node_->translate.x);
  }
  std::vector<int> expect;
  // The first step goes to slot 65535 % 100 = 35. Slots 35 to 99 give 65 values, and after them
  // playback goes round from 0.
  for (int s = 35; s < 100; s++) expect.push_back(s);
  while (expect.size() < 300) expect.push_back((int)(expect.size() - 65) % 100);
  EXPECT_EQ(played, expect);
  // The 300th value is (299 - 65) % 100 = 34, so the color from the same slot is 200 + 34 + 1 =
  // 235.
  EXPECT_EQ(node_->color.b, (unsigned char)(200 + played.back() + 1));
  EXPECT_EQ(node_->translate.y, 7.5f) << "a track column the file lacks changes nothing";
  EXPECT_NE(out_->text().find("Reading 35, channelWriteIndex 100, channelDataSize 100\n"),
            std::string::npos);
}

TEST_F(ChPlayTest, OneSamplePerPeriod) {
  npChSubscribeNode(node_, data_);
  frame(0);
  EXPECT_EQ(node_->translate.x, 0.0f) << "due only once the clock has passed nextTime";
  frame(1);
  EXPECT_EQ(node_->translate.x, 35.0f);
  // nextTime moves on by one period from its own old value and not from the frame's clock. With
  // the subscription at 0 and a step at 1 it is now 60, so the frame at 60 holds and the one at 61
  // steps.
  frame(59);
  EXPECT_EQ(node_->translate.x, 35.0f) << "60 ms after the last step is not yet later";
  frame(1);
  EXPECT_EQ(node_->translate.x, 36.0f);
}

TEST_F(ChPlayTest, ALateFrameAdvancesOneStep) {
  npChSubscribeNode(node_, data_);
  frame(1);
  ASSERT_EQ(node_->translate.x, 35.0f);
  frame(300);
  EXPECT_EQ(node_->translate.x, 36.0f) << "one step however late";
  // the following frames step once each until the clock has caught up
  std::vector<int> played;
  for (int i = 0; i < 6; i++) {
    // The clock stands at 301 and nextTime at 120 after the late step. Steps at the same clock
    // time raise it to 180, 240, 300 and 360, and with 360 still ahead the last two frames hold at
    // 40.
    frame(0);
    played.push_back((int)node_->translate.x);
  }
  EXPECT_EQ(played, (std::vector<int>{37, 38, 39, 40, 40, 40}));
}

TEST_F(ChPlayTest, PauseHoldsAndResumesFromItsMoment) {
  npChSubscribeNode(node_, data_);
  frame(1);
  frame(60);
  ASSERT_EQ(node_->translate.x, 36.0f);
  EXPECT_EQ(npChPause(data_), 1);
  EXPECT_NE(out_->text().find("pause: 1\n"), std::string::npos);
  // The value is set by hand, so a sample applied again during the pause would overwrite it even
  // if the slot had not moved.
  node_->color.b = 9;
  for (int i = 0; i < 40; i++) frame(100);
  EXPECT_EQ(node_->translate.x, 36.0f);
  EXPECT_EQ(node_->color.b, 9) << "nothing is applied while paused";
  EXPECT_EQ(npChPause(data_), 0);
  EXPECT_NE(out_->text().find("pause: 0\n"), std::string::npos);
  // Four seconds have passed in the pause, yet no step is due at once. Resuming sets nextTime to
  // the current clock, so the missed time is not caught up.
  frame(0);
  EXPECT_EQ(node_->translate.x, 36.0f);
  frame(1);
  EXPECT_EQ(node_->translate.x, 37.0f);
  frame(59);
  EXPECT_EQ(node_->translate.x, 37.0f);
  frame(1);
  EXPECT_EQ(node_->translate.x, 38.0f);
}

TEST_F(ChPlayTest, AShorterFileAfterALongerOnePlaysRound) {
  npChSubscribeNode(node_, data_);
  for (int i = 0; i < 20; i++) frame(61);
  std::string file = writeFile("short.csv", npTestTrackText(2, 50, [](int r, int c) {
                                 return c == 1 ? 1000 + r : 0;
                               }));
  npLoadChTracks(file.c_str(), data_);
  ASSERT_TRUE(waitLoaderEnd());
  EXPECT_EQ(npChTrackCount(ch_), 2);
  // Values are collected only after the loader has ended, so a value from 0 to 99 in the set would
  // show that the old file was still being played.
  std::set<int> seen;
  // With 50 rows, 200 steps go round four times, enough to meet each row wherever playback happens
  // to enter the new file.
  for (int i = 0; i < 200; i++) {
    frame(61);
    seen.insert((int)node_->translate.x);
  }
  // every row of the new file plays, and nothing else once it has begun
  for (int r = 1; r <= 50; r++) EXPECT_EQ(seen.count(1000 + r), 1u) << r;
  for (int v : seen) EXPECT_TRUE(v > 1000 && v <= 1050) << v;
}

}  // namespace
