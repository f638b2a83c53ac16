// The message queue: what is printed, what reaches the console, and posts from many threads.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/init.h"
#include "core/msg.h"
#include "support/fixture.h"

namespace {

// A record past start-up: posts are printed and queued.
class MsgQueue : public NPdataTest {
 protected:
  // The base SetUp has to run first because it supplies data_ and out_. Draining the queue and
  // clearing the captured text gives every test queIndex 0 and empty output, which the exact
  // counts and whole-text comparisons below rely on.
  void SetUp() override {
    NPdataTest::SetUp();
    data_->ctrl.startupPrint = 0;
    npUpdateMsgQue(data_);  // anything start-up queued
    out_->clear();
  }
  NPconsole& console() { return data_->io.gl.overlay.console; }
};

std::string numbered(int i) { return "msg " + std::to_string(i); }

// 249 is the largest frame that fits: the queue restarts when a post arrives with queIndex at
// kNPmsgQueMax - 1, and posting does not move queIndex back until npUpdateMsgQue hands the frame
// over.
TEST_F(MsgQueue, FrameOf249MessagesReachesTheConsoleInOrder) {
  for (int i = 1; i <= 249; i++) npPostMsg(numbered(i).c_str(), kNPmsgStatus, data_);
  EXPECT_EQ(data_->io.msg.queIndex, 249);
  npUpdateMsgQue(data_);
  EXPECT_EQ(data_->io.msg.queIndex, 0);

  std::vector<std::string> lines = npTestConsoleLines(data_);
  ASSERT_EQ(lines.size(), (size_t)kNPconsoleLines);  // the ring keeps the newest 40
  // Lines come back oldest first. With 249 posts and 40 kept, the oldest survivor is 249 - 40 + 1
  // = 210, so k = 0 is "msg 210" and k = 39 is "msg 249".
  for (int k = 0; k < kNPconsoleLines; k++) EXPECT_EQ(lines[k], numbered(210 + k));
  EXPECT_EQ(npTestConsoleNewest(data_), numbered(249));

  std::vector<std::string> printed = out_->lines();
  ASSERT_EQ(printed.size(), 249u);
  for (int i = 1; i <= 249; i++) EXPECT_EQ(printed[i - 1], numbered(i));
}

TEST_F(MsgQueue, The250thMessageWarnsThenPrintsAndRestartsTheQueue) {
  for (int i = 1; i <= 252; i++) npPostMsg(numbered(i).c_str(), kNPmsgStatus, data_);

  std::vector<std::string> printed = out_->lines();
  // 252 messages plus one warning. Up to 249, message n sits at index n - 1; the warning takes
  // index 249, so from there on message n sits at index n.
  ASSERT_EQ(printed.size(), 253u);
  EXPECT_EQ(printed[248], numbered(249));
  EXPECT_EQ(printed[249], "WARNING 8888 - kNPmsgQueMax discarding messages");
  EXPECT_EQ(printed[250], numbered(250));  // the message itself is not lost from the output
  EXPECT_EQ(printed[252], numbered(252));

  // The restart drops the 249 messages already waiting, so those reach the output but not the
  // console. The message that triggered it becomes the first of the new queue.
  EXPECT_EQ(npTestQueued(data_), (std::vector<std::string>{numbered(250), numbered(251),
                                                           numbered(252)}));
  npUpdateMsgQue(data_);
  std::vector<std::string> lines = npTestConsoleLines(data_);
  ASSERT_EQ(lines.size(), 3u);  // the frame shows only the messages from the 250th on
  EXPECT_EQ(lines[0], numbered(250));
  EXPECT_EQ(lines[2], numbered(252));
}

struct LengthCase {
  size_t length;
  // True when the post must also print the 8889 notice. The cases place the limit between 254 and
  // 255 characters.
  bool tooLong;
};

class MsgLength : public MsgQueue, public ::testing::WithParamInterface<LengthCase> {};

// Three different cuts apply to one text: the output gets all of it, the queue at most
// kNPmsgLengthMax characters, and the console line at most kNPconsoleLineLength.
TEST_P(MsgLength, LongTextIsPrintedWholeAndQueuedCut) {
  const LengthCase c = GetParam();
  std::string text;
  // The cycling alphabet makes a cut or shift at the wrong place visible, which a run of one
  // letter would hide.
  for (size_t i = 0; i < c.length; i++) text += (char)('a' + i % 26);
  // a formatted post (a long title or path through "%s") is the same message
  for (bool formatted : {false, true}) {
    SCOPED_TRACE(formatted ? "npPostMsgf" : "npPostMsg");
    out_->clear();
    // The text is split in two so the formatter has to join it: length 81 becomes 40 and 41
    // characters, and length 0 becomes two empty strings.
    if (formatted)
      npPostMsgf(kNPmsgErr, data_, "%s%s", text.substr(0, c.length / 2).c_str(),
                 text.substr(c.length / 2).c_str());
    else
      npPostMsg(text.c_str(), kNPmsgErr, data_);

    // The notice follows the full text on a line of its own and quotes only the first 30
    // characters, here the alphabet followed by "abcd".
    std::string expected = text + "\n";
    if (c.tooLong)
      expected += "err 8889 - kNPmsgLengthMax exceeded: " + text.substr(0, 30) + "\n";
    EXPECT_EQ(out_->text(), expected);

    // An index of 1 shows that the notice itself is printed but not queued. Slots are filled from
    // 1, so the first message after a drain is in que[1].
    ASSERT_EQ(data_->io.msg.queIndex, 1);
    EXPECT_EQ(std::string(data_->io.msg.que[1]), text.substr(0, kNPmsgLengthMax));

    // This also empties the queue for the second pass of the loop, which again expects queIndex to
    // be 1.
    npUpdateMsgQue(data_);
    EXPECT_EQ(npTestConsoleNewest(data_), text.substr(0, kNPconsoleLineLength));
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, MsgLength,
                         ::testing::Values(LengthCase{0, false}, LengthCase{80, false},
                                           LengthCase{81, false}, LengthCase{254, false},
                                           LengthCase{255, true}, LengthCase{256, true},
                                           LengthCase{300, true}, LengthCase{5000, true}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                           // The suffix becomes part of the test name, so it must be unique per
                           // case and use only letters, digits and underscores.
                           return "Length" + std::to_string(info.param.length);
                         });

TEST_F(MsgQueue, AShortLineClearsWhatALongerOneLeftInTheRing) {
  std::string wide(80, 'x');
  // One wide line for each slot, so whichever slot "ok" lands in already holds old text.
  for (int i = 0; i < kNPconsoleLines; i++) npPostMsg(wide.c_str(), kNPmsgStatus, data_);
  npUpdateMsgQue(data_);
  npPostMsg("ok", kNPmsgStatus, data_);
  npUpdateMsgQue(data_);
  const char* line = console().lines[console().lineIndex];
  EXPECT_STREQ(line, "ok");
  // EXPECT_STREQ stops at the terminator, so leftover x's behind it need this check. The bound is
  // inclusive: a line has room for kNPconsoleLineLength characters plus a terminator.
  for (int i = 2; i <= kNPconsoleLineLength; i++) EXPECT_EQ(line[i], '\0') << i;
}

TEST_F(MsgQueue, ASilentMessageIsNeitherPrintedNorShown) {
  npPostMsg("quiet", kNPmsgSilent, data_);
  EXPECT_EQ(out_->text(), "");
  EXPECT_EQ(data_->io.msg.queIndex, 0);
}

TEST_F(MsgQueue, PostedTextIsNeverAFormat) {
  // Used as a format, %s and %d would fetch arguments that were not passed, and %n would write
  // through one.
  const char* text = "100% done %s %d %n";
  npPostMsg(text, kNPmsgStatus, data_);
  EXPECT_EQ(out_->text(), std::string(text) + "\n");
  EXPECT_EQ(npTestQueued(data_), std::vector<std::string>{text});
  npPostMsg(nullptr, kNPmsgStatus, data_);  // nothing to print but the line end
  EXPECT_EQ(out_->text(), std::string(text) + "\n\n");
}

TEST_F(MsgQueue, NullRecordMeansTheGlobalOne) {
  npPostMsg("through gData", kNPmsgStatus, nullptr);
  EXPECT_EQ(npTestQueued(data_), std::vector<std::string>{"through gData"});
}

TEST_F(MsgQueue, DatabaseConsoleShowsOnlyConsoleOutput) {
  // In this mode a kNPmsgDB post is still printed but does not enter the queue, while
  // kNPmsgConsole posts do both.
  console().mode = kNPconsoleModeDB;
  npPostMsg("before", kNPmsgConsole, data_);
  npPostMsg("db status", kNPmsgDB, data_);
  npPostMsg("db menu line", kNPmsgConsole, data_);
  EXPECT_EQ(out_->text(), "before\ndb status\ndb menu line\n");
  EXPECT_EQ(npTestQueued(data_), (std::vector<std::string>{"before", "db menu line"}));
  npUpdateMsgQue(data_);
  EXPECT_EQ(npTestConsoleLines(data_), (std::vector<std::string>{"before", "db menu line"}));
}

TEST_F(MsgQueue, StartupMessagesArePrintedOnly) {
  data_->ctrl.startupPrint = 1;
  npPostMsg("starting", kNPmsgStartup, data_);
  EXPECT_EQ(out_->text(), "starting\n");
  EXPECT_EQ(data_->io.msg.queIndex, 0);
}

// Pieces of a line (progress dots) stay together; a posted message or a whole line never runs
// on from a line left open, and always ends its own.
TEST_F(MsgQueue, EachMessageEndsItsLine) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture the fixture and receive the record
    // as an argument instead.
    void (*print)(NPdata*);
    const char* out;
  } cases[] = {
      {"a post after pieces",
       [](NPdata* d) {
         npPrintf("Writing...");
         npPrintf(".");
         npPostMsg("Done Saving", kNPmsgStatus, d);
       },
       "Writing....\nDone Saving\n"},
      {"a post after a line left open at start-up",
       [](NPdata* d) {
         d->ctrl.startupPrint = 1;
         npPrintf("1722 idMap allocated");
         npPostMsg("Done Saving Database", kNPmsgStartup, d);
         d->ctrl.startupPrint = 0;
       },
       "1722 idMap allocated\nDone Saving Database\n"},
      {"a post after an ended line adds no blank line",
       [](NPdata* d) {
         npPrintf("ended\n");
         npPostMsg("next", kNPmsgStatus, d);
       },
       "ended\nnext\n"},
      {"whole lines",
       [](NPdata*) {
         npPrintf("piece");
         // npPrintLine first closes the open "piece", then adds its own line end. The next call
         // already ends in a newline and gets no second one, and the final npPrintf leaves "more"
         // open.
         npPrintLine("Invalid Input: %s", "yesterday");
         npPrintLine("ends\n");
         npPrintf("more");
       },
       "piece\nInvalid Input: yesterday\nends\nmore"},
      {"the queue warning after a piece",
       [](NPdata* d) {
         // One short of the maximum, so a single post sets off the warning without 249 posts
         // before it. The warning, not the message, is then what has to close the "+" line.
         d->io.msg.queIndex = kNPmsgQueMax - 1;
         npPrintf("+");
         npPostMsg("m", kNPmsgStatus, d);
       },
       "+\nWARNING 8888 - kNPmsgQueMax discarding messages\nm\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_->clear();
    // A case may leave its line open, as "more" does, and that state would carry into the next
    // case. The line end printed here is discarded by the clear that follows.
    npPrintLine("%s", "");  // start from an ended line
    out_->clear();
    c.print(data_);
    EXPECT_EQ(out_->text(), c.out);
  }
  npPrintf("\n");
}

TEST_F(MsgQueue, ABranchWalkShowsTheMessagesOfItsFirstFiveNodes) {
  for (int pin = 1; pin <= 10; pin++) {
    // The count goes up before the post, so pin 5 is posted at count 5 and still shows, while pin
    // 6 is posted at count 6 and is dropped.
    data_->io.cmdMsgCount++;  // the walk counts each node it visits
    npPostMsg(("pin " + std::to_string(pin)).c_str(), kNPmsgStatus, data_);
  }
  EXPECT_EQ(out_->lines(),
            (std::vector<std::string>{"pin 1", "pin 2", "pin 3", "pin 4", "pin 5"}));
  // a post from another thread during the walk is dropped too
  std::thread other([this] { npPostMsg("from osc", kNPmsgOsc, data_); });
  // Joining before the drain makes sure the other thread's post has been decided, so the count of
  // five lines below cannot pass merely because it came late.
  other.join();
  npUpdateMsgQue(data_);
  EXPECT_EQ(npTestConsoleLines(data_).size(), 5u);

  npUpdateIO(data_);  // the next frame speaks again
  npPostMsg("next frame", kNPmsgStatus, data_);
  npUpdateMsgQue(data_);
  EXPECT_EQ(npTestConsoleNewest(data_), "next frame");
}

TEST_F(MsgQueue, AnEmptyFrameLeavesTheConsoleAlone) {
  npPostMsg("one", kNPmsgStatus, data_);
  npUpdateMsgQue(data_);
  int index = console().lineIndex;
  std::vector<std::string> before = npTestConsoleLines(data_);
  npUpdateMsgQue(data_);
  EXPECT_EQ(console().lineIndex, index);
  EXPECT_EQ(npTestConsoleLines(data_), before);
}

TEST_F(MsgQueue, TheRingWrapsFromTheLastLineToTheFirst) {
  // lineIndex names the line written last, and the hand-over steps it before writing. From 38 in a
  // ring of 40, "a" goes to 39 and "b" wraps to 0.
  console().lineIndex = kNPconsoleLines - 2;
  npPostMsg("a", kNPmsgStatus, data_);
  npPostMsg("b", kNPmsgStatus, data_);
  npUpdateMsgQue(data_);
  EXPECT_EQ(console().lineIndex, 0);
  EXPECT_STREQ(console().lines[kNPconsoleLines - 1], "a");
  EXPECT_STREQ(console().lines[0], "b");
}

// Posts from several threads while the main thread hands frames over: nothing is lost from the
// console, each thread's messages keep their order, and every printed line is whole.
TEST_F(MsgQueue, PostsFromSeveralThreadsInterleaveOnlyByWholeMessages) {
  // 4 threads with 10 messages each make exactly 40 lines. One more would push the oldest out of
  // the ring and look like a lost message.
  const int threads = 4, each = kNPconsoleLines / 4;  // all fit the ring, whatever the frames
  std::atomic<bool> go{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; t++)
    posters.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < each; i++) {
        std::string text = "t" + std::to_string(t) + " n" + std::to_string(i) + " " +
                           std::string(60, (char)('a' + t));
        npPostMsg(text.c_str(), kNPmsgStatus, data_);
      }
    });
  // The posters spin until this is set, so they start together and overlap with the frames below
  // instead of running one after another.
  go = true;
  for (int frame = 0; frame < 200; frame++) npUpdateMsgQue(data_);
  for (std::thread& p : posters) p.join();
  // Posts made after the last of the 200 frames are still queued; with all posters joined, this
  // drain collects the rest.
  npUpdateMsgQue(data_);

  std::vector<std::string> lines = npTestConsoleLines(data_);
  ASSERT_EQ(lines.size(), (size_t)(threads * each));
  std::vector<int> next(threads, 0);
  for (const std::string& line : lines) {
    // The thread number is the single digit after "t", so this parsing holds for at most ten
    // threads.
    int t = line[1] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, threads);
    // next[t] is the number expected from this thread. Threads may interleave freely, but a gap,
    // repeat or swap within one thread fails here.
    EXPECT_EQ(line, "t" + std::to_string(t) + " n" + std::to_string(next[t]) + " " +
                        std::string(60, (char)('a' + t)))
        << "thread " << t;
    next[t]++;
  }
}

