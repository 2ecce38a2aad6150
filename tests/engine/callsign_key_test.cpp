// Callsign keys: Composite, the order CallComp gives, and the key buffers
// that a callsign search leaves.
#include "callsign_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

TEST(CallsignKey, CompositeNormalisesEveryShape) {
  struct Case {
    const char *text, *key;
  };
  const Case cases[] = {
      {"W1XY", "W 1XY "},   {"K1ABE", "K 1ABE"},   {"KA1XY", "KA1XY "}, {"KA1XYZ", "KA1XYZ"},
      {"K1ABEF", "K 1ABE"}, {"KA1XYZW", "KA1XYZ"}, {"k1abe", "k 1abe"}, {"W1XY,SMITH", "W 1XY,"},
      {"KA1XY,", "KA1XY,"}, {"K1", "K 1   "},      {"W", "W     "},     {"", "      "},
      {"W1XY  ", "W 1XY "}, {"K1ABE ", "K 1ABE"},
  };
  for (const Case &c : cases) EXPECT_STREQ(Composite(c.text), c.key) << c.text;
}

TEST(CallsignKey, CompositeReusesOneBuffer) {
  char *first = Composite("W1XY");
  char *second = Composite("KA1XYZ");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "KA1XYZ");
}

TEST(CallsignOrder, SuffixThenDigitThenPrefix) {
  struct Case {
    std::string a, b;
    int order;
  };
  auto key = [](const char *call) { return std::string(Composite(call)); };
  const Case cases[] = {
      {key("K1ABE"), key("KA1ABE"), -1},  // same suffix and digit: prefix "K " below "KA"
      {key("KA1ABE"), key("K2ABE"), -1},  // digit 1 below 2
      {key("K1ABE"), key("W1XY"), -1},    // suffix ABE below XY
      {key("W1XY"), key("K1ABE"), 1},
      {key("K9AAA"), key("K1AAB"), -1},    // the suffix decides before the digit
      {key("ZZ1AAA"), key("AA2AAA"), -1},  // the digit decides before the prefix
      {"k 1abe", "K 1ABE", 0},             // letter case does not count
      {"W 1XY ", "W 1XY,", -1},            // blank below comma
      {"W 1XY,", "W 1XY0", -1},            // comma below digits
      {"W 1XY9", "W 1XYA", -1},            // digits below letters
      {"K 1AB", "K 1AB ", -1},             // the end of a key below every character
      {"K 1AB ", "K 1AB", 1},
      {"K 1ABEX", "K 1ABEY", 0},  // only six characters count
      {"", "", 0},
      {"K 1AB\xe9", "K 1ABZ", 1},  // codes compare unsigned
  };
  JOV any("");
  for (const Case &c : cases)
    EXPECT_EQ(any.CallComp(c.a.c_str(), c.b.c_str()), c.order) << c.a << " / " << c.b;
}

TEST(CallsignKeyBuffers, NewstrHoldsTheKeyOfTheLastLineCompared) {
  std::vector<std::string> lines = {fixture::Record({"K1ABE ", "ADAMS"}),
                                    fixture::Record({"W1XY  ", "SMITH"}),
                                    fixture::Record({"K2XY  ", "JONES"})};
  fixture::Build("key_newstrc", lines, 4096, 6, fixture::CallKey);
  JOV db("key_newstrc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  struct Case {
    const char *call, *newstr;
  };
  const Case cases[] = {
      {"W1XY", "W 1XY "},   // found
      {"Z1XY", "K 2XY "},   // stopped at the line above the key
      {"W9ZZZ", "K 2XY "},  // ran to the end
      {"K1", "K 2XY "},     // refused before anything was compared
  };
  char *const newstr = Composite("");
  for (const Case &c : cases) {
    db.FindCallsign(c.call);
    EXPECT_STREQ(newstr, c.newstr) << c.call;
  }
}

// The rank the callsign search gives a line's first six bytes, against the
// rank of the key Composite makes of them as a text: every head built from a
// small alphabet that holds both kinds of prefix, letter case, a NUL that ends
// the text early, and bytes of 0x80 and above.
TEST(CallsignHeadRank, AgreesWithTheKeyCompositeMakes) {
  const char alphabet[] = {'A', 'k', 'Z', '0', '9', ' ', ',', '\0', '\x80', '\xff', '/'};
  const size_t n = sizeof alphabet;
  long checked = 0;
  for (size_t code = 0; code < n * n * n * n; ++code) {
    // Positions 1 to 4 vary; 0 and 5 take a letter and a byte from the code.
    char head[7] = {'W', 0, 0, 0, 0, alphabet[code % 5], '\0'};
    for (size_t i = 1, c = code; i <= 4; ++i, c /= n) head[i] = alphabet[c % n];
    const uint64_t expected = jovcallkey::CallRank(Composite(head));
    ASSERT_EQ(jovcallkey::HeadRank(jovcallkey::SixBytes(head)), expected)
        << "head " << ::testing::PrintToString(std::string(head, 6));
    ++checked;
  }
  EXPECT_EQ(checked, 11L * 11 * 11 * 11);
}
