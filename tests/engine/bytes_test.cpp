// Finding bytes many at a time.
#include "bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Every choice of high bits among a word's eight bytes is counted.
TEST(BytesHighBitCount, CountsEveryChoiceOfBytes) {
  for (unsigned chosen = 0; chosen < 256; ++chosen) {
    uint64_t bytes = 0;
    for (int i = 0; i < 8; ++i)
      if (chosen >> i & 1) bytes |= 0x80ull << (8 * i);
    EXPECT_EQ(jovbytes::HighBitCount(bytes), __builtin_popcount(chosen)) << chosen;
  }
}

// Every text of up to 200 bytes holding the byte sought where the bits of a
// number put it, walked from match to match as the record split walks its
// commas, from each starting byte: the finder meets the bytes that a search
// from each start finds, and none at or past the end.
TEST(BytesByteFinder, AgreesWithASearchFromEachStart) {
  for (char sought : {'\n', ',', '\0'}) {
    const char odd = sought == '\0' ? '\n' : '\0';  // a byte a damaged file may hold
    for (size_t length : {0, 1, 63, 64, 65, 127, 128, 129, 200}) {
      for (unsigned pattern = 0; pattern < 24; ++pattern) {
        std::string held(length, 'x');
        for (size_t i = 0; i < length; ++i)
          if ((i * 13 + pattern * 7) % (pattern + 2) == 0) held[i] = sought;
        if (pattern % 3 == 1 && length > 0) held[length / 2] = odd;
        held += std::string(64, sought);  // matches past the end, in chunks read whole
        const char *begin = held.data(), *end = begin + length;
        for (size_t start = 0; start <= length; ++start) {
          jovbytes::ByteFinder finder(begin + start, end, sought);
          for (const char *p = begin + start;;) {
            const char *expected =
                p < end ? static_cast<const char *>(std::memchr(p, sought, end - p)) : nullptr;
            const char *found = finder.From(p);
            ASSERT_EQ(found, expected)
                << "byte " << (int)sought << ", length " << length << ", pattern " << pattern
                << ", start " << start << ", at " << p - begin;
            if (!found) break;
            p = found + 1 + pattern % 2 * (length % 70);  // sometimes a long way on
          }
        }
      }
    }
  }
}
