// The portable forms of a call: which part is the home call.
#include "portable.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeCall, TakesThePrefixPartModifiersAndAreaAway) {
  const char *const cases[][2] = {
      {"W1AW", "W1AW"},
      {" w1aw ", "W1AW"},
      {"W1AW/P", "W1AW"},
      {"W1AW/QRP", "W1AW"},
      {"W1AW/MM", "W1AW"},
      {"W1AW/6", "W1AW"},
      {"KH6/W1AW", "W1AW"},
      {"W1AW/KH6", "W1AW"},
      {"kh6/w1aw/p", "W1AW"},
      {"F/G3ABC", "G3ABC"},
      {"G3ABC/EA8/P", "G3ABC"},
      {"VP2E/W1AW", "W1AW"},
      {"DL1ABC/VP2E", "DL1ABC"},
      {"W1AW//P", "W1AW"},
      {"/W1AW", "W1AW"},
      {"", ""},
      {"/", ""},
      {"P", "P"},
      {"A/B/C/D/E/F/G/H/I", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(country::HomeCall(c[0]), c[1]) << c[0];
}

TEST(ReadPortable, NamesEachPart) {
  country::PortableCall call = country::ReadPortable("KH6/W1AW/P/6");
  ASSERT_EQ(call.count, 2);
  EXPECT_EQ(call.parts[call.prefixPart], "KH6");
  EXPECT_EQ(call.parts[call.home], "W1AW");
  EXPECT_EQ(call.area, '6');
  EXPECT_FALSE(call.mobile);
  call = country::ReadPortable("W1AW/AM");
  EXPECT_EQ(call.count, 1);
  EXPECT_EQ(call.prefixPart, -1);
  EXPECT_TRUE(call.mobile);
}

}  // namespace
