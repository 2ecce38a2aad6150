// FindRecord, splitting a record into fields, sequential reading, the getters
// and the two summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using Getter = char *(JOV::*)();
const Getter kGetters[13] = {
    &JOV::GetCall,    &JOV::GetLname,     &JOV::GetFname,     &JOV::GetDOB,   &JOV::GetEFdate,
    &JOV::GetEXPdate, &JOV::GetStreet,    &JOV::GetCity,      &JOV::GetState, &JOV::GetZIP,
    &JOV::GetOPclass, &JOV::GetPriorCall, &JOV::GetPriorClass};

std::vector<std::string> Fields(JOV &db) {
  std::vector<std::string> fields;
  for (Getter get : kGetters) fields.push_back((db.*get)());
  return fields;
}

const std::vector<std::string> kNoFields(13, "");
const char *const kEmptyCsv = ",,,,,,,,";
const char *const kEmptyFmt = "    : \n \n\n,   ";

// One block holds the whole file.
std::unique_ptr<JOV> OpenLines(const std::string &name, const std::vector<std::string> &lines) {
  fixture::Build(name, lines, 4096, 8, fixture::CallKey);
  auto db = std::make_unique<JOV>(name.c_str());
  EXPECT_EQ(db->getJOVvalid(), 1);
  return db;
}

// A record line of exactly `length` characters: the street field takes up the
// slack.
std::string SizedRecord(const std::string &call, const std::string &lname, size_t length) {
  std::string line = fixture::Record({call, lname, "", "PAT"});
  std::string street(length - line.size(), 'S');
  return fixture::Record({call, lname, "", "PAT", "", "", "", "", street});
}

// Overwrites the window after the bytes held with line-shaped text, so that a
// step that read past them would take it in.
void StaleTail(JOV &db) {
  const std::string stale = "STALESTALESTALE\n";
  for (size_t i = (size_t)db.blockLen; i < db.blockSize + 512; ++i)
    db.dataBlock[i] = stale[i % stale.size()];
}

const std::string kFull =
    "K1ABE ,ADAMS,X2,JOHN,X4,19500101,20200101,20300101,1 MAIN ST,BOSTON,MA,02101,E,WA1AAA,AB";
const std::vector<std::string> kFullFields = {
    "K1ABE ", "ADAMS", "JOHN",  "19500101", "20200101", "20300101", "1 MAIN ST",
    "BOSTON", "MA",    "02101", "E",        "WA1AAA",   "A"};

}  // namespace

TEST(RecordsInvalid, EveryOperationAnswersNothing) {
  JOV db("rec_nosuchc");
  ASSERT_EQ(db.getJOVvalid(), 0);
  EXPECT_EQ(db.FindRecord("K1ABE"), 0);
  EXPECT_EQ(db.NextRecord(), 0);
  EXPECT_EQ(db.nextrec(), 0);
  EXPECT_EQ(db.ReadRec(), 0);
  EXPECT_EQ(Fields(db), kNoFields);
  EXPECT_STREQ(db.CSV_Record(), kEmptyCsv);
  EXPECT_STREQ(db.Fmt_Record(), kEmptyFmt);
}

TEST(RecordsKind, UnknownLetterRunsNoSearch) {
  fixture::Build("rec_kindc", {kFull}, 4096, 8, fixture::CallKey);
  JOV db("rec_kindc", 'q');
  ASSERT_EQ(db.getJOVvalid(), 1);
  EXPECT_EQ(db.FindRecord("K1ABE"), 0);
  EXPECT_EQ(db.found, 0);
  EXPECT_EQ(db.blockLen, 0);  // the data file was not read
  EXPECT_EQ(Fields(db), kNoFields);
}

TEST(RecordsFields, SplitAsTheLineLayoutSays) {
  struct Case {
    const char *what;
    std::string line;
    std::vector<std::string> fields;
  };
  const std::string street(550, 'S');
  const std::string longLine = fixture::Record(
      {"W1XY  ", "SMITH", "", "JANE", "", "", "", "", street, "BOSTON", "MA", "02101", "E"});
  // 511 characters survive: "W1XY  ,SMITH,,JANE,,,,," is 23 of them.
  const std::string cutStreet(511 - 23, 'S');
  const Case cases[] = {
      {"all fields", kFull, kFullFields},
      {"empty field 14",
       fixture::Record(
           {"K1ABE ", "ADAMS", "", "JOHN", "", "", "", "", "", "", "", "", "E", "WA1AAA", ""}),
       {"K1ABE ", "ADAMS", "JOHN", "", "", "", "", "", "", "", "E", "WA1AAA", ""}},
      {"consecutive commas",
       fixture::Record({"W1XY  "}),
       {"W1XY  ", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"fewer than fifteen fields",
       "N1BC  ,DAVIS,,ANN,,19600101",
       {"N1BC  ", "DAVIS", "ANN", "19600101", "", "", "", "", "", "", "", "", ""}},
      {"field 14 followed by more commas",
       fixture::Record({"K1ABE ", "ADAMS", "", "JOHN", "", "", "", "", "", "", "", "", "E",
                        "WA1AAA", "G,EXTRA,MORE"}),
       {"K1ABE ", "ADAMS", "JOHN", "", "", "", "", "", "", "", "E", "WA1AAA", "G"}},
      {"line over 511 characters",
       longLine,
       {"W1XY  ", "SMITH", "JANE", "", "", "", cutStreet, "", "", "", "", "", ""}},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto db = OpenLines("rec_fields" + std::to_string(n++) + "c", {c.line});
    std::string call = c.line.substr(0, 6);
    ASSERT_EQ(db->FindRecord(call.c_str()), 1);
    EXPECT_EQ(Fields(*db), c.fields);
  }
}

TEST(RecordsFields, SteppedOverFieldsAppearNowhere) {
  auto db = OpenLines("rec_hiddenc", {kFull});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  for (const std::string &text : Fields(*db)) EXPECT_EQ(text.find("X"), std::string::npos);
  EXPECT_EQ(std::string(db->CSV_Record()).find("X"), std::string::npos);
  EXPECT_EQ(std::string(db->Fmt_Record()).find("X"), std::string::npos);
}

TEST(RecordsFields, ReadRecAgainKeepsTheSplit) {
  auto db = OpenLines("rec_againc", {kFull, "W1XY  ,SMITH,,JANE,,,,,,,,,,,"});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  char *lname = db->GetLname();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(db->ReadRec(), 1);
    EXPECT_EQ(db->GetLname(), lname);
    EXPECT_EQ(Fields(*db), kFullFields);
  }
  // A new line replaces the split, whichever way it arrives.
  ASSERT_EQ(db->FindRecord("W1XY"), 1);
  EXPECT_STREQ(db->GetLname(), "SMITH");
  ASSERT_EQ(db->FindCallsign("K1ABE"), 1);
  EXPECT_EQ(db->ReadRec(), 1);
  EXPECT_EQ(Fields(*db), kFullFields);
  ASSERT_EQ(db->NextRecord(), 1);
  EXPECT_EQ(db->ReadRec(), 1);
  EXPECT_STREQ(db->GetFname(), "JANE");
}

