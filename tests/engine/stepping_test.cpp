// Sequential reading: NextRecord and nextrec, the refills of the window as
// the cursor passes a block, cross-reference lines and the last line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "current_record.h"
#include "fixture.h"

using namespace current;

// Six 40-character lines (41 bytes with the newline) in blocks of 82 bytes:
// line 2 begins exactly 82 bytes into the first window, line 3 past it.
class SteppingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    lines_ = {SizedRecord("K1ABE ", "ADAMS", 40), SizedRecord("KA1ABE", "BAKER", 40),
              SizedRecord("K2ABE ", "CLARK", 40), SizedRecord("N1BC  ", "DAVIS", 40),
              SizedRecord("KA1XY ", "EVANS", 40), SizedRecord("W1XY  ", "FOX", 40)};
    fixture::Build("rec_stepc", lines_, 82, 8, fixture::CallKey);
    db_ = std::make_unique<JOV>("rec_stepc");
    ASSERT_EQ(db_->getJOVvalid(), 1);
  }
  std::vector<std::string> lines_;
  std::unique_ptr<JOV> db_;
};

TEST_F(SteppingWindow, RefillsOnlyPastTheBlock) {
  ASSERT_EQ(db_->FindRecord("K1ABE"), 1);
  ASSERT_EQ(db_->blockOffset, 0);
  struct Step {
    const char *lname;
    long blockOffset;
  };
  const Step steps[] = {{"BAKER", 0},    // begins 41 bytes in
                        {"CLARK", 0},    // begins exactly 82 bytes in: same window
                        {"DAVIS", 123},  // begins 123 bytes in: refilled from it
                        {"EVANS", 123},
                        {"FOX", 123}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.lname);
    ASSERT_EQ(db_->NextRecord(), 1);
    EXPECT_STREQ(db_->GetLname(), s.lname);
    EXPECT_EQ(db_->blockOffset, s.blockOffset);
  }
  // The refilled window began with the line it was refilled for.
  EXPECT_EQ(std::string(db_->dataBlock, 6), "N1BC  ");
  EXPECT_EQ(db_->NextRecord(), 0);
}

TEST_F(SteppingWindow, EndOfDataStaysEnded) {
  ASSERT_EQ(db_->FindRecord("W1XY"), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(db_->NextRecord(), 0);
    EXPECT_EQ(db_->found, 0);
    EXPECT_EQ(Fields(*db_), kNoFields);
    EXPECT_STREQ(db_->CSV_Record(), kEmptyCsv);
  }
}

TEST_F(SteppingWindow, NoRecordBeforeAnySearchOrAfterAMiss) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(db_->NextRecord(), 0);
  EXPECT_EQ(Fields(*db_), kNoFields);

  EXPECT_EQ(db_->FindRecord("K1ABF"), 0);  // between lines 2 and 3
  EXPECT_EQ(db_->NextRecord(), 0);
  EXPECT_EQ(Fields(*db_), kNoFields);
  // A search still finds records afterwards.
  EXPECT_EQ(db_->FindRecord("N1BC"), 1);
  EXPECT_EQ(db_->NextRecord(), 1);
  EXPECT_STREQ(db_->GetLname(), "EVANS");
}

TEST(SteppingCrossReference, PassedOverWhenStepping) {
  auto db = OpenLines("rec_crossc", {kFull, "K1BC  ,W1XY", "K2BC  ,N1BC", "W1XY,", "N3XY  ,K2AB",
                                     "W1XY  ,SMITH,,JANE,,,,,,,,,,,"});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  EXPECT_EQ(db->NextRecord(), 1);
  EXPECT_STREQ(db->GetCall(), "W1XY  ");
  EXPECT_EQ(db->NextRecord(), 0);
}

TEST(SteppingCrossReference, SteppingFromInsideTheCutLineIsSafe) {
  auto db = OpenLines("rec_fromcrossc", {kFull, "K1BC  ,W1XY", "N1BC  ,DAVIS,,ANN,,,,,,,,,,,",
                                         "W1XY  ,SMITH,,JANE,,,,,,,,,,,"});
  ASSERT_EQ(db->FindRecord("K1BC"), 0);
  ASSERT_EQ(db->found, -1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(db->NextRecord(), 0);
    EXPECT_EQ(Fields(*db), kNoFields);
  }
  EXPECT_EQ(db->FindRecord("N1BC"), 1);
  EXPECT_EQ(db->NextRecord(), 1);
  EXPECT_STREQ(db->GetLname(), "SMITH");
}

TEST(SteppingLastLine, WithoutANewlineEndsAtTheBytesHeld) {
  // Ten fields: stale bytes taken in would run on into the city.
  const std::string last = "W1XY  ,SMITH,,JANE,,,,,,BOSTON";
  std::string dat = kFull + "\n" + last;
  fixture::Write("rec_noeolc", fixture::Index(dat, 4096, 8, fixture::CallKey), dat);
  JOV db("rec_noeolc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  ASSERT_EQ(db.FindRecord("K1ABE"), 1);
  StaleTail(db);
  ASSERT_EQ(db.NextRecord(), 1);
  EXPECT_STREQ(db.GetCall(), "W1XY  ");
  EXPECT_STREQ(db.GetCity(), "BOSTON");
  EXPECT_STREQ(db.GetState(), "");
  EXPECT_EQ(db.NextRecord(), 0);
  EXPECT_EQ(db.NextRecord(), 0);
}

TEST(SteppingLastLine, OverlongLineNeverStallsStepping) {
  const std::string street(1500, 'S');
  std::vector<std::string> lines = {
      kFull, fixture::Record({"N1BC  ", "DAVIS", "", "ANN", "", "", "", "", street}),
      "W1XY  ,SMITH,,JANE,,,,,,,,,,,"};
  fixture::Build("rec_overlongc", lines, 64, 8, fixture::CallKey);
  JOV db("rec_overlongc");
  ASSERT_EQ(db.getJOVvalid(), 1);
  ASSERT_EQ(db.FindRecord("K1ABE"), 1);
  int steps = 0;
  while (db.NextRecord() == 1 && std::string(db.GetCall()) != "W1XY  ") ASSERT_LT(++steps, 20);
  EXPECT_STREQ(db.GetLname(), "SMITH");
  EXPECT_EQ(db.NextRecord(), 0);
}
