// The home call of stroked callsigns.
#include "basecall.h"

#include <gtest/gtest.h>

namespace {

TEST(BaseCall, TheHomeCallOfEachForm) {
  const char *const cases[][2] = {
      {"KH6/W1AW", "W1AW"},     {"W1AW/KH6", "W1AW"},       {"W1AW/P", "W1AW"},
      {"W1AW/M", "W1AW"},       {"W1AW/MM", "W1AW"},        {"W1AW/AM", "W1AW"},
      {"W1AW/QRP", "W1AW"},     {"W1AW/7", "W1AW"},         {"VE3/W1AW/P", "W1AW"},
      {"kh6/w1aw", "W1AW"},     {"OE/DL1ABC/P", "DL1ABC"},  {"w1aw", "W1AW"},
      {"W1AW", "W1AW"},         {"K1ABC/W1AW", "K1ABC"},    // as long: the first
      {"VP2E/W1AW", "VP2E"},    {"W1AW/", "W1AW"},          {"/W1AW", "W1AW"},
      {"", ""},                 {"QRP/P", "QRP"},           // no callsign: the longest part
      {"K1AB/c", "K1AB"},       {"DL/OE/P", "DL"},          {"F/G4ABC/MM", "G4ABC"},
  };
  for (const auto &c : cases) EXPECT_EQ(jovcalls::BaseCall(c[0]), c[1]) << c[0];
}

}  // namespace