TEST(RecordsSummary, ExactTexts) {
  auto db = OpenLines("rec_summaryc", {kFull});
  EXPECT_STREQ(db->CSV_Record(), kEmptyCsv);
  EXPECT_STREQ(db->Fmt_Record(), kEmptyFmt);
  EXPECT_EQ(std::strlen(kEmptyFmt), 14u);

  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  EXPECT_STREQ(db->CSV_Record(), "K1ABE ,E,20200101,ADAMS,JOHN,1 MAIN ST,BOSTON,MA,02101");
  EXPECT_STREQ(db->Fmt_Record(), "K1ABE    E : 20200101\nJOHN ADAMS\n1 MAIN ST\nBOSTON, MA  02101");
}

TEST(RecordsSummary, EachOwnsOneBuffer) {
  auto db = OpenLines("rec_buffersc", {kFull});
  char *csv = db->CSV_Record();
  char *fmt = db->Fmt_Record();
  EXPECT_NE(csv, fmt);
  EXPECT_STREQ(csv, kEmptyCsv);
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  EXPECT_EQ(db->CSV_Record(), csv);
  EXPECT_STREQ(fmt, kEmptyFmt);  // untouched until Fmt_Record runs again
}

TEST(RecordsSummary, LongSummariesAreCutInsideTheBuffer) {
  const std::string street(200, 'S'), city(200, 'C');
  std::string line = fixture::Record(
      {"W1XY  ", "SMITH", "", "JANE", "", "", "20200101", "", street, city, "MA", "02101", "E"});
  auto db = OpenLines("rec_longc", {line});
  ASSERT_EQ(db->FindRecord("W1XY"), 1);
  std::string csv = "W1XY  ,E,20200101,SMITH,JANE," + street + "," + city + ",MA,02101";
  std::string fmt = "W1XY     E : 20200101\nJANE SMITH\n" + street + "\n" + city + ", MA  02101";
  char *info = db->CSV_Record();
  EXPECT_EQ(std::string(info), csv.substr(0, 255));
  info = db->Fmt_Record();
  EXPECT_EQ(std::string(info), fmt.substr(0, 255));
}

// Six 40-character lines (41 bytes with the newline) in blocks of 82 bytes:
// line 2 begins exactly 82 bytes into the first window, line 3 past it.
class RecordsStep : public ::testing::Test {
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

TEST_F(RecordsStep, RefillsOnlyPastTheBlock) {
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

TEST_F(RecordsStep, EndOfDataStaysEnded) {
  ASSERT_EQ(db_->FindRecord("W1XY"), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(db_->NextRecord(), 0);
    EXPECT_EQ(db_->found, 0);
    EXPECT_EQ(Fields(*db_), kNoFields);
    EXPECT_STREQ(db_->CSV_Record(), kEmptyCsv);
  }
}

TEST_F(RecordsStep, NoRecordBeforeAnySearchOrAfterAMiss) {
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

TEST(RecordsCrossReference, PassedOverWhenStepping) {
  auto db = OpenLines("rec_crossc", {kFull, "K1BC  ,W1XY", "K2BC  ,N1BC", "W1XY,", "N3XY  ,K2AB",
                                     "W1XY  ,SMITH,,JANE,,,,,,,,,,,"});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  EXPECT_EQ(db->NextRecord(), 1);
  EXPECT_STREQ(db->GetCall(), "W1XY  ");
  EXPECT_EQ(db->NextRecord(), 0);
}

TEST(RecordsCrossReference, SteppingFromInsideTheCutLineIsSafe) {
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

TEST(RecordsLastLine, WithoutANewlineEndsAtTheBytesHeld) {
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

TEST(RecordsLastLine, OverlongLineNeverStallsStepping) {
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
