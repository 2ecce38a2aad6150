// The call-list reader: the open (a mapped file or bytes in memory), the
// header's checks, and reading a call or a trigram's postings within bounds.
#include "call_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "call_list_format.h"

namespace jovcalls {

using namespace format;

// Only OpenFile sets a mapping; a list over other bytes has none to release.
CallList::~CallList() {
  if (mapping_) munmap(mapping_, mappingSize_);
}

// Everything a search reads lies within the bytes once the header's sizes add
// up to their number: the searches check each offset they read against the
// text and the postings, not against the file.
bool CallList::Attach(const unsigned char *bytes, size_t size, const std::string &name,
                      std::string *error) {
  auto damaged = [&](const std::string &what) {
    *error = "\"" + ShownPath(name) + "\" is a damaged call list: " + what;
    return false;
  };
  // The size test comes first because the comparison and the header reads below need kHeaderSize
  // bytes to be there.
  if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *error = "\"" + ShownPath(name) + "\" is not a call list";
    return false;
  }
  if (ReadWord(bytes + kVersionAt) != kVersion)
    return damaged("its format version is " + std::to_string(ReadWord(bytes + kVersionAt)) +
                   "; this library reads version " + std::to_string(kVersion));
  if (ReadWord(bytes + kSlotsAt) != kSlots) return damaged("it has the wrong number of trigrams");
  count_ = ReadWord(bytes + kCountAt);
  textSize_ = ReadWord(bytes + kTextSizeAt);
  postingsSize_ = ReadWord(bytes + kPostingsSizeAt);
  // Summed in 64 bits, so large 32-bit header values cannot wrap round to the true size. Each
  // table has one word more than its entries, because an entry ends where the next one begins.
  const uint64_t expected = kHeaderSize + (uint64_t)textSize_ + 4 * ((uint64_t)count_ + 1) +
                            4 * ((uint64_t)kSlots + 1) + postingsSize_;
  if (expected != size)
    return damaged("its header gives " + std::to_string(expected) + " bytes, the file has " +
                   std::to_string(size));
  text_ = bytes + kHeaderSize;
  offsets_ = text_ + textSize_;
  slots_ = offsets_ + 4 * ((size_t)count_ + 1);
  postings_ = slots_ + 4 * ((size_t)kSlots + 1);
  // Only the first and last word of each table are checked here; Call and PostingsBytes check the
  // words between when they read them.
  if (ReadWord(offsets_) != 0 || ReadWord(offsets_ + 4 * (size_t)count_) != textSize_ ||
      ReadWord(slots_) != 0 || ReadWord(slots_ + 4 * (size_t)kSlots) != postingsSize_)
    return damaged("its tables do not end where its header says");
  return true;
}

std::unique_ptr<CallList> CallList::OverBytes(const unsigned char *bytes, size_t size,
                                              const std::string &name, std::string *error) {
  std::unique_ptr<CallList> list(new CallList);
  if (!list->Attach(bytes, size, name, error)) return nullptr;
  return list;
}

std::unique_ptr<CallList> CallList::FromImage(std::string image, const std::string &name,
                                              std::string *error) {
  std::unique_ptr<CallList> list(new CallList);
  // The image moves into the list before Attach, which stores pointers into it: moving a short
  // string afterwards could change the address of its bytes.
  list->image_ = std::move(image);
  if (!list->Attach((const unsigned char *)list->image_.data(), list->image_.size(), name, error))
    return nullptr;
  return list;
}

