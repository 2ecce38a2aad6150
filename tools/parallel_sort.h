// std::sort over the cores this process may use: parts sorted side by side,
// then merged pairwise. For an order in which no two items are equal (each
// sort here ends in a tie-break that is) the result is std::sort's.
#ifndef JOV_TOOLS_PARALLEL_SORT_H
#define JOV_TOOLS_PARALLEL_SORT_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "cores.h"

namespace jovtools {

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
