// The callsign search.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// A record line of exactly `length` characters: the street field takes up the
// slack.
std::string SizedRecord(const std::string &call, const std::string &lname, size_t length) {
  std::string line = fixture::Record({call, lname, "", "PAT"});
  std::string street(length - line.size(), 'S');
  return fixture::Record({call, lname, "", "PAT", "", "", "", "", street});
}

// Whether the lines ascend in the callsign order, as a database requires.
bool Ascending(const std::vector<std::string> &lines) {
  JOV any("");
  for (size_t i = 1; i < lines.size(); ++i)
    if (any.CallComp(fixture::CallKey(lines[i - 1]).c_str(), fixture::CallKey(lines[i]).c_str()) !=
        -1)
      return false;
  return true;
}

// Fills the whole window with a line-shaped pattern, so that a scan that reads
// past the bytes held would find lines there.
void FillWithStaleLines(JOV &db) {
  const std::string stale = "  ,STALE,STALE,STALE,STALE\n";
  size_t size = db.blockSize + 512;
  for (size_t i = 0; i < size; ++i) db.dataBlock[i] = stale[i % stale.size()];
}

}  // namespace

// Ten 40-character lines (41 bytes each with the newline) in blocks of 64
// bytes: the entries are the lines 0, 2, 4, 5, 7 and 8, and line 9 lies in the
// last block after the last entry's line.
class CallsignSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lines_ = {SizedRecord("K1ABE ", "ADAMS", 40), SizedRecord("KA1ABE", "BAKER", 40),
              SizedRecord("K2ABE ", "CLARK", 40), SizedRecord("N1BC  ", "DAVIS", 40),
              SizedRecord("KA1XY ", "EVANS", 40), SizedRecord("W1XY  ", "FOX", 40),
              SizedRecord("W2XY  ", "GRANT", 40), SizedRecord("KA1XYZ", "HILL", 40),
              SizedRecord("K9ZZZ ", "IRWIN", 40), SizedRecord("W9ZZZ ", "JONES", 40)};
    dat_ = fixture::Build("call_mainc", lines_, 64, 8, fixture::CallKey);
  }
  void SetUp() override {
    ASSERT_TRUE(Ascending(lines_));
    ASSERT_EQ(fixture::BlockStartLines(dat_, 64),
              (std::vector<std::string>{lines_[0], lines_[2], lines_[4], lines_[5], lines_[7],
                                        lines_[8]}));
    db_ = std::make_unique<JOV>("call_mainc");
    ASSERT_EQ(db_->getJOVvalid(), 1);
  }
  // File offset of the line cursor.
  long Cursor() const { return db_->blockOffset + (db_->recPtr - db_->dataBlock); }

  static std::vector<std::string> lines_;
  static std::string dat_;
  std::unique_ptr<JOV> db_;
};
std::vector<std::string> CallsignSearch::lines_;
std::string CallsignSearch::dat_;

