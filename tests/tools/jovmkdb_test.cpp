// The database builder jovmkdb, run as a command: what it writes, and how it
// refuses bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "workspace.h"

namespace {

using namespace tooltest;

// A record line whose street takes up the slack to `length` characters.
std::string SizedRecord(const std::string &call, const std::string &city, const std::string &zip,
                        size_t length) {
  auto record = [&](const std::string &street) {
    return fixture::Record({call, "DOE", "", "ANN", "", "", "", "", street, city, "OH", zip});
  };
  return record(std::string(length - record("").size(), 'S'));
}

const std::string kGoodRecords = fixture::Dat(
    {fixture::Record({"K1ABC", "DOE", "", "ANN", "", "", "", "", "", "CITY", "OH", "44101"}),
     fixture::Record({"W2XY", "ROE", "", "BOB", "", "", "", "", "", "TOWN", "NY", "13201"})});

// The order of the name, state and ZIP data: ASCII letters folded, bytes
// unsigned, a text before its extensions.
int Folded(const std::string &a, const std::string &b) {
  std::string fa = a, fb = b;
  for (auto *s : {&fa, &fb})
    for (char &c : *s)
      if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return fa.compare(fb);
}

using KeyOf = std::string (*)(const std::string &);
struct Kind {
  char letter;
  KeyOf key;
  size_t width;  // default entry width
};
const Kind kKinds[] = {{'c', fixture::CallKey, 6},
                       {'n', fixture::NameKey, 34},
                       {'s', fixture::StateKey, 13},
                       {'z', fixture::ZipKey, 6}};

}  // namespace

// ---------------------------------------------------------------------------
// Bad input: an error naming the file and the line, exit status 1, and the
// folder exactly as it was, an earlier database of the same name included.

struct BadInput {
  const char *what;
  std::string records;
  int line;
  const char *message;
};

TEST(JovmkdbErrors, BadInputNamesFileAndLineAndWritesNothing) {
  const std::string good = fixture::Record({"K1ABC", "DOE", "", "ANN"});
  const std::string longRaw = SizedRecord("KA1ABC", "CITY", "44101", 512);
  const std::string longPadded = SizedRecord("W1XY", "CITY", "44101", 510);  // 512 padded
  const BadInput cases[] = {
      {"fourteen fields", fixture::Dat({good, good.substr(0, good.rfind(','))}), 2,
       "needs 15 comma-separated fields; this one has 14"},
      {"sixteen fields", fixture::Dat({good + ","}), 1,
       "needs 15 comma-separated fields; this one has 16"},
      {"a line of 512 characters", fixture::Dat({good, longRaw}), 2, "512 characters long"},
      {"512 characters once padded", fixture::Dat({longPadded}), 1, "grows to 512 characters"},
      {"a key twice, in another case",
       fixture::Dat({good, fixture::Record({"W1XY"}), fixture::Record({"k1abc"})}), 3,
       "\"k1abc\" has the same key as callsign \"K1ABC\" on line 1"},
      {"a key twice, past the suffix",
       fixture::Dat({fixture::Record({"KA1ABCD"}), fixture::Record({"KA1ABC"})}), 2,
       "\"KA1ABC\" has the same key as callsign \"KA1ABCD\" on line 1"},
      {"a cross-reference to a taken key", fixture::Dat({good, "K1ABC,W1XY"}), 2,
       "\"K1ABC\" has the same key as callsign \"K1ABC\" on line 1"},
      {"an empty file", "", 1, "the file is empty"},
      {"cross-references only", fixture::Dat({"W1XY,K1ABC", "W2XY,K1ABC"}), 2, "no record line"},
      {"a cross-reference without a comma", fixture::Dat({good, "W1XYK1ABC"}), 2,
       "needs a callsign, a comma and the callsign it refers to"},
      {"a cross-reference that padding makes a record", fixture::Dat({good, "W1A,KA1ABCDEFG"}), 2,
       "grows to 17 characters"},
      {"an empty line", fixture::Dat({good, "", good}), 2, "empty line"},
      {"a callsign no search finds", fixture::Dat({fixture::Record({"ABCDEF"})}), 1,
       "\"ABCDEF\" cannot be looked up"},
      {"a record without a callsign", fixture::Dat({fixture::Record({"", "DOE"})}), 1,
       "no callsign"},
  };
  Workspace ws;
  std::string goodPath = ws.WriteInput("good.txt", kGoodRecords);
  ASSERT_EQ(ws.Jovmkdb(Args("-b 64", goodPath, ws, "cb")).status, 0);
  const auto before = ws.OutFiles();
  ASSERT_EQ(before.size(), 8u + 1);  // the four pairs and the call list

  for (const auto &bad : cases) {
    SCOPED_TRACE(bad.what);
    std::string path = ws.WriteInput("bad.txt", bad.records);
    Outcome outcome = ws.Jovmkdb(Args("", path, ws, "cb"));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(path + ": line " + std::to_string(bad.line) + ": "),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(bad.message), std::string::npos) << outcome.err;
    EXPECT_EQ(ws.OutFiles(), before);
  }
}

