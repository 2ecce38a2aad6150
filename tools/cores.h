// The cores this process may run on, and work shared out over them, for the
// tools that share out their work.
#ifndef JOV_TOOLS_CORES_H
#define JOV_TOOLS_CORES_H

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace jovtools {

inline int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return (int)std::max(1u, std::thread::hardware_concurrency());
}

// Runs task(0) ... task(n - 1) on up to `threads` threads, this one among
// them (fewer where no more can be made), each thread taking the next task
// not yet taken; then throws what the first task that failed, in the tasks'
// order, threw.
template <class Task>
void SideBySide(int n, const Task &task, int threads) {
  std::vector<std::exception_ptr> failures((size_t)std::max(n, 0));
  std::atomic<int> next{0};
  auto work = [&] {
    for (int k; (k = next++) < n;) {
      try {
        task(k);
      } catch (...) {
        failures[(size_t)k] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < std::min(threads, n); ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error &) {
      break;
    }
  }
  work();
  for (std::thread &helper : helpers) helper.join();
  for (const std::exception_ptr &failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// Each task in a thread of its own.
template <class Task>
void SideBySide(int n, const Task &task) {
  SideBySide(n, task, n);
}

}  // namespace jovtools

#endif  // JOV_TOOLS_CORES_H
