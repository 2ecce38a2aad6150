// The home call of stroked callsigns, and the shape of a plain callsign.
#include "basecall.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

TEST(BaseCall, TheHomeCallOfEachForm) {
  const char *const cases[][2] = {
      {"KH6/W1AW", "W1AW"},      {"W1AW/KH6", "W1AW"},
      {"W1AW/P", "W1AW"},        {"W1AW/M", "W1AW"},
      {"W1AW/MM", "W1AW"},       {"W1AW/AM", "W1AW"},
      {"W1AW/QRP", "W1AW"},      {"W1AW/7", "W1AW"},
      {"VE3/W1AW/P", "W1AW"},    {"kh6/w1aw", "W1AW"},
      {"OE/DL1ABC/P", "DL1ABC"}, {"w1aw", "W1AW"},
      {"W1AW", "W1AW"},          {"K1ABC/W1AW", "K1ABC"},  // as long: the first
      {"VP2E/W1AW", "VP2E"},     {"W1AW/", "W1AW"},
      {"/W1AW", "W1AW"},         {"", ""},
      {"QRP/P", "QRP"},  // no callsign: the longest part
      {"K1AB/c", "K1AB"},        {"DL/OE/P", "DL"},
      {"F/G4ABC/MM", "G4ABC"},
  };
  for (const auto &c : cases) EXPECT_EQ(jovcalls::BaseCall(c[0]), c[1]) << c[0];
}

TEST(IsPlainCallsign, EachFormAndItsNearMisses) {
  const char *const plain[] = {"K1ABE", "w1xy", "KA1ABC", "A1B", "AB1CDE", "k1A", "W0AA"};
  const char *const other[] = {"",      "K1",    "1K1A",     "K1ABCD", "KAB1C", "K11A",      "KA1",
                               " K1AB", "K1AB ", "KH6/W1AW", "W1AW/P", "K-1AB", "K1\xc3\x84"};
  for (const char *text : plain) EXPECT_TRUE(jovcalls::IsPlainCallsign(text)) << text;
  for (const char *text : other) EXPECT_FALSE(jovcalls::IsPlainCallsign(text)) << text;
  EXPECT_FALSE(jovcalls::IsPlainCallsign(std::string("K1A\0B", 5)));
}

// Every text of up to seven characters drawn from letters of both cases,
// digits, a stroke and a byte beyond ASCII, against the pattern.
TEST(IsPlainCallsign, AgreesWithThePatternOnEveryShortText) {
  const std::regex pattern("[A-Za-z]{1,2}[0-9][A-Za-z]{1,3}");
  const std::string alphabet = "aZ5/\xc9";
  std::string text;
  long checked = 0;
  for (size_t length = 0; length <= 7; ++length) {
    std::vector<size_t> at(length, 0);
    while (true) {
      text.clear();
      for (size_t i : at) text += alphabet[i];
      ASSERT_EQ(jovcalls::IsPlainCallsign(text), std::regex_match(text, pattern)) << text;
      ++checked;
      size_t i = 0;
      while (i < length && ++at[i] == alphabet.size()) at[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(checked, 97656);  // 1 + 5 + ... + 5^7
}

}  // namespace
