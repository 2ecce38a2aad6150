// The index scans, and whether an index is in the order of its kind's scan,
// found in one pass at the open.
#include "index.h"

#include "format.h"
#include "text.h"

namespace jovindex {

namespace {

// keyAfter(entry) tells whether the key sorts after the entry that starts at
// `entry`.
template <class KeyAfter>
long Scan(JOV &db, KeyAfter keyAfter) {
  const long count = db.idxEntries;
  const long width = db.idxWidth;
  long first = 0;
  if (db.idxOrdered && count > 0) {
    // The key sorts after every entry before `first`, and the answer lies
    // within the `left` entries from it on (the last of them, or one past).
    // Each halving picks its side without a branch: which side a key falls
    // is a coin toss that a predicted branch pays for with a stall.
    // Both entries the next halving may compare are fetched while this one
    // compares: the steps of a bisection wait on one another's loads.
    long left = count;
    while (left > 1) {
      const long half = left / 2, nextHalf = (left - half) / 2;
      if (nextHalf > 0) {
        __builtin_prefetch(db.idxData + (first + nextHalf - 1) * width);
        __builtin_prefetch(db.idxData + (first + half + nextHalf - 1) * width);
      }
      first = keyAfter(db.idxData + (first + half - 1) * width) ? first + half : first;
      left -= half;
    }
    if (keyAfter(db.idxData + first * width)) ++first;
  } else {
    while (first < count && keyAfter(db.idxData + first * width)) ++first;
  }
  db.idxPtr = db.idxData + first * width;
  return first;
}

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
      return AscendFolded(db, jovformat::kStateKeyMax);
    case 'z':
      return AscendFolded(db, jovformat::kZipChars);
    default:
      return 0;
  }
}

long ScanFolded(JOV &db, const char *key, long length) {
  const char *const indexEnd = db.idxData + db.idxLen;
  return Scan(db, [&](const char *entry) {
    return jovtext::CompareFolded(key, entry, length, indexEnd) > 0;
  });
}

long ScanCallsign(JOV &db, uint64_t rank) {
  return Scan(db, [&](const char *entry) { return rank > EntryCallRank(db, entry); });
}

}  // namespace jovindex
