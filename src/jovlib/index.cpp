// The index scans, and whether an index is in the order of its kind's scan,
// found in one pass at the open.
#include "index.h"

#include "format.h"
#include "text.h"

namespace jovindex {

namespace {

// The first entry from `first` on, within the `left` entries from it (the
// last of them or one past), that the key does not sort after, when the key
// sorts after every entry before `first` and the entries ascend; keyAfter
// tells whether the key sorts after the entry that starts at `entry`. Each
// halving picks its side without a branch: which side a key falls is a coin
// toss that a predicted branch pays for with a stall. Both entries the next
// halving may compare are fetched while this one compares: the steps of a
// bisection wait on one another's loads.
template <class KeyAfter>
long ScanBetween(JOV &db, long first, long left, KeyAfter keyAfter) {
  const long width = db.idxWidth;
  while (left > 1) {
    const long half = left / 2, nextHalf = (left - half) / 2;
    if (nextHalf > 0) {
      __builtin_prefetch(db.idxData + (first + nextHalf - 1) * width);
      __builtin_prefetch(db.idxData + (first + half + nextHalf - 1) * width);
    }
    first = keyAfter(db.idxData + (first + half - 1) * width) ? first + half : first;
    left -= half;
  }
  if (left > 0 && keyAfter(db.idxData + first * width)) ++first;
  db.idxPtr = db.idxData + first * width;
  return first;
}

// The whole index: bisected when it ascends, else a pass from the first entry.
template <class KeyAfter>
long Scan(JOV &db, KeyAfter keyAfter) {
  const long count = db.idxEntries;
  if (db.idxOrdered && count > 0) return ScanBetween(db, 0, count, keyAfter);
  long first = 0;
  while (first < count && keyAfter(db.idxData + first * db.idxWidth)) ++first;
  db.idxPtr = db.idxData + first * db.idxWidth;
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

namespace {

// Where the samples stand: after the entries' zero byte, aligned.
uint64_t *SamplesOf(const JOV &db) {
  const uintptr_t after = (uintptr_t)(db.idxData + db.idxLen + 1);
  return reinterpret_cast<uint64_t *>((after + 7) & ~(uintptr_t)7);
}

long SampleCount(const JOV &db) { return (db.idxEntries + kSampleEvery - 1) / kSampleEvery; }

// The number of samples that rank below `rank` (count > 0): the samples
// ascend, and the halvings pick their side without a branch, as
// ScanBetween's do.
long SamplesBelow(const uint64_t *samples, long count, uint64_t rank) {
  long first = 0;
  for (long left = count; left > 1;) {
    const long half = left / 2;
    first = samples[first + half - 1] < rank ? first + half : first;
    left -= half;
  }
  return first + (samples[first] < rank ? 1 : 0);
}

}  // namespace

size_t SampleRoom(char kind, long long wanted, long width) {
  if (kind != 'c' || wanted <= 0 || width <= 0) return 0;
  const long long entries = wanted / width;
  return 7 + sizeof(uint64_t) * (size_t)((entries + kSampleEvery - 1) / kSampleEvery);
}

void TakeSamples(JOV &db) {
  uint64_t *samples = SamplesOf(db);
  for (long j = 0; j < SampleCount(db); ++j)
    samples[j] = EntryCallRank(db, db.idxData + j * kSampleEvery * db.idxWidth);
}

long ScanCallsign(JOV &db, uint64_t rank) {
  auto keyAfter = [&](const char *entry) { return rank > EntryCallRank(db, entry); };
  if (!db.idxOrdered || db.idxEntries <= kSampleEvery) return Scan(db, keyAfter);
  // Every entry up to the last sample below the key is below it too, and the
  // first sample not below it is not below it either: the entry sought lies
  // after the one, up to the other (or one past the last entry).
  const long below = SamplesBelow(SamplesOf(db), SampleCount(db), rank);
  if (below == 0) {
    db.idxPtr = db.idxData;
    return 0;
  }
  const long lo = (below - 1) * kSampleEvery + 1;
  const long hi = below * kSampleEvery < db.idxEntries ? below * kSampleEvery : db.idxEntries;
  return ScanBetween(db, lo, hi - lo, keyAfter);
}

}  // namespace jovindex