TEST_F(CallsignSearch, FindsEachLineThroughItsBlock) {
  struct Case {
    const char *text;
    int line;          // the line found
    long blockOffset;  // where the window was read
  };
  const Case cases[] = {
      {"K1ABE", 0, 0},    // entry 0: block 0, its first line is whole
      {"KA1ABE", 1, 0},   // between entries 0 and 1: ends in the window's tail
      {"K2ABE", 2, 64},   // entry 1: the line after the block's first newline
      {"N1BC", 3, 64},    // between entries 1 and 2: begins at 59, ends at 99
      {"KA1XY", 4, 128},  // entry 2
      {"W1XY", 5, 192},   // entry 3
      {"K9ZZZ", 8, 320},  // the last entry
      {"W9ZZZ", 9, 320},  // above every entry: the last block
      {"k1abe", 0, 0},    // letter case does not count
      {"w2xy", 6, 192},  {"Ka1XyZ", 7, 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(db_->FindCallsign(c.text), 1);
    EXPECT_EQ(db_->found, 1);
    EXPECT_EQ(db_->blockOffset, c.blockOffset);
    EXPECT_STREQ(db_->record, lines_[c.line].c_str());
    // The cursor stands at the next line, and the found line's newline is cut.
    EXPECT_EQ(Cursor(), 41L * (c.line + 1));
    EXPECT_EQ(*db_->eolPtr, '\0');
    EXPECT_EQ(db_->blockOffset + (db_->eolPtr - db_->dataBlock), 41L * c.line + 40);
  }
}

TEST_F(CallsignSearch, NotFoundStopsAtTheFirstLineAboveTheKey) {
  struct Case {
    const char *text;
    long blockOffset;
    long cursor;  // file offset at which the scan stopped
  };
  const Case cases[] = {
      {"AA1AAA", 0, 0},     // below the first entry: block 0, nothing skipped
      {"K3ABE", 64, 123},   // between lines 2 and 3
      {"N1BD", 64, 164},    // into the tail: line 4 begins 100 bytes into the window
      {"ZZ9ZZZ", 320, 410}  // above every line: the end of the bytes held
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(db_->FindCallsign("K1ABE"), 1);
    std::string before = db_->record;
    EXPECT_EQ(db_->FindCallsign(c.text), 0);
    EXPECT_EQ(db_->found, 0);
    EXPECT_EQ(db_->blockOffset, c.blockOffset);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(db_->record, before);
    EXPECT_EQ(db_->FindRecord(c.text), 0);
    EXPECT_STREQ(db_->GetCall(), "");
  }
  EXPECT_EQ(db_->blockLen, 90);  // the last search read the last, short block
}

TEST_F(CallsignSearch, IndexCursorStopsAtTheDecidingEntry) {
  struct Case {
    const char *text;
    int entry;
  };
  // Past the last entry the cursor stands one entry beyond it.
  const Case cases[] = {{"AA1AAA", 0}, {"K1ABE", 0}, {"KA1ABE", 1}, {"K2ABE", 1},
                        {"N1BC", 2},   {"W9ZZZ", 6}, {"ZZ9ZZZ", 6}};
  for (const Case &c : cases) {
    db_->FindCallsign(c.text);
    EXPECT_EQ(db_->idxPtr - db_->idxData, 8L * c.entry) << c.text;
  }
}

TEST_F(CallsignSearch, TextsThatAreNoCallsignChangeNothing) {
  ASSERT_EQ(db_->FindCallsign("N1BC"), 1);
  const char *cursor = db_->recPtr;
  std::string window(db_->dataBlock, db_->blockSize + 512);
  for (const char *text : {"K1", "ABC", "", "X", "KAB1", "ABCDEF"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(db_->FindCallsign(text), 0);
    EXPECT_EQ(db_->found, 0);
    EXPECT_EQ(db_->recPtr, cursor);
    EXPECT_EQ(db_->blockOffset, 64);
    EXPECT_STREQ(db_->record, lines_[3].c_str());
    EXPECT_EQ(std::string(db_->dataBlock, db_->blockSize + 512), window);
  }
}

TEST_F(CallsignSearch, FindRecordSplitsTheFoundLine) {
  EXPECT_EQ(db_->FindRecord("w1xy"), 1);
  EXPECT_STREQ(db_->GetCall(), "W1XY  ");
  EXPECT_STREQ(db_->GetLname(), "FOX");
  EXPECT_STREQ(db_->GetFname(), "PAT");
}

TEST(CallsignLines, CommaDirectlyAfterTheCallsign) {
  // A five-character callsign fills the key, a comma after it does not enter;
  // after a four-character one the comma takes the key's last place.
  std::vector<std::string> lines = {"K1ABE,ADAMS,,JOHN,,,,,,,,,,,", "W1XY,SMITH,,JANE,,,,,,,,,,,"};
  ASSERT_TRUE(Ascending(lines));
  fixture::Build("call_commac", lines, 4096, 8, fixture::CallKey);
  JOV db("call_commac");
  ASSERT_EQ(db.getJOVvalid(), 1);

  EXPECT_EQ(db.FindRecord("K1ABE"), 1);
  EXPECT_STREQ(db.GetCall(), "K1ABE");
  EXPECT_STREQ(db.GetLname(), "ADAMS");

  EXPECT_EQ(db.FindCallsign("W1XY"), 0);
  EXPECT_EQ(db.recPtr - db.dataBlock, (long)lines[0].size() + 1);  // stopped at "W1XY,"
}

class CallsignCrossReference : public ::testing::Test {
 protected:
  void SetUp() override {
    lines_ = {"K1ABE ,ADAMS,,JOHN,,,,,,,,,,,", "K1BC  ,W1XY", "K2BC  W1XY",
              "W1XY  ,SMITH,,JANE,,,,,,,,,,,"};
    ASSERT_TRUE(Ascending(lines_));
    fixture::Build("call_crossc", lines_, 4096, 8, fixture::CallKey);
    db_ = std::make_unique<JOV>("call_crossc");
    ASSERT_EQ(db_->getJOVvalid(), 1);
  }
  long LineStart(int i) const {
    long start = 0;
    for (int j = 0; j < i; ++j) start += (long)lines_[j].size() + 1;
    return start;
  }
  std::vector<std::string> lines_;
  std::unique_ptr<JOV> db_;
};

TEST_F(CallsignCrossReference, GivesTheCallsignReferredTo) {
  EXPECT_EQ(db_->FindCallsign("k1bc"), -1);
  EXPECT_EQ(db_->found, -1);
  EXPECT_STREQ(db_->record, "W1XY");
  // Just after the comma, inside the cut line.
  EXPECT_EQ(db_->recPtr - db_->dataBlock, LineStart(1) + 7);
  EXPECT_EQ(db_->eolPtr - db_->dataBlock, LineStart(2) - 1);
  EXPECT_EQ(*db_->eolPtr, '\0');
}

TEST_F(CallsignCrossReference, FindRecordGivesNoRecord) {
  ASSERT_EQ(db_->FindRecord("K1ABE"), 1);
  EXPECT_EQ(db_->FindRecord("K1BC"), 0);
  EXPECT_EQ(db_->found, -1);
  EXPECT_STREQ(db_->record, "W1XY");
  EXPECT_STREQ(db_->GetCall(), "");
  EXPECT_STREQ(db_->GetLname(), "");
  EXPECT_STREQ(db_->CSV_Record(), ",,,,,,,,");
}

TEST_F(CallsignCrossReference, WithoutACommaIsNotFound) {
  ASSERT_EQ(db_->FindCallsign("K1ABE"), 1);
  EXPECT_EQ(db_->FindCallsign("K2BC"), 0);
  EXPECT_EQ(db_->found, 0);
  EXPECT_STREQ(db_->record, lines_[0].c_str());
  // The line is left whole in the window.
  EXPECT_EQ(db_->recPtr - db_->dataBlock, LineStart(2));
  EXPECT_EQ(db_->dataBlock[LineStart(3) - 1], '\n');
  // And a record line after it is still found.
  EXPECT_EQ(db_->FindCallsign("W1XY"), 1);
}

TEST(CallsignLines, LinesCutOffByTheEndOfTheBytesAreNotFound) {
  // The last line lacks its newline, or does not even hold six bytes; the
  // stale bytes after it would complete it.
  const std::string first = "K1ABE ,ADAMS,,JOHN,,,,,,,,,,,\n";
  for (const char *last : {"W1XY  ,SMITH,,JANE,,,,,,,,,,,", "W1XY  ,SMI", "W1XY", "W1XY\n"}) {
    SCOPED_TRACE(last);
    std::string dat = first + last;
    fixture::Write("call_cutc", fixture::Index(dat, 4096, 8, fixture::CallKey), dat);
    JOV db("call_cutc");
    ASSERT_EQ(db.getJOVvalid(), 1);
    FillWithStaleLines(db);
    EXPECT_EQ(db.FindCallsign("W1XY"), 0);
    EXPECT_EQ(db.recPtr - db.dataBlock, (long)first.size());
    EXPECT_EQ(db.FindCallsign("K1ABE"), 1);
  }
}

TEST(CallsignIndex, ScanIsBoundedByTheLoadedEntries) {
  std::vector<std::string> lines;
  for (const char *call : {"K1ABE ", "KA1ABE", "K2ABE ", "N1BC  ", "W1XY  ", "W9ZZZ "})
    lines.push_back(SizedRecord(call, "SMITH", 40));
  ASSERT_TRUE(Ascending(lines));
  std::string dat = fixture::Dat(lines);
  std::string full = fixture::Index(dat, 64, 8, fixture::CallKey);
  ASSERT_GE(full.size(), 48u + 16);

  // The header claims 50 entries; two are present.
  fixture::Write("call_fewc", fixture::Header("64", "50", "8") + full.substr(48, 16), dat);
  JOV few("call_fewc");
  ASSERT_EQ(few.getJOVvalid(), 1);
  ASSERT_EQ(few.idxEntries, 2);
  EXPECT_EQ(few.FindCallsign("W9ZZZ"), 1);  // searched in block 1, the last loaded
  EXPECT_EQ(few.blockOffset, 64);
  EXPECT_EQ(few.idxPtr - few.idxData, 16);

  // No entries at all: the window is read at offset 0 and nothing is skipped.
  fixture::Write("call_noentriesc", fixture::Header("64", "0", "8"), dat);
  JOV none("call_noentriesc");
  ASSERT_EQ(none.getJOVvalid(), 1);
  EXPECT_EQ(none.FindCallsign("K1ABE"), 1);
  EXPECT_EQ(none.blockOffset, 0);
  EXPECT_EQ(none.FindCallsign("KA1ABE"), 1);
  EXPECT_EQ(none.FindCallsign("AA1AAA"), 0);
  EXPECT_EQ(none.recPtr, none.dataBlock);
}