std::unique_ptr<CallList> CallList::OpenFile(const std::string &path, std::string *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open call list \"" + ShownPath(path) + "\": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "\"" + ShownPath(path) + "\" is not a call list: not a regular file";
    close(fd);
    return nullptr;
  }
  std::unique_ptr<CallList> list(new CallList);
  const size_t size = (size_t)st.st_size;
  // A file shorter than the header, an empty one included, is not mapped (mmap refuses length 0).
  // Attach then rejects it by size before it reads the one-byte placeholder.
  if (size >= kHeaderSize) {
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
      *error = "cannot read call list \"" + ShownPath(path) + "\": " + std::strerror(errno);
      close(fd);
      return nullptr;
    }
    list->mapping_ = map;
    list->mappingSize_ = size;
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  static const unsigned char kNothing[1] = {0};
  if (!list->Attach(list->mapping_ ? (const unsigned char *)list->mapping_ : kNothing, size, path,
                    error))
    return nullptr;
  return list;
}

// The view points into the list's bytes, so it must not outlive them. An id out of range or a
// damaged span gives an empty view.
std::string_view CallList::Call(uint32_t id) const {
  if (id >= count_) return {};
  uint32_t begin = ReadWord(offsets_ + 4 * (size_t)id);
  uint32_t end = ReadWord(offsets_ + 4 * ((size_t)id + 1));
  // A call is followed by its newline; any other span is damage.
  if (begin >= end || end > textSize_) return {};
  // Leaves out the newline: offsets 0 and 5 around "W1AW" and its newline give 4 characters.
  return std::string_view((const char *)text_ + begin, end - begin - 1);
}

// An unknown slot or a span outside the postings counts as 0 bytes, so PostingsOf yields an empty
// sequence for it.
size_t CallList::PostingsBytes(uint32_t slot) const {
  if (slot >= kSlots) return 0;
  uint32_t begin = ReadWord(slots_ + 4 * (size_t)slot);
  uint32_t end = ReadWord(slots_ + 4 * ((size_t)slot + 1));
  return begin <= end && end <= postingsSize_ ? end - begin : 0;
}

CallList::Postings CallList::PostingsOf(uint32_t slot) const {
  size_t bytes = PostingsBytes(slot);
  const unsigned char *begin = bytes ? postings_ + ReadWord(slots_ + 4 * (size_t)slot) : postings_;
  return Postings(begin, begin + bytes, count_);
}

// Ids are stored as steps from the one before, seven bits to a byte, lowest first, with the high
// bit set when more follow: 0x85 0x01 is 5 + (1 << 7) = 133. A step may take five bytes, 35 bits,
// hence the 64-bit sum.
bool CallList::Postings::Next(uint32_t *id) {
  uint64_t step = 0;
  for (int shift = 0;; shift += 7) {
    if (p_ == end_ || shift > 28) return false;
    unsigned char byte = *p_++;
    step |= (uint64_t)(byte & 0x7f) << shift;
    if (!(byte & 0x80)) break;
  }
  // Every step is at least 1 and stays below the count: anything else is damage.
  int64_t next = last_ + (int64_t)step;
  if (step == 0 || next >= (int64_t)count_) {
    // Dropping the remaining bytes makes later calls return false as well.
    p_ = end_;
    return false;
  }
  last_ = next;
  *id = (uint32_t)next;
  return true;
}

// Binary search for the first id in [lo, hi) whose call is not below key, or hi when there is
// none. It relies on the calls ascending in byte order. A damaged call reads as empty and sorts
// low, which can misplace the result, but the range still shrinks at each step.
uint32_t CallList::LowerBound(std::string_view key, uint32_t lo, uint32_t hi) const {
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (Call(mid) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::pair<uint32_t, uint32_t> CallList::PrefixRange(std::string_view prefix, uint32_t lo,
                                                    uint32_t hi) const {
  // An empty prefix matches every call, and back() below needs at least one character.
  if (prefix.empty()) return {lo, hi};
  uint32_t first = LowerBound(prefix, lo, hi);
  // The first call past the prefix: its last byte one higher. Query bytes are
  // never 0xff, so the increment does not carry.
  std::string past(prefix);
  // For W1A the bound is W1B: the range runs from the first call not below W1A up to the first not
  // below W1B.
  past.back() = (char)(past.back() + 1);
  return {first, LowerBound(past, first, hi)};
}

}  // namespace jovcalls
