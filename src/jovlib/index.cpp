// Whether an index is in the order of its kind's scan, found in one pass.
#include "index.h"

#include "text.h"

namespace jovindex {

namespace {

// Whether each loaded entry is not above the next one under `order`, which
// returns a positive value when its first argument sorts after its second.
template <class Order>
int32_t Ascend(const JOV &db, Order order) {
  const char *entry = db.idxData;
  for (long i = 1; i < db.idxEntries; ++i, entry += db.idxWidth) {
    if (order(entry, entry + db.idxWidth) > 0) return 0;
  }
  return 1;
}

int32_t AscendFolded(const JOV &db, long length) {
  return Ascend(
      db, [length](const char *a, const char *b) { return jovtext::CompareFolded(a, b, length); });
}

// Each entry's rank is taken once.
int32_t CallsignsAscend(const JOV &db) {
  const char *entry = db.idxData;
  uint64_t previous = 0;
  for (long i = 0; i < db.idxEntries; ++i, entry += db.idxWidth) {
    uint64_t rank = EntryCallRank(db, entry);
    if (rank < previous) return 0;
    previous = rank;
  }
  return 1;
}

}  // namespace

int32_t EntriesAscend(const JOV &db) {
  if (!db.idxData || db.idxWidth <= 0) return 0;
  switch (db.dbType) {
    case 'c':
      return CallsignsAscend(db);
    case 'n':
      return AscendFolded(db, db.idxWidth);
    case 's':
      return AscendFolded(db, kStateCompareMax);
    case 'z':
      return AscendFolded(db, kZipCompareLength);
    default:
      return 0;
  }
}

}  // namespace jovindex