TEST_F(MsgQueue, HeavyPostingFromThreadsKeepsOutputLinesWhole) {
  // 3200 posts can overrun the queue between frames, and a restart drops queued messages, so only
  // the printed output is checked for completeness here.
  const int threads = 8, each = 400;
  std::atomic<bool> done{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; t++)
    posters.emplace_back([&, t] {
      std::string text = "worker " + std::to_string(t) + " " + std::string(100, (char)('A' + t));
      for (int i = 0; i < each; i++) npPostMsg(text.c_str(), kNPmsgFile, data_);
    });
  std::thread frames([&] {
    while (!done.load()) {
      npUpdateMsgQue(data_);
      std::this_thread::yield();
    }
  });
  for (std::thread& p : posters) p.join();
  // Set only after every poster has joined, so hand-overs keep running against the posts for the
  // whole test.
  done = true;
  frames.join();

  int messages = 0, warnings = 0;
  for (const std::string& line : out_->lines()) {
    if (line == "WARNING 8888 - kNPmsgQueMax discarding messages") {
      warnings++;
      continue;
    }
    // "worker " is 7 characters, the digit and space add 2, and the letters 100, making 109. The
    // check also comes before line[7] is read.
    ASSERT_EQ(line.size(), 109u) << line;
    int t = line[7] - '0';
    EXPECT_EQ(line, "worker " + std::to_string(t) + " " + std::string(100, (char)('A' + t)));
    messages++;
  }
  EXPECT_EQ(messages, threads * each);
  EXPECT_GE(data_->io.msg.queIndex, 0);
  // The frame thread may stop without a final drain, so messages can remain; only the valid range
  // of the index is certain.
  EXPECT_LT(data_->io.msg.queIndex, kNPmsgQueMax);
  (void)warnings;  // depends on how the frames fell
}

}  // namespace
