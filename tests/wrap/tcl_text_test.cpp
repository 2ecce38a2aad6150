// Record text as scripts get it: the UTF-8 check and the ISO-8859-1 reading
// of the bytes that are not part of a valid character, against a plain
// decoder written from the definition.
#include "tcl_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The definition: a lead byte gives the length and the first bits, each
// continuation byte six more; the code point must need that length, must not
// be a surrogate and must not pass U+10FFFF. Gives 0 for no character.
int OracleLength(const std::string &text, size_t at) {
  const auto byte = [&](size_t i) { return (unsigned char)text[i]; };
  const unsigned char first = byte(at);
  int length;
  uint32_t point;
  if (first == 0) return 0;
  if (first < 0x80) return 1;
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    point = first & 0x1F;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    point = first & 0x0F;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    point = first & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF) return 0;
  if (point >= 0xD800 && point <= 0xDFFF) return 0;
  return length;
}

bool OracleValid(const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    const int n = OracleLength(text, at);
    if (n == 0) return false;
    at += (size_t)n;
  }
  return true;
}

std::string OracleConverted(const std::string &text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const int n = OracleLength(text, at);
    if (n > 0) {
      out += text.substr(at, (size_t)n);
      at += (size_t)n;
    } else {
      const unsigned char b = (unsigned char)text[at++];
      out += (char)(0xC0 | b >> 6);
      out += (char)(0x80 | (b & 0x3F));
    }
  }
  return out;
}

bool Valid(const std::string &text) { return jovtext::IsValidUtf8(text.data(), text.size()); }
std::string Converted(const std::string &text) { return ValidUtf8Of(text.data(), text.size()); }

TEST(RecordText, CasesThatScriptsMeet) {
  struct Case {
    const char *why;
    std::string bytes;
    bool valid;
    std::string converted;
  };
  const Case cases[] = {
      {"plain ASCII", "BAKER", true, "BAKER"},
      {"two-byte letter", "M\xc3\x9cLLER", true, "M\xc3\x9cLLER"},
      {"three-byte sign", "\xe2\x82\xac", true, "\xe2\x82\xac"},
      {"four-byte character", "\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
      {"highest code point", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},
      {"Latin-1 letter", "JOS\xc9", false, "JOS\xc3\x89"},
      {"surrogate", "\xed\xa0\x80", false, "\xc3\xad\xc2\xa0\xc2\x80"},
      {"overlong slash", "\xc0\xaf", false, "\xc3\x80\xc2\xaf"},
      {"overlong NUL", "\xc0\x80", false, "\xc3\x80\xc2\x80"},
      {"overlong three-byte", "\xe0\x80\xaf", false, "\xc3\xa0\xc2\x80\xc2\xaf"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false, "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
      {"cut short at the end", "A\xe2\x82", false, "A\xc3\xa2\xc2\x82"},
      {"lead byte then ASCII", "\xc3Z", false, "\xc3\x83Z"},
      {"lone continuation", "\x80", false, "\xc2\x80"},
      {"no lead byte", "\xff\xfe", false, "\xc3\xbf\xc3\xbe"},
      {"valid then stray", "\xe2\x82\xac\xff", false, "\xe2\x82\xac\xc3\xbf"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Valid(c.bytes), c.valid) << c.why;
    EXPECT_EQ(Converted(c.bytes), c.converted) << c.why;
  }
}

// Every text of one and two bytes, and every three- and four-byte sequence
// whose later bytes come from the values that decide.
TEST(RecordText, AgreesWithTheDefinitionOnShortTexts) {
  std::vector<std::string> texts;
  for (int a = 1; a < 256; ++a) {
    texts.push_back(std::string(1, (char)a));
    for (int b = 1; b < 256; ++b) texts.push_back({(char)a, (char)b});
  }
  const unsigned char tails[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int a = 0xC0; a < 256; ++a)
    for (int b = 0x80; b < 0xC0; ++b)
      for (unsigned char c : tails) {
        texts.push_back({(char)a, (char)b, (char)c});
        for (unsigned char d : tails) texts.push_back({(char)a, (char)b, (char)c, (char)d});
      }
  for (const std::string &text : texts) {
    ASSERT_EQ(Valid(text), OracleValid(text)) << testing::PrintToString(text);
    ASSERT_EQ(Converted(text), OracleConverted(text)) << testing::PrintToString(text);
  }
}

// Names as a damaged file holds them: letters, blanks, valid characters
// beyond ASCII and stray bytes mixed.
TEST(RecordText, AgreesWithTheDefinitionOnGeneratedNames) {
  std::mt19937 random(24);
  const std::vector<std::string> pieces = {"A",
                                           "Z",
                                           " ",
                                           "-",
                                           "'",
                                           "\xc3\x9c",
                                           "\xc3\xa9",
                                           "\xe2\x82\xac",
                                           "\xf0\x9f\x98\x80",
                                           "\xc9",
                                           "\xe9",
                                           "\x80",
                                           "\xed\xa0\x80",
                                           "\xc0\xaf",
                                           "\xe2\x82",
                                           "\xff"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = (int)(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const std::string converted = Converted(text);
    ASSERT_EQ(Valid(text), OracleValid(text)) << testing::PrintToString(text);
    ASSERT_EQ(converted, OracleConverted(text)) << testing::PrintToString(text);
    ASSERT_TRUE(OracleValid(converted)) << testing::PrintToString(text);
  }
}

}  // namespace
