// The line helpers that the searches share.
#include "text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The start of field `field` as a reading from the line's first byte finds it.
long NaiveFieldStart(const std::string &line, int field) {
  size_t p = 0;
  for (int i = 0; i < field; ++i) {
    p = line.find(',', p);
    if (p == std::string::npos) return -1;
    ++p;
  }
  return (long)p;
}

}  // namespace

// Every line of up to 40 bytes whose commas stand at the positions that the
// bits of a number give, fields 0 to 15: the line's end bounds the count, and
// a comma in the bytes after it never counts.
TEST(TextFieldStart, AgreesWithAReadingFromTheLineStart) {
  long checked = 0;
  for (size_t length = 0; length <= 40; ++length) {
    for (unsigned pattern = 0; pattern < 64; ++pattern) {
      std::string line(length, 'x');
      for (size_t i = 0; i < length; ++i)
        if ((pattern >> (i * 7 % 6)) & 1 && (i * 5 + pattern) % 3 == 0) line[i] = ',';
      const std::string held = line + ",,,,,,,,";  // commas past the line's end
      for (int field = 0; field <= 15; ++field) {
        const char *start = jovtext::FieldStart(held.data(), held.data() + length, field);
        const long expected = NaiveFieldStart(line, field);
        ASSERT_EQ(start ? start - held.data() : -1, expected)
            << "\"" << line << "\", field " << field;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 41L * 64 * 16);
}

// Every window of up to 200 bytes with newlines where the bits of a number
// put them, walked from line to line as the callsign search walks it, from
// each starting byte: the finder meets the newlines that a search for each
// one from the line's start finds, and none at or past the window's end.
TEST(TextNewlineFinder, AgreesWithASearchFromEachLineStart) {
  long checked = 0;
  for (size_t length : {0, 1, 63, 64, 65, 127, 128, 129, 200}) {
    for (unsigned pattern = 0; pattern < 24; ++pattern) {
      std::string held(length, 'x');
      for (size_t i = 0; i < length; ++i)
        if ((i * 13 + pattern * 7) % (pattern + 2) == 0) held[i] = '\n';
      if (pattern % 3 == 1 && length > 0) held[length / 2] = '\0';  // a damaged byte
      held += "\n\n\n\n";  // newlines past the window's end
      const char *begin = held.data(), *end = begin + length;
      for (size_t start = 0; start <= length; ++start) {
        jovtext::NewlineFinder finder(begin + start, end);
        const char *p = begin + start;
        while (true) {
          const char *expected =
              p < end ? static_cast<const char *>(std::memchr(p, '\n', end - p)) : nullptr;
          const char *found = finder.From(p);
          ASSERT_EQ(found, expected) << "length " << length << ", pattern " << pattern << ", start "
                                     << start << ", at " << p - begin;
          ++checked;
          if (!found) break;
          p = found + 1;
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}
