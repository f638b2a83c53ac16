// The node heap behind npNodeBlockCalloc: zero-filled blocks, every released block handed out
// again, calloc's blocks still accepted, bad releases and uses of released blocks caught.
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "scene_util.h"

// AddressSanitizer as gcc and clang announce it.
#if defined(__SANITIZE_ADDRESS__)
#define QARO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QARO_TEST_ASAN 1
#endif
#endif
#ifndef QARO_TEST_ASAN
#define QARO_TEST_ASAN 0
#endif

namespace {

using NodeHeapTest = SceneTest;

const size_t kHeapSizes[] = {sizeof(NPnode), sizeof(NPtextTag), sizeof(NPpin)};

bool allZero(const void* block, size_t size) {
  const unsigned char* p = (const unsigned char*)block;
  for (size_t i = 0; i < size; i++)
    if (p[i]) return false;
  return true;
}

TEST(NodeHeap, ReleasedBlocksComeBackZeroFilled) {
  for (size_t size : kHeapSizes) {
    SCOPED_TRACE(size);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; i++) {
      void* b = npNodeBlockCalloc(1, size);
      ASSERT_NE(b, nullptr);
      ASSERT_TRUE(allZero(b, size));
      EXPECT_EQ((uintptr_t)b % 16, 0u);
      memset(b, 0xa5, size);  // every byte of the block is the caller's
      blocks.push_back(b);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (void* b : blocks) npNodeBlockFree(b);
    std::set<void*> again;
    for (int i = 0; i < 100; i++) {
      void* b = npNodeBlockCalloc(1, size);
      EXPECT_TRUE(allZero(b, size));
      again.insert(b);
    }
    // The released blocks, and no others, are handed out again.
    EXPECT_EQ(again, std::set<void*>(blocks.begin(), blocks.end()));
    for (void* b : again) npNodeBlockFree(b);
  }
}

TEST(NodeHeap, OtherSizesAndNullAreCallocs) {
  // Lists, other records and arrays of the heap's sizes are plain calloc blocks.
  void* list = npNodeBlockCalloc(4, sizeof(NPnode*));
  void* camera = npNodeBlockCalloc(1, sizeof(NPcamera));
  void* two = npNodeBlockCalloc(2, sizeof(NPnode));
  ASSERT_TRUE(list && camera && two);
  EXPECT_TRUE(allZero(two, 2 * sizeof(NPnode)));
  free(list);  // calloc's blocks may go back through free
  npNodeBlockFree(camera);
  npNodeBlockFree(two);
  npNodeBlockFree(nullptr);
  void* own = calloc(1, sizeof(NPtextTag));  // a calloc block of a heap size
  npNodeBlockFree(own);
}

// Deleting a tree gives every one of its blocks back: making it again takes no new memory.
TEST_F(NodeHeapTest, ADeletedTreeGivesBackEveryBlock) {
  auto build = [&](std::set<void*>* blocks) {
    NPnode* root = pinRoot();
    for (int i = 0; i < 50; i++) {
      NPnode* child = pin(root);
      for (int j = 0; j < 5; j++) pin(child);
    }
    npNodeNewLink(root, root->children[3], data_);
    std::vector<NPnode*> stack{root};
    while (!stack.empty()) {
      NPnode* n = stack.back();
      stack.pop_back();
      blocks->insert(n);
      blocks->insert(n->textTag);
      if (n->type == kNodePin) blocks->insert(n->data);
      if (n->type == kNodeLink) continue;
      for (int i = 0; i < n->childCount; i++)
        if (n->children[i]->parent == n) stack.push_back(n->children[i]);
    }
    return root;
  };
  std::set<void*> first, second;
  NPnode* root = build(&first);
  EXPECT_EQ(first.size(), 3u * (1 + 50 + 250) + 2u);  // node, tag and pin record; a link's two
  int total = data_->map.nodeTotal;
  npNodeDelete(root, data_);
  EXPECT_EQ(data_->map.nodeTotal, total - (1 + 50 + 250 + 1));
  build(&second);
  EXPECT_EQ(second, first);
}

TEST(NodeHeap, ThreadsTakeDistinctBlocks) {
  const int kThreads = 4, kEach = 5000;
  std::vector<std::vector<void*>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&taken, t] {
      for (int i = 0; i < kEach; i++) {
        void* b = npNodeBlockCalloc(1, sizeof(NPtextTag));
        taken[t].push_back(b);
        if (i % 3 == 0) {  // release some while the others take
          npNodeBlockFree(taken[t].back());
          taken[t].pop_back();
        }
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<void*> all;
  size_t count = 0;
  for (auto& list : taken) {
    count += list.size();
    for (void* b : list) {
      EXPECT_TRUE(allZero(b, sizeof(NPtextTag)));
      all.insert(b);
    }
  }
  EXPECT_EQ(all.size(), count);
  for (void* b : all) npNodeBlockFree(b);
}

TEST(NodeHeapDeath, ABadReleaseStopsTheProgram) {
  char* node = (char*)npNodeBlockCalloc(1, sizeof(NPnode));
  EXPECT_DEATH(npNodeBlockFree(node + 8), "err 4494 - node heap: bad release");
#if QARO_TEST_ASAN
  npNodeBlockFree(node);
  EXPECT_DEATH(npNodeBlockFree(node), "err 4494 - node heap: bad release");
#endif
}

#if QARO_TEST_ASAN
// Under AddressSanitizer a released block and the guard after every block are poisoned.
TEST(NodeHeapDeath, UseOfAReleasedBlockIsReported) {
  for (size_t size : kHeapSizes) {
    SCOPED_TRACE(size);
    volatile char* block = (volatile char*)npNodeBlockCalloc(1, size);
    EXPECT_DEATH(block[size] = 1, "use-after-poison");
    npNodeBlockFree((void*)block);
    EXPECT_DEATH((void)block[size / 2], "use-after-poison");
  }
}

TEST_F(NodeHeapTest, ADeletedNodeCannotBeRead) {
  NPnode* n = pin(pinRoot());
  volatile NPtextTag* tag = n->textTag;
  npNodeDelete(n, data_);
  EXPECT_DEATH((void)tag->titleSize, "use-after-poison");
  volatile NPnode* gone = n;
  EXPECT_DEATH((void)gone->id, "use-after-poison");
}
#endif

}  // namespace
