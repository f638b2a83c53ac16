// A node table load beside a frame loop that holds the scene lock most of the time: the load
// links its rows in when the lock comes free, all that is parsed at once, instead of waiting a
// frame for every block; and no frame sees the last rows before the end-of-load sort.
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "files/file.h"
#include "files_util.h"
#include "support/fixture.h"

namespace {

class LoadHandOver : public NPdataTest {
 protected:
  NPtempDir dir_;
  void TearDown() override {
    npSetFileBlockSize(0);
    NPdataTest::TearDown();
  }

  // Trees of a root and nine children, one row each.
  std::string nodeFile(int count) {
    std::string text = npTestHeader();
    for (int i = 0; i < count; i++) {
      bool root = i % 10 == 0;
      int id = 1000 + i;
      text += NPtestRow::node(kNodePin, id, root ? 0 : 1000 + i - i % 10, root ? 0 : 1, 1 + i)
                  .text() +
              "\n";
    }
    std::string path = dir_.file("nodes.csv");
    npTestWriteFile(path, text);
    return path;
  }
};

// What a frame saw while it held the lock.
struct Seen {
  int nodes;
  int ready;
};

TEST_F(LoadHandOver, ALoadLinksInAllThatIsParsedWhenTheFrameLetsGo) {
  const int count = 6000;
  std::string path = nodeFile(count);
  const int blocks = 120;
  npSetFileBlockSize((int)(npTestReadFile(path).size() / blocks));
  const int before = data_->map.nodeTotal;

  // frames that draw for 40 ms with the lock held and let go of it in between
  std::atomic<bool> started{false}, loaded{false};
  std::vector<Seen> frames;
  std::thread frameLoop([&] {
    // until a frame after the end of the load has seen it all
    for (bool last = false; !last;) {
      last = loaded.load();
      {
        NPsceneGuard frame;
        frames.push_back({data_->map.nodeTotal - before, data_->map.nodesReady});
        started = true;
        usleep(40000);
      }
      usleep(500);
    }
  });
  while (!started.load()) usleep(1000);
  npLoadFileByType(path.c_str(), data_);
  npFileLoadWait();
  loaded = true;
  frameLoop.join();

  EXPECT_EQ(data_->map.nodeTotal - before, count);
  // frames drawn from the first one that saw rows to the first that saw them sorted
  int first = -1, done = -1;
  for (size_t i = 0; i < frames.size(); i++) {
    if (first < 0 && frames[i].nodes > 0) first = (int)i;
    if (done < 0 && frames[i].nodes == count) done = (int)i;
  }
  ASSERT_GE(done, 0) << "a frame saw the whole load";
  EXPECT_LT(done - (first < 0 ? done : first), blocks / 4)
      << "far fewer frames than blocks: " << frames.size() << " frames in all";
  for (const Seen& f : frames) {
    if (f.nodes == count) {
      EXPECT_EQ(f.ready, 1) << "the last rows and the sort in one step";
    }
  }
  for (size_t i = 1; i < frames.size(); i++)
    EXPECT_GE(frames[i].nodes, frames[i - 1].nodes) << "rows are only ever added";
}

}  // namespace
