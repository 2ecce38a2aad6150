// The portable forms of a call: which part is the home call.
#include "portable.h"

#include <gtest/gtest.h>

namespace {

// Which part decides the country, which is the home call, what is set aside.
TEST(ReadPortable, NamesEachPart) {
  struct Case {
    const char *call;
    int count;
    const char *prefixPart, *home;
    char area;
    bool mobile;
  } cases[] = {
      {"W1AW", 1, "", "W1AW", 0, false},
      {"W1AW/P", 1, "", "W1AW", 0, false},
      {"W1AW/QRP/A", 1, "", "W1AW", 0, false},
      {"W1AW/6", 1, "", "W1AW", '6', false},
      {"W1AW/MM", 1, "", "W1AW", 0, true},
      {"W1AW/AM", 1, "", "W1AW", 0, true},
      {"KH6/W1AW", 2, "KH6", "W1AW", 0, false},
      {"W1AW/KH6", 2, "KH6", "W1AW", 0, false},
      {"KH6/W1AW/P/6", 2, "KH6", "W1AW", '6', false},
      {"F/G3ABC", 2, "F", "G3ABC", 0, false},
      {"DL1ABC/VP2E", 2, "VP2E", "DL1ABC", 0, false},
      {"VP2E/W1AW", 2, "VP2E", "W1AW", 0, false},
      {"MM/W1AW", 2, "MM", "W1AW", 0, false},  // MM first is Scotland's prefix
      {"//W1AW//", 1, "", "W1AW", 0, false},
      {"A/B/C/D/E/F/G/H/I", 0, "", "", 0, false},
  };
  for (const Case &c : cases) {
    const country::PortableCall call = country::ReadPortable(c.call);
    ASSERT_EQ(call.count, c.count) << c.call;
    EXPECT_EQ(call.area, c.area) << c.call;
    EXPECT_EQ(call.mobile, c.mobile) << c.call;
    if (call.count == 0) continue;
    EXPECT_EQ(call.prefixPart < 0 ? "" : call.parts[call.prefixPart], std::string(c.prefixPart))
        << c.call;
    EXPECT_EQ(call.parts[call.home], std::string(c.home)) << c.call;
  }
}

}  // namespace
