// FindRecord, splitting a record into fields, the getters and the two
// summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "current_record.h"
#include "fixture.h"

using namespace current;

// Once the open has failed, the numeric operations return 0, but the getters and both summaries
// still hand back text, in their empty forms, so callers need no separate path for them.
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

// The explicit 'q' counts for more than the c that ends the name: the pair opens as valid, yet a
// callsign that is in the file is not found.
TEST(RecordsKind, UnknownLetterRunsNoSearch) {
  fixture::Build("rec_kindc", {kFull}, 4096, 8, fixture::CallKey);
  JOV db("rec_kindc", 'q');
  ASSERT_EQ(db.getJOVvalid(), 1);
  EXPECT_EQ(db.FindRecord("K1ABE"), 0);
  EXPECT_EQ(db.found, 0);
  EXPECT_EQ(db.blockLen, 0);  // the data file was not read
  EXPECT_EQ(Fields(db), kNoFields);
}

// A line has fifteen places and the getters show thirteen: counting from 0, places 2 and 4 are
// stepped over, and place 14 is cut to its first character, so "G,EXTRA,MORE" gives "G".
TEST(RecordsFields, SplitAsTheLineLayoutSays) {
  struct Case {
    const char *what;
    std::string line;
    std::vector<std::string> fields;
  };
  // Longer than the 511-character limit on its own, so the cut falls inside the street and every
  // later field must come out empty.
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
    // The key keeps its padding blanks, as in "W1XY  ", so this also shows that a padded callsign
    // is found.
    std::string call = c.line.substr(0, 6);
    ASSERT_EQ(db->FindRecord(call.c_str()), 1);
    EXPECT_EQ(Fields(*db), c.fields);
  }
}

TEST(RecordsFields, SteppedOverFieldsAppearNowhere) {
  auto db = OpenLines("rec_hiddenc", {kFull});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  // This holds only while no visible field of kFull contains an X.
  for (const std::string &text : Fields(*db)) EXPECT_EQ(text.find("X"), std::string::npos);
  EXPECT_EQ(std::string(db->CSV_Record()).find("X"), std::string::npos);
  EXPECT_EQ(std::string(db->Fmt_Record()).find("X"), std::string::npos);
}

TEST(RecordsFields, ReadRecAgainKeepsTheSplit) {
  auto db = OpenLines("rec_againc", {kFull, "W1XY  ,SMITH,,JANE,,,,,,,,,,,"});
  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  // The address is kept as well as the text, to show that a repeated ReadRec leaves the fields
  // where they were.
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
  // K1ABE's line comes first in the file, so the step lands on W1XY, whose first name is JANE.
  ASSERT_EQ(db->NextRecord(), 1);
  EXPECT_EQ(db->ReadRec(), 1);
  EXPECT_STREQ(db->GetFname(), "JANE");
}

TEST(RecordsSummary, ExactTexts) {
  auto db = OpenLines("rec_summaryc", {kFull});
  EXPECT_STREQ(db->CSV_Record(), kEmptyCsv);
  EXPECT_STREQ(db->Fmt_Record(), kEmptyFmt);
  // With every field empty only separators remain: 3 blanks, " : ", a newline, a blank, two
  // newlines, ", " and 2 blanks make 14.
  EXPECT_EQ(std::strlen(kEmptyFmt), 14u);

  ASSERT_EQ(db->FindRecord("K1ABE"), 1);
  EXPECT_STREQ(db->CSV_Record(), "K1ABE ,E,20200101,ADAMS,JOHN,1 MAIN ST,BOSTON,MA,02101");
  EXPECT_STREQ(db->Fmt_Record(), "K1ABE    E : 20200101\nJOHN ADAMS\n1 MAIN ST\nBOSTON, MA  02101");
}

// A returned pointer stays the same from call to call, so a caller that wants to keep a text must
// copy it before calling the same summary again.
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
  // Long enough to overflow a summary, while the whole line stays under 511 characters, so the cut
  // seen here is the summary's own.
  const std::string street(200, 'S'), city(200, 'C');
  std::string line = fixture::Record(
      {"W1XY  ", "SMITH", "", "JANE", "", "", "20200101", "", street, city, "MA", "02101", "E"});
  auto db = OpenLines("rec_longc", {line});
  ASSERT_EQ(db->FindRecord("W1XY"), 1);
  std::string csv = "W1XY  ,E,20200101,SMITH,JANE," + street + "," + city + ",MA,02101";
  std::string fmt = "W1XY     E : 20200101\nJANE SMITH\n" + street + "\n" + city + ", MA  02101";
  char *info = db->CSV_Record();
  // 255 characters and the terminator remain. The text before the city takes 230, so 25 of its
  // letters survive; in the other layout it takes 234, which leaves 21.
  EXPECT_EQ(std::string(info), csv.substr(0, 255));
  info = db->Fmt_Record();
  EXPECT_EQ(std::string(info), fmt.substr(0, 255));
}
