// The three tables of the FCC's licence files that a callbook needs, as the
// input reader hands their rows on and the converter takes them.
#ifndef JOV_TOOLS_FCC_TABLES_H
#define JOV_TOOLS_FCC_TABLES_H

#include <cstddef>

namespace fcc {

enum Table { kEN, kAM, kHD, kTables };
inline constexpr const char *kTableNames[kTables] = {"EN", "AM", "HD"};

// Far beyond any real row: a longer one is damage, skipped and counted.
inline constexpr size_t kRowMax = size_t(1) << 20;

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_TABLES_H
