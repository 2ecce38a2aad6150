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
#include <cstring>

#include "jovlib.h"

namespace jovindex {

// A callsign key as one number that orders keys the way CallComp does:
// positions 4-6, then 3, then 1-2, each folded to lower case. `key` holds the
// six key bytes, the first in its lowest byte, and nothing above them.
inline uint64_t RankOfKey(uint64_t key) {
  // Each byte 'A' to 'Z' gains 0x20: the high bit of a byte of `upper` is set
  // when that byte lies in the range. The sums cannot carry between bytes.
  const uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = key & ~kHigh;
  const uint64_t atLeastA = low7 + 0x3f3f3f3f3f3f3f3full;    // 0x80 - 'A'
  const uint64_t aboveZ = low7 + 0x2525252525252525ull;      // 0x80 - 'Z' - 1
  const uint64_t upper = atLeastA & ~aboveZ & ~key & kHigh;  // no byte of 0x80 or more
  const uint64_t folded = key | (upper >> 2);
  // Bytes 3, 4, 5 become the top three of the rank and bytes 0, 1 the bottom
  // two, each group reversed by a byte swap: 3 4 5 2 0 1, most significant first.
  const uint64_t suffix = __builtin_bswap32((uint32_t)(folded >> 24)) >> 8;
  const uint64_t prefix = __builtin_bswap16((uint16_t)folded);
  return suffix << 24 | (folded & 0xff0000) | prefix;
}

// The six bytes at p as a key for RankOfKey.
inline uint64_t SixBytes(const char *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Two loads straight into registers; assembling the bytes in memory first
  // would make the processor wait for the stores to land.
  uint32_t low;
  uint16_t high;
  std::memcpy(&low, p, sizeof low);
  std::memcpy(&high, p + 4, sizeof high);
  return (uint64_t)low | (uint64_t)high << 32;
#else
  uint64_t key = 0;
  for (int i = 5; i >= 0; --i) key = key << 8 | (unsigned char)p[i];
  return key;
#endif
}

// The high bit of each zero byte among the six of `key`. Bits above the
// lowest may be set falsely; the lowest is always that of the first zero byte.
inline uint64_t ZeroBytes(uint64_t key) {
  return (key - 0x010101010101ull) & ~key & 0x808080808080ull;
}

// The rank of the first six characters of `text` up to its NUL; an absent
// character ranks below all. Reads nothing past the NUL.
inline uint64_t CallRank(const char *text) {
  uint64_t key = 0;
  for (int i = 0; i < 6 && text[i] != '\0'; ++i) key |= (uint64_t)(unsigned char)text[i] << (8 * i);
  return RankOfKey(key);
}

// CallRank of the entry at `entry`, reading six bytes at once where the index
// (with its zero byte after) holds them: the bytes from the first NUL on count
// as absent.
inline uint64_t EntryCallRank(const JOV &db, const char *entry) {
  if (db.idxData + db.idxLen + 1 - entry < 6) return CallRank(entry);
  uint64_t key = SixBytes(entry);
  if (uint64_t zeros = ZeroBytes(key)) key &= ((zeros & (~zeros + 1)) >> 7) - 1;
  return RankOfKey(key);
}

// Characters of an entry that the scans of kinds n, s and z compare at most.
// The state scan compares as many as its key holds, up to 12; entries that
// ascend over 12 ascend over every shorter prefix too.
constexpr long kStateCompareMax = 12;
constexpr long kZipCompareLength = 5;

// 1 when the loaded entries ascend (each not above the next) in the order of
// the index scan of db.dbType, else 0; 0 for kinds without a search.
int32_t EntriesAscend(const JOV &db);

// Runs the index scan: finds the first entry that the key does not sort
// after, or one past the last loaded entry, leaves db.idxPtr at it and
// returns its number. keyAfter(entry) tells whether the key sorts after the
// entry that starts at `entry`. Over entries known to ascend, the entries
// the key sorts after form a prefix, so bisection finds the same entry that
// a pass from the first one does.
template <class KeyAfter>
long ScanIndex(JOV &db, KeyAfter keyAfter) {
  const long count = db.idxEntries;
  const long width = db.idxWidth;
  long first = 0;
  if (db.idxOrdered) {
    // The key sorts after every entry before `first`, and not after the one
    // at `limit` (when limit < count).
    long limit = count;
    while (first < limit) {
      long middle = first + (limit - first) / 2;
      if (keyAfter(db.idxData + middle * width)) {
        first = middle + 1;
      } else {
        limit = middle;
      }
    }
  } else {
    while (first < count && keyAfter(db.idxData + first * width)) ++first;
  }
  db.idxPtr = db.idxData + first * width;
  return first;
}

}  // namespace jovindex

#endif  // JOVLIB_INDEX_H
