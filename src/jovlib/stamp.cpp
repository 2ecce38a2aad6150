// The stamp of an index: written by the builders, checked by the open.
#include "stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jovstamp {

namespace {

uint64_t LoadLittleEndian(const unsigned char *p, unsigned length) {
  uint64_t value = 0;
  // The cast comes before the shift because a byte alone is promoted to int, where shifts of up to
  // 56 bits would be undefined. Bytes 0x34, 0x12 give 0x1234 whatever the host's byte order.
  for (unsigned i = 0; i < length; ++i) value |= (uint64_t)p[i] << (8 * i);
  return value;
}

void StoreLittleEndian(uint64_t value, unsigned length, char *out) {
  for (unsigned i = 0; i < length; ++i) out[i] = (char)(value >> (8 * i));
}

// Reads exactly `size` bytes at `offset` into the checksum, a buffer at a time.
bool AddFileRange(Checksum *sum, int fd, uint64_t offset, size_t size) {
  char buffer[8192];
  while (size > 0) {
    size_t want = size < sizeof buffer ? size : sizeof buffer;
    ssize_t got = pread(fd, buffer, want, (off_t)offset);
    if (got < 0 && errno == EINTR) continue;
    // A short read is not a failure, since offset and size move by what came; 0 means the file
    // ended before the range did.
    if (got <= 0) return false;
    sum->Add(buffer, (size_t)got);
    offset += (uint64_t)got;
    size -= (size_t)got;
  }
  return true;
}

}  // namespace

void Checksum::Mix(uint64_t word) {
  sum_ = (sum_ ^ word) * 0x9e3779b97f4a7c15u;
  sum_ ^= sum_ >> 29;
}

void Checksum::Add(const char *bytes, size_t size) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
  // Tops up a word left part-filled by an earlier call, so the cuts between calls do not change
  // the sum. After 3 bytes and then 7, this loop takes 5 to finish the word and the last loop
  // holds 2.
  for (; size > 0 && held_ != 0; --size, ++p) {
    word_ |= (uint64_t)*p << (8 * held_);
    if (++held_ == 8) {
      Mix(word_);
      word_ = 0;
      held_ = 0;
    }
  }
  for (; size >= 8; size -= 8, p += 8) Mix(LoadLittleEndian(p, 8));
  for (; size > 0; --size, ++p) word_ |= (uint64_t)*p << (8 * held_++);
}

uint64_t Checksum::Value() const {
  Checksum last = *this;
  // Mixes into a copy, so Add may go on afterwards. held_ (0 to 7) lands in bits 59 to 61, above
  // the 56 bits word_ can fill, so a trailing zero byte still counts.
  last.Mix(last.word_ ^ ((uint64_t)last.held_ << 59));
  return last.sum_;
}

Stamp Of(const char *data, size_t size, long blockSize) {
  const size_t end = EndBlockLength(size, blockSize);
  Checksum sum;
  sum.Add(data, end);
  // With 10 bytes and a block size of 4 this adds bytes 6 to 9 after 0 to 3; a 3-byte file is
  // added whole twice. Fits must feed the same ranges in the same order.
  sum.Add(data + size - end, end);
  return {(uint32_t)size, sum.Value()};
}

void Write(const Stamp &stamp, char *header) {
  char *out = header + kField.begin;
  std::memcpy(out, kMagic, sizeof kMagic);
  StoreLittleEndian(stamp.dataSize, 4, out + 4);
  StoreLittleEndian(stamp.checksum, 8, out + 8);
}

bool Read(const char *header, Stamp *stamp) {
  const char *in = header + kField.begin;
  // On a mismatch *stamp is left untouched.
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return false;
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(in);
  stamp->dataSize = (uint32_t)LoadLittleEndian(bytes + 4, 4);
  stamp->checksum = LoadLittleEndian(bytes + 8, 8);
  return true;
}

bool Fits(const Stamp &stamp, int fd, long blockSize) {
  struct stat status;
  // The length is compared first, so a file of another size is refused without reading its blocks.
  if (fstat(fd, &status) != 0 || (uint64_t)status.st_size != stamp.dataSize) return false;
  const uint64_t size = stamp.dataSize;
  const size_t end = EndBlockLength(size, blockSize);
  Checksum sum;
  return AddFileRange(&sum, fd, 0, end) && AddFileRange(&sum, fd, size - end, end) &&
         sum.Value() == stamp.checksum;
}

}  // namespace jovstamp
