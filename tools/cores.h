// The cores this process may run on, for the tools that share out their work.
#ifndef JOV_TOOLS_CORES_H
#define JOV_TOOLS_CORES_H

#include <sched.h>

#include <algorithm>
#include <thread>

namespace jovtools {

inline int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return (int)std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace jovtools

#endif  // JOV_TOOLS_CORES_H
