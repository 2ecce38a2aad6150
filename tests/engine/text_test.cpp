// The line helpers that the searches share.
#include "text.h"

#include <gtest/gtest.h>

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

// Lines of up to 200 bytes, their commas where the bits of a number put
// them, with commas in the bytes after them up to where reading may go (none,
// a few, less than a chunk, exactly one, several): the field starts that a
// reading from the line's first byte finds.
TEST(TextFieldStartReading, AgreesWithAReadingFromTheLineStart) {
  for (size_t length : {0, 1, 7, 63, 64, 65, 100, 127, 128, 129, 200}) {
    for (unsigned pattern = 0; pattern < 40; ++pattern) {
      std::string line(length, 'x');
      for (size_t i = 0; i < length; ++i)
        if ((i * 13 + pattern * 7) % (pattern % 9 + 2) == 0) line[i] = ',';
      for (size_t past : {0, 3, 63, 64, 200}) {
        const std::string held = line + std::string(past, ',');
        const char *begin = held.data(), *eol = begin + length;
        for (int field = 0; field <= 20; ++field) {
          const char *start = jovtext::FieldStartReading(begin, eol, field, eol + past);
          ASSERT_EQ(start ? start - begin : -1, NaiveFieldStart(line, field))
              << "length " << length << ", pattern " << pattern << ", " << past
              << " bytes past, field " << field;
        }
      }
    }
  }
}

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
