// Reading a fuzz input as a stream of choices, and the checks that end a run
// with a message the crash report shows.
#ifndef JOV_FUZZ_BYTES_H
#define JOV_FUZZ_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzbytes {

// Hands out the bytes of [data, data + size) one choice at a time; past the
// end every choice is 0, so a short input still makes a whole program.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t Below(uint32_t n) { return n ? Byte() % n : 0; }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= (uint32_t)Byte() << (8 * i);
    return (int32_t)v;
  }
  // Up to `max` bytes, as many as the next byte says.
  std::string Text(size_t max = 255) {
    size_t n = Byte();
    if (n > max) n = max;
    std::string out;
    while (n-- > 0 && !empty()) out += (char)Byte();
    return out;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// Splits off the text before the next `mark`, or all that is left.
inline std::string TakeSection(const std::string &all, size_t &pos, const std::string &mark) {
  size_t at = all.find(mark, pos);
  std::string part = all.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
  pos = at == std::string::npos ? all.size() : at + mark.size();
  return part;
}

[[noreturn]] inline void Fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n  %s\n", what, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzzbytes

#define FUZZ_CHECK(cond, detail)                   \
  do {                                             \
    if (!(cond)) fuzzbytes::Fail(#cond, (detail)); \
  } while (0)

#endif  // JOV_FUZZ_BYTES_H
