// The stamp that ties an index to its data file: a stamped pair opens at any
// block size, whatever the data file's length against it; a data file of
// another build beside the index gives an invalid object; an index without
// the stamp opens as before.
#include "stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "jovlib.h"

namespace {

// Callsign lines of generated-looking records, in callsign order.
std::vector<std::string> CallLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string call = "K" + std::to_string(1 + i % 9) + std::string(1, (char)('A' + i / 9 % 26)) +
                       std::string(1, (char)('A' + i / 234 % 26)) + "X";
    lines.push_back(fixture::Record({call + " ", "SMITH", "", "JOHN", "", "",
                                     "2020-01-0" + std::to_string(1 + i % 9), "2030-01-01",
                                     "1 MAIN ST", "BOSTON", "MA", "02101", "E"}));
  }
  // Composite's key lives in one buffer: each is copied before the next.
  auto key = [](const std::string &line) {
    return std::string(Composite(line.substr(0, 6).c_str()));
  };
  JOV order("", 'c');  // CallComp reads no field of the object
  std::sort(lines.begin(), lines.end(), [&](const std::string &a, const std::string &b) {
    return order.CallComp(key(a).c_str(), key(b).c_str()) < 0;
  });
  return lines;
}

// Writes NAME's pair with the index stamped for `stampedFor`, and `dat` beside it.
void WriteStamped(const std::string &name, const std::string &stampedFor, const std::string &dat,
                  size_t blockSize) {
  std::string idx = fixture::Index(stampedFor, blockSize, 8, fixture::CallKey);
  jovstamp::Write(jovstamp::Of(stampedFor.data(), stampedFor.size(), (long)blockSize), &idx[0]);
  fixture::Write(name, idx, dat);
}

TEST(Stamp, AStampedPairOpensAtEveryBlockSize) {
  const std::vector<std::string> lines = CallLines(600);
  const std::string dat = fixture::Dat(lines);
  ASSERT_GT(dat.size(), 32767u);
  // Block sizes below and above the file's length, and across the open's
  // reading buffer of 8192 bytes.
  for (size_t blockSize : {1ul, 7ul, 8191ul, 8192ul, 8193ul, 32767ul}) {
    SCOPED_TRACE(blockSize);
    WriteStamped("stampc", dat, dat, blockSize);
    JOV db("stampc");
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(db.FindRecord(lines[123].substr(0, 6).c_str()), 1);
  }
  std::string small = fixture::Dat({lines[0], lines[1]});
  WriteStamped("stampc", small, small, 32767);
  EXPECT_EQ(JOV("stampc").getJOVvalid(), 1);
}

// Data files another build could have left beside the index.
TEST(Stamp, ADataFileOfAnotherBuildIsRefused) {
  const std::vector<std::string> lines = CallLines(600);
  const std::string dat = fixture::Dat(lines);
  const size_t blockSize = 4096;
  struct Case {
    const char *what;
    std::string dat;
  };
  std::string firstBlock = dat, lastBlock = dat, grown = dat + lines.back() + "\n";
  firstBlock[100] = firstBlock[100] == 'A' ? 'B' : 'A';  // a name in the first record
  lastBlock[dat.size() - 20] = 'Z';
  std::string shorter = dat.substr(0, dat.size() - lines.back().size() - 1);
  for (const Case &c :
       {Case{"another first block, the same length", firstBlock},
        Case{"another last block, the same length", lastBlock}, Case{"a line more", grown},
        Case{"a line fewer", shorter}, Case{"empty", ""}}) {
    SCOPED_TRACE(c.what);
    WriteStamped("stampc", dat, c.dat, blockSize);
    JOV db("stampc");
    EXPECT_EQ(db.getJOVvalid(), 0);
    EXPECT_EQ(db.idxData, nullptr);
    EXPECT_EQ(db.datFile, nullptr);
    EXPECT_EQ(db.FindRecord(lines[0].substr(0, 6).c_str()), 0);
  }
  // Without the stamp the same mixed pair opens as it always has.
  fixture::Write("stampc", fixture::Index(dat, blockSize, 8, fixture::CallKey), firstBlock);
  EXPECT_EQ(JOV("stampc").getJOVvalid(), 1);
}

// The open reads the end blocks in pieces, the builder has them whole: the
// checksum must not depend on how its bytes are cut.
TEST(Stamp, TheChecksumDoesNotDependOnHowItsBytesArrive) {
  std::mt19937 random(7);
  std::string bytes = fixture::Dat(CallLines(80));
  for (int round = 0; round < 200; ++round) {
    jovstamp::Checksum whole, pieces;
    whole.Add(bytes.data(), bytes.size());
    for (size_t at = 0; at < bytes.size();) {
      size_t n = std::min(bytes.size() - at, (size_t)(random() % 20));
      pieces.Add(bytes.data() + at, n);
      at += n;
    }
    ASSERT_EQ(whole.Value(), pieces.Value()) << round;
  }
  // And it tells apart texts that differ in one byte, or in their length only.
  jovstamp::Checksum a, b, c;
  a.Add("K1ABE ,ADAMS", 12);
  b.Add("K1ABE ,ADAMT", 12);
  c.Add("K1ABE ,ADAMS\0", 13);
  EXPECT_NE(a.Value(), b.Value());
  EXPECT_NE(a.Value(), c.Value());
}

}  // namespace
