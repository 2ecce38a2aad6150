// The index scan shared by the four searches: finding the entry at which a
// search stops, and the check, made once at the open, that lets it bisect.
//
// Entry i is seen from idxData + i * idxWidth on, over the characters that
// its kind's comparison reads, up to a NUL byte or the zero byte kept after
// the index. With a narrow width that view runs on into the next entry;
// ordering and scanning see exactly the same bytes.
#ifndef JOVLIB_INDEX_H
#define JOVLIB_INDEX_H

#include <cstdint>

#include "callsign_key.h"
#include "format.h"
#include "jovlib.h"

namespace jovindex {

// CallRank of the entry at `entry`, reading six bytes at once where the index
// (with its zero byte after) holds them: the bytes from the first NUL on count
// as absent.
inline uint64_t EntryCallRank(const JOV &db, const char *entry) {
  if (db.idxData + db.idxLen + 1 - entry < jovformat::kCallKeyLength)
    return jovcallkey::CallRank(entry);
  uint64_t key = jovcallkey::SixBytes(entry);
  if (uint64_t zeros = jovcallkey::ZeroBytes(key)) key &= ((zeros & (~zeros + 1)) >> 7) - 1;
  return jovcallkey::RankOfKey(key);
}

// 1 when the loaded entries ascend (each not above the next) in the order of
// the index scan of db.dbType, else 0; 0 for kinds without a search.
int32_t EntriesAscend(const JOV &db);

// The index scans: each finds the first entry that the key does not sort
// after, or one past the last loaded entry, leaves db.idxPtr at it and
// returns its number. Over entries known to ascend, the entries the key sorts
// after form a prefix, so bisection finds the same entry that a pass from the
// first one does.
//
// A text key against entries over `length` characters, letter case folded.
long ScanFolded(JOV &db, const char *key, long length);
// A callsign key's rank against the entries' ranks.
long ScanCallsign(JOV &db, uint64_t rank);

// An ordered callsign index keeps the ranks of every kSampleEvery-th entry
// beside it, in the same allocation, after the entries and their zero byte:
// the callsign scan bisects them first, with no rank to compute, and then
// the few entries between two of them.
constexpr long kSampleEvery = 32;

// The bytes to allocate after the entries and their zero byte for the
// samples of `wanted` bytes of entries of `width` bytes, for a kind.
size_t SampleRoom(char kind, long long wanted, long width);

// Takes the samples of a loaded, ordered callsign index.
void TakeSamples(JOV &db);

}  // namespace jovindex

#endif  // JOVLIB_INDEX_H
