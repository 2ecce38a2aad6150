// The callsign search's pass over a window, at every width this processor
// runs, against a plain reading: a line at a time by memchr, each ranked by
// the key Composite makes of its first six bytes.
#include "callsign_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "callsign_key.h"
#include "jovlib.h"

namespace {

using jovcallwalk::Walk;
using jovcallwalk::Width;

Walk PlainReading(char *cursor, char *end, uint64_t rank) {
  Walk walk = {cursor, nullptr, nullptr, 0, false};
  for (char *line = cursor; line < end;) {
    char *eol = static_cast<char *>(std::memchr(line, '\n', (size_t)(end - line)));
    if (!eol || end - line < 6) break;
    std::memcpy(&walk.head, line, 6);
    walk.ranked = true;
    char head[7] = {};
    std::memcpy(head, line, 6);
    if (jovcallkey::CallRank(Composite(head)) >= rank) {
      walk.line = line;
      walk.eol = eol;
      return walk;
    }
    walk.passedEol = eol;
    line = eol + 1;
    walk.line = line;
  }
  return walk;
}

// Heads of every shape a data file may hold: one- and two-letter prefixes,
// either letter case, short calls padded with blanks or cut by a comma, and
// damaged bytes (NUL, newline, bytes above 127).
std::string RandomHead(std::mt19937 &random) {
  static const std::vector<std::string> kHeads = {"W1AW  ",
                                                  "K1ABE ",
                                                  "KA1XYZ",
                                                  "ka1xyz",
                                                  "N0A   ",
                                                  "AA9ZZZ",
                                                  "W1XY,K",
                                                  "K2AB,W",
                                                  "WB2AAA",
                                                  "w1aw  ",
                                                  "KH6AB ",
                                                  "K1     ",
                                                  "AB",
                                                  "A\x80"
                                                  "1ZZZ",
                                                  std::string("K\0"
                                                              "1AB ",
                                                              6),
                                                  std::string("KA1\0"
                                                              "BC",
                                                              6),
                                                  "ZZ9ZZZ",
                                                  "A 1AAA",
                                                  "0A0A0A",
                                                  "K1A\nAB",
                                                  "Wa1aAa",
                                                  "[1~~~~",
                                                  "@1@@@@"};
  std::string head = kHeads[random() % kHeads.size()];
  // A letter or digit changed here and there, so that ranks fall between the listed ones.
  if (random() % 2 && head.size() >= 6) head[3 + random() % 3] = (char)('A' + random() % 26);
  return head;
}

std::string RandomWindow(std::mt19937 &random, size_t lines) {
  std::string window;
  for (size_t i = 0; i < lines; ++i) {
    if (random() % 8 == 0) {  // a line too short to hold a key
      window += std::string(random() % 6, 'K') + '\n';
      continue;
    }
    window += RandomHead(random);
    const size_t rest = random() % 4 == 0 ? random() % 12 : 40 + random() % 160;
    for (size_t j = 0; j < rest; ++j) window += (char)('A' + (i + j) % 26);
    window += '\n';
  }
  return window;
}

void ExpectSameWalk(const Walk &got, const Walk &expected, const char *base, const char *what) {
  EXPECT_EQ(got.line - base, expected.line - base) << what;
  EXPECT_EQ(got.eol ? got.eol - base : -1, expected.eol ? expected.eol - base : -1) << what;
  EXPECT_EQ(got.passedEol ? got.passedEol - base : -1,
            expected.passedEol ? expected.passedEol - base : -1)
      << what;
  EXPECT_EQ(got.ranked, expected.ranked) << what;
  if (expected.ranked) {
    EXPECT_EQ(got.head, expected.head) << what;
  }
}

}  // namespace

TEST(CallsignWalk, EveryWidthReadsAsAPlainReading) {
  std::mt19937 random(20261224);
  int widths = 0;
  for (Width width : {Width::kPlain, Width::kAvx2, Width::kAvx512}) {
    if (!jovcallwalk::Runs(width)) continue;
    ++widths;
    for (int trial = 0; trial < 300; ++trial) {
      std::string text = RandomWindow(random, 1 + random() % 80);
      // Held bytes end anywhere: inside a line, inside a head, at a newline.
      const size_t held = trial % 5 == 0 ? text.size() : random() % (text.size() + 1);
      std::vector<char> window(text.begin(), text.end());
      window.resize(text.size() + 64, '\n');  // newlines past the end must not be met
      char *base = window.data(), *end = base + held;
      // Starts at the first byte and after some newline; ranks from the lines
      // themselves, between them, below and above all.
      std::vector<char *> starts = {base};
      if (char *nl = static_cast<char *>(std::memchr(base, '\n', held))) starts.push_back(nl + 1);
      std::vector<uint64_t> ranks = {0, ~0ull};
      for (int k = 0; k < 8; ++k) {
        const std::string head = RandomHead(random);
        char key[7] = {};
        std::memcpy(key, head.data(), head.size() < 6 ? head.size() : 6);
        const uint64_t rank = jovcallkey::CallRank(Composite(key));
        ranks.insert(ranks.end(), {rank, rank + 1, rank - 1});
      }
      for (char *start : starts) {
        for (uint64_t rank : ranks) {
          const Walk expected = PlainReading(start, end, rank);
          const Walk got = jovcallwalk::FirstNotBelowWith(width, start, end, rank);
          ExpectSameWalk(got, expected, base,
                         ("width " + std::to_string((int)width) + ", trial " +
                          std::to_string(trial) + ", rank " + std::to_string(rank))
                             .c_str());
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
  EXPECT_GE(widths, 1);
}
