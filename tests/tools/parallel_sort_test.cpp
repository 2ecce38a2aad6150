// Sorting in parts side by side against std::sort, over sizes on both sides
// of where the parts begin, keys drawn with many alike (callsign ranks of
// re-issued calls, identifiers of one block) and the tie-break that makes
// every order here total; and the tasks' failures handed to the caller.
#include "parallel_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

TEST(ParallelSort, GivesWhatStdSortGives) {
  std::mt19937_64 random(7);
  for (size_t n :
       {size_t(0), size_t(1), size_t(1000), size_t(65535), size_t(65536), size_t(300001)}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<uint64_t, uint32_t>> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {random() % (n / 3 + 1), (uint32_t)(n - i)};
    std::vector<std::pair<uint64_t, uint32_t>> plain = items;
    std::sort(plain.begin(), plain.end());
    jovtools::ParallelSort(items.begin(), items.end());
    EXPECT_EQ(items, plain);

    // By one member alone, unique as the licences' identifiers are.
    struct Kept {
      uint32_t usi, licence;
    };
    std::vector<uint32_t> usis(n);
    for (size_t i = 0; i < n; ++i) usis[i] = (uint32_t)(3 * i + 1);
    std::shuffle(usis.begin(), usis.end(), random);
    std::vector<Kept> kept(n);
    for (size_t i = 0; i < n; ++i) kept[i] = {usis[i], (uint32_t)i};
    std::vector<Kept> plainKept = kept;
    auto byUsi = [](const Kept &a, const Kept &b) { return a.usi < b.usi; };
    std::sort(plainKept.begin(), plainKept.end(), byUsi);
    jovtools::ParallelSort(kept.begin(), kept.end(), byUsi);
    ASSERT_EQ(kept.size(), plainKept.size());
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(kept[i].usi, plainKept[i].usi);
      EXPECT_EQ(kept[i].licence, plainKept[i].licence);
    }
  }
}

TEST(SideBySide, EveryTaskRunsAndTheFirstFailureComesBack) {
  // A thread each, fewer threads than tasks, and this thread alone.
  for (int threads : {5, 2, 1}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0};
    auto task = [&](int k) {
      ++ran;
      if (k == 3) throw std::runtime_error("task 3");
      if (k == 4) throw std::runtime_error("task 4");
    };
    try {
      if (threads == 5)
        jovtools::SideBySide(5, task);
      else
        jovtools::SideBySide(5, task, threads);
      FAIL() << "no failure came back";
    } catch (const std::runtime_error &failure) {
      EXPECT_STREQ(failure.what(), "task 3");
    }
    EXPECT_EQ(ran.load(), 5);
  }
}

}  // namespace
