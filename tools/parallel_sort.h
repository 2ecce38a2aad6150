// std::sort over the cores this process may use: parts sorted side by side,
// then merged pairwise. For an order in which no two items are equal (each
// sort here ends in a tie-break that is) the result is std::sort's.
#ifndef JOV_TOOLS_PARALLEL_SORT_H
#define JOV_TOOLS_PARALLEL_SORT_H

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "cores.h"

namespace jovtools {

// Runs task(0) ... task(n - 1), each in a thread of its own where one can be
// made, the first and any left over in this thread; then throws what the
// first task that failed threw.
template <class Task>
void SideBySide(int n, const Task &task) {
  std::vector<std::exception_ptr> failures((size_t)std::max(n, 0));
  auto run = [&](int k) {
    try {
      task(k);
    } catch (...) {
      failures[(size_t)k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  int made = 1;
  for (; made < n; ++made) {
    try {
      threads.emplace_back(run, made);
    } catch (const std::system_error &) {
      break;
    }
  }
  for (int k = made; k < n; ++k) run(k);
  if (n > 0) run(0);
  for (std::thread &thread : threads) thread.join();
  for (const std::exception_ptr &failure : failures)
    if (failure) std::rethrow_exception(failure);
}

template <class It, class Less>
void ParallelSort(It begin, It end, Less less) {
  const size_t n = (size_t)(end - begin);
  int parts = 1;
  for (int cores = std::min(UsableCores(), 4); parts * 2 <= cores;) parts *= 2;
  if (parts < 2 || n < (size_t(1) << 16)) return std::sort(begin, end, less);
  std::vector<It> bounds((size_t)parts + 1);
  for (int p = 0; p <= parts; ++p)
    bounds[(size_t)p] = begin + (long)(n * (size_t)p / (size_t)parts);
  SideBySide(parts, [&](int p) { std::sort(bounds[(size_t)p], bounds[(size_t)p + 1], less); });
  for (int width = 1; width < parts; width *= 2)
    SideBySide(parts / (2 * width), [&](int k) {
      const size_t first = (size_t)(2 * width * k);
      std::inplace_merge(bounds[first], bounds[first + (size_t)width],
                         bounds[first + 2 * (size_t)width], less);
    });
}

template <class It>
void ParallelSort(It begin, It end) {
  ParallelSort(begin, end, std::less<>());
}

}  // namespace jovtools

#endif  // JOV_TOOLS_PARALLEL_SORT_H