TEST(JovmkdbErrors, InputAndOutputFailuresNameTheirFiles) {
  Workspace ws;
  Outcome missing = ws.Jovmkdb(Args("", ws.In() + "/nosuch.txt", ws, "cb"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find(ws.In() + "/nosuch.txt: cannot open"), std::string::npos)
      << missing.err;

  std::string path = ws.WriteInput("good.txt", kGoodRecords);
  // A folder that does not exist, and the fixed directory, mapped read-only.
  for (std::string folder : {ws.Out() + "/nosuch", std::string("/mnt/cdrom/callbk")}) {
    SCOPED_TRACE(folder);
    Outcome outcome = ws.Run(Quote(JOVMKDB_PATH) + " " + Quote(path) + " " + Quote(folder) + " cb");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(folder + "/cb"), std::string::npos) << outcome.err;
    // Found before the records are read: a missing input goes unmentioned.
    outcome = ws.Run(Quote(JOVMKDB_PATH) + " " + Quote(ws.In() + "/nosuch.txt") + " " +
                     Quote(folder) + " cb");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(folder + "/cb: cannot write into " + folder), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("nosuch.txt"), std::string::npos) << outcome.err;
  }
  EXPECT_TRUE(ws.OutFiles().empty());
}

// The callsign pair is complete before the name index turns out too large for
// the engine; neither it nor any temporary file may be left behind.
TEST(JovmkdbErrors, FailureAfterTheFirstKindLeavesTheFolderAsItWas) {
  Workspace ws;
  std::string good = ws.WriteInput("good.txt", kGoodRecords);
  ASSERT_EQ(ws.Jovmkdb(Args("", good, ws, "cb")).status, 0);
  const auto before = ws.OutFiles();
  std::string records = ws.Generate("gen.txt", "-n 5500 -s 4");
  Outcome outcome = ws.Jovmkdb(Args("-b 1 -w n=4096", records, ws, "cb"));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("too many for one index"), std::string::npos) << outcome.err;
  EXPECT_EQ(ws.OutFiles(), before);
}

