// The stamp that ties an index to its data file. A builder writes it into the
// header's first bytes (those the engine reads no number from): a magic, the
// length of the data file built with the index, and a checksum of that
// file's first and last blocks. The open of a stamped index refuses a data
// file that does not fit the stamp, so that an index and a data file of two
// different builds are never read as a pair; an index without the stamp
// opens as before.
//
//   jovstamp::Write(jovstamp::Of(dat.data(), dat.size(), blockSize), header);
//   jovstamp::Stamp stamp;
//   if (jovstamp::Read(header, &stamp) && !jovstamp::Fits(stamp, fd, blockSize)) ...
#ifndef JOVLIB_STAMP_H
#define JOVLIB_STAMP_H

#include <cstddef>
#include <cstdint>

#include "format.h"

namespace jovstamp {

// Bytes 0 to 3 of the stamp; bytes 4 to 7 hold the data file's length and 8
// to 15 the checksum, each a little-endian number.
constexpr char kMagic[4] = {'j', 'o', 'v', '1'};
constexpr jovformat::HeaderField kField = jovformat::kTitleField;
static_assert(kField.size() == 16, "magic, length and checksum fill the stamp's bytes");

struct Stamp {
  uint32_t dataSize;
  uint64_t checksum;
};

// The checksum of a data file: of its first min(blockSize, size) bytes, then
// its last as many, fed in pieces of any size.
class Checksum {
 public:
  void Add(const char *bytes, size_t size);
  uint64_t Value() const;

 private:
  void Mix(uint64_t word);
  uint64_t sum_ = 0x6a6f7631u;
  uint64_t word_ = 0;  // the bytes of a word not yet mixed in
  unsigned held_ = 0;
};

// The length of each of the two end blocks the checksum reads, for a data
// file of `size` bytes.
inline size_t EndBlockLength(uint64_t size, long blockSize) {
  return (size_t)(size < (uint64_t)blockSize ? size : (uint64_t)blockSize);
}

// The stamp of a data file held whole in memory.
Stamp Of(const char *data, size_t size, long blockSize);

// Writes the stamp into bytes 0 to 15 of an index header.
void Write(const Stamp &stamp, char *header);

// The stamp of an index header; false when the header holds none.
bool Read(const char *header, Stamp *stamp);

// Whether the data file open for reading on fd has the stamp's length and
// checksum; false too when it cannot be read.
bool Fits(const Stamp &stamp, int fd, long blockSize);

}  // namespace jovstamp

#endif  // JOVLIB_STAMP_H