TEST(JovmkdbErrors, BadArgumentsPrintUsage) {
  // R and O stand for a good input file and the output folder.
  const std::vector<std::string> cases[] = {
      {},
      {"-b", "0", "R", "O", "cb"},
      {"-b", "32768", "R", "O", "cb"},
      {"-b", "12x", "R", "O", "cb"},
      {"-k", "cx", "R", "O", "cb"},
      {"-k", "", "R", "O", "cb"},
      {"-w", "5", "R", "O", "cb"},
      {"-w", "n=32", "R", "O", "cb"},
      {"-w", "s=11", "R", "O", "cb"},
      {"-w", "q=40", "R", "O", "cb"},
      {"R", "O"},
      {"R", "O", "cb", "extra"},
      {"R", "O", "a/b"},
  };
  Workspace ws;
  std::string path = ws.WriteInput("good.txt", kGoodRecords);
  for (const auto &words : cases) {
    std::string args;
    for (const std::string &word : words)
      args += " " + (word == "R" ? Quote(path) : word == "O" ? Quote(ws.Out()) : Quote(word));
    SCOPED_TRACE(args);
    Outcome outcome = ws.Jovmkdb(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: jovmkdb"), std::string::npos) << outcome.err;
    EXPECT_TRUE(ws.OutFiles().empty());
  }
}

// ---------------------------------------------------------------------------
// What the builder writes.

// The index of each kind is the one the test fixture builds from the same data
// file: one entry per block, at the line where a search of the block starts
// scanning, in the kind's entry form, NUL-padded; the header carries block
// size, count and width, and in its first 16 bytes the stamp that ties it to
// its data file: a magic, the data file's length, a checksum.
TEST(JovmkdbIndex, EntriesAreTheKeysWhereEachBlockScanStarts) {
  Workspace ws;
  std::string records = ws.Generate("gen.txt", "-n 400 -s 3 -x 8");
  for (long blockSize : {7L, 64L, 512L, 4096L}) {
    std::string base = "b" + std::to_string(blockSize);
    ASSERT_EQ(ws.Jovmkdb(Args("-b " + std::to_string(blockSize), records, ws, base)).status, 0);
    for (const Kind &kind : kKinds) {
      SCOPED_TRACE(std::string("block size ") + std::to_string(blockSize) + ", kind " +
                   kind.letter);
      std::string name = base + kind.letter;
      std::string dat = ws.OutFile(name + ".dat"), idx = ws.OutFile(name + ".idx");
      std::string expected = fixture::Index(dat, (size_t)blockSize, kind.width, kind.key);
      ASSERT_EQ(idx.size(), expected.size());
      EXPECT_EQ(idx.substr(16), expected.substr(16));
      EXPECT_EQ(idx.substr(0, 4), "jov1");
      uint32_t length = 0;
      for (int i = 0; i < 4; ++i) length |= (uint32_t)(unsigned char)idx[4 + i] << (8 * i);
      EXPECT_EQ(length, dat.size());
      EXPECT_EQ(std::stol(idx.substr(24, 8)), (long)((idx.size() - 48) / kind.width));
    }
  }
}

TEST(JovmkdbIndex, HeaderFieldsFollowTheOptions) {
  Workspace ws;
  std::string records = ws.WriteInput("good.txt", kGoodRecords);
  struct Case {
    std::string options;
    long blockSize;
    std::map<char, long> widths;  // the kinds written, with their widths
  };
  const Case cases[] = {
      {"", 8192, {{'c', 6}, {'n', 34}, {'s', 13}, {'z', 6}}},
      {"-b 1 -w 40", 1, {{'c', 40}, {'n', 40}, {'s', 40}, {'z', 40}}},
      {"-b 32767 -w n=50 -w z=5", 32767, {{'c', 6}, {'n', 50}, {'s', 13}, {'z', 5}}},
      {"-k zc -w s=3", 8192, {{'c', 6}, {'z', 6}}},
  };
  int run = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    std::string base = "h" + std::to_string(run++);
    ASSERT_EQ(ws.Jovmkdb(Args(c.options, records, ws, base)).status, 0);
    for (const Kind &kind : kKinds) {
      bool written = c.widths.count(kind.letter) > 0;
      std::string idx = ws.OutFile(base + kind.letter + ".idx");
      EXPECT_EQ(!idx.empty(), written) << kind.letter;
      EXPECT_EQ(fs::exists(ws.Out() + "/" + base + kind.letter + ".dat"), written);
      if (!written) continue;
      long width = c.widths.at(kind.letter);
      std::string blocks = std::to_string(c.blockSize), widthText = std::to_string(width);
      EXPECT_EQ(idx.substr(16, 8), blocks + std::string(8 - blocks.size(), '\0'));
      EXPECT_EQ(idx.substr(32, 16), widthText + std::string(16 - widthText.size(), '\0'));
      long count = std::stol(idx.substr(24, 8));
      EXPECT_EQ((long)idx.size(), 48 + count * width);
    }
  }
  // Each callbook with a callsign database has its call list beside it.
  EXPECT_EQ(ws.OutFiles().size(), 3 * (8 + 1) + 4 + 1u);
}

// Every kind holds the input's record lines in its own order, and nothing
// else; only the callsign kind holds the cross-reference lines.
TEST(JovmkdbOrder, EachKindIsSortedInItsOrder) {
  Workspace ws;
  std::string records = ws.Generate("gen.txt", "-n 500 -s 2 -x 12");
  ASSERT_EQ(ws.Jovmkdb(Args("-b 512", records, ws, "o")).status, 0);

  std::multiset<std::string> inputRecords, inputAll;
  for (const std::string &line : Lines(ReadFile(records))) {
    size_t comma = line.find(',');
    std::string padded =
        line.substr(0, comma) + std::string(comma < 6 ? 6 - comma : 0, ' ') + line.substr(comma);
    inputAll.insert(padded);
    if (line.size() > 14) inputRecords.insert(padded);
  }
  JOV order("", 'c');
  auto callOrder = [&](const std::string &a, const std::string &b) {
    return order.CallComp(fixture::CallKey(a).c_str(), fixture::CallKey(b).c_str());
  };

  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.letter);
    std::string dat = ws.OutFile(std::string("o") + kind.letter + ".dat");
    std::vector<std::string> lines = Lines(dat);
    EXPECT_EQ(std::multiset<std::string>(lines.begin(), lines.end()),
              kind.letter == 'c' ? inputAll : inputRecords);
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::string &a = lines[i - 1], &b = lines[i];
      if (kind.letter == 'c') {
        EXPECT_EQ(callOrder(a, b), -1) << a << "\n" << b;
      } else {
        int byKey = Folded(kind.key(a), kind.key(b));
        EXPECT_TRUE(byKey < 0 || (byKey == 0 && callOrder(a, b) < 0)) << a << "\n" << b;
      }
    }
  }
}

// A short callsign is stored followed by blanks up to six, in every kind and in
// cross-reference lines, and the engine hands it out as stored. Carriage
// returns before the newlines and a missing last newline are accepted.
TEST(JovmkdbLines, ShortCallsignsArePaddedToSix) {
  Workspace ws;
  std::string records = ws.WriteInput(
      "short.txt",
      fixture::Record({"W1A", "ABLE", "", "ANN", "", "", "", "", "", "CITY", "OH", "44101"}) +
          "\r\n" +
          fixture::Record(
              {"KA1ABC", "BAKER", "", "BOB", "", "", "", "", "", "CITY", "OH", "44102"}) +
          "\r\nN1X,W1A\r\n" +
          fixture::Record({"K1ABE", "COLE", "", "CY", "", "", "", "", "", "CITY", "OH", "44103"}));
  ASSERT_EQ(ws.Jovmkdb(Args("", records, ws, "pad")).status, 0);
  EXPECT_EQ(Lines(ws.OutFile("padc.dat")),
            (std::vector<std::string>{"W1A   ,ABLE,,ANN,,,,,,CITY,OH,44101,,,",
                                      "KA1ABC,BAKER,,BOB,,,,,,CITY,OH,44102,,,",
                                      "K1ABE ,COLE,,CY,,,,,,CITY,OH,44103,,,", "N1X   ,W1A"}));
  EXPECT_EQ(Lines(ws.OutFile("padn.dat"))[0], "W1A   ,ABLE,,ANN,,,,,,CITY,OH,44101,,,");

  // Opened from the top of the fixture folder: paths into the workspace are
  // longer than the engine composes.
  for (char kind : std::string("cn"))
    fixture::Write(std::string("toolpad") + kind, ws.OutFile(std::string("pad") + kind + ".idx"),
                   ws.OutFile(std::string("pad") + kind + ".dat"));
  JOV calls("toolpadc");
  ASSERT_EQ(calls.FindRecord("w1a"), 1);
  EXPECT_STREQ(calls.GetCall(), "W1A   ");
  EXPECT_EQ(calls.FindCallsign("N1X"), -1);
  EXPECT_STREQ(calls.record, "W1A");
  JOV names("toolpadn");
  ASSERT_EQ(names.FindRecord("COLE,CY"), 1);
  EXPECT_STREQ(names.GetCall(), "K1ABE ");
}

// The lines of every kind lie back to back, so one of them may begin exactly
// where a block begins. Such a line is outside the scan of its own block, which
// starts after the line's newline; the state and ZIP scans of the block before
// reach it, and stepping goes on to it.
TEST(JovmkdbLines, ALineThatBeginsABlockIsFoundByItsStateAndZip) {
  Workspace ws;
  const size_t blockSize = 128;
  // Sorted alike by callsign, name, state and city, and ZIP; the first line
  // fills a block with its newline.
  const std::vector<std::string> lines = {SizedRecord("KA1AAA", "ARLO", "44101", blockSize - 1),
                                          SizedRecord("KA1AAB", "BEXLEY", "44102", 100),
                                          SizedRecord("KA1AAC", "CORVA", "44103", 100),
                                          SizedRecord("KA1AAD", "DUNMORE", "44104", 100)};
  std::string records = ws.WriteInput("boundary.txt", fixture::Dat(lines));
  ASSERT_EQ(ws.Jovmkdb(Args("-b 128", records, ws, "edge")).status, 0);

  for (char kind : std::string("cnsz")) {
    SCOPED_TRACE(kind);
    std::string dat = ws.OutFile(std::string("edge") + kind + ".dat");
    EXPECT_EQ(dat, fixture::Dat(lines));
    fixture::Write(std::string("tooledge") + kind, ws.OutFile(std::string("edge") + kind + ".idx"),
                   dat);
  }
  JOV zips("tooledgez");
  ASSERT_EQ(zips.FindRecord("44102"), 1);
  EXPECT_STREQ(zips.GetCall(), "KA1AAB");
  JOV states("tooledges");
  ASSERT_EQ(states.FindRecord("OHBEXLEY"), 1);
  EXPECT_STREQ(states.GetCall(), "KA1AAB");
  ASSERT_EQ(zips.FindRecord("44101"), 1);
  ASSERT_EQ(zips.NextRecord(), 1);
  EXPECT_STREQ(zips.GetCall(), "KA1AAB");
}
