// Match counting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Record takes its fields by position. The empty third field lies between the last and the first
// name, so the first name lands fourth.
std::string Name(const std::string &call, const std::string &last, const std::string &first) {
  return fixture::Record({call, last, "", first});
}
// State comes before city here, the order in which a state key such as CASAN joins them, while the
// record itself stores city, state, ZIP as its tenth to twelfth fields.
std::string Place(const std::string &call, const std::string &state, const std::string &city,
                  const std::string &zip = "00000") {
  return fixture::Record({call, "X", "", "Y", "", "", "", "", "", city, state, zip});
}
// State and town are the same in every line, so only the ZIP can decide where a run ends.
std::string Zip(const std::string &call, const std::string &zip) {
  return Place(call, "ST", "TOWN", zip);
}
// A record line of exactly 40 characters.
std::string SizedPlace(const std::string &call, const std::string &state, const std::string &city) {
  std::vector<std::string> fields = {call, "X", "", "Y", "", "", "", "", "", city, state, "0"};
  // The street is still empty when the line is measured, so it gets exactly the missing length.
  // The other fields must come to 40 characters or fewer: the subtraction is unsigned and would
  // wrap to a huge length.
  std::string street(40 - fixture::Record(fields).size(), 'S');
  fields[8] = street;
  return fixture::Record(fields);
}

// The kind letter picks the key the index is built on, and the same letter ends the database name.
// Anything but n, s or z gets the callsign key.
std::function<std::string(const std::string &)> IndexKeyOf(char kind) {
  switch (kind) {
    case 'n':
      return fixture::NameKey;
    case 's':
      return fixture::StateKey;
    case 'z':
      return fixture::ZipKey;
    default:
      return fixture::CallKey;
  }
}

}  // namespace

// Each row builds its own database, counts one key and then looks at which record is current. The
// lines of a row stand in the order of its kind's key.
TEST(CountRuns, KindTestsDecideWhereTheRunEnds) {
  struct Case {
    char kind;
    std::vector<std::string> lines;
    // A bare pointer, so text that is not a literal must outlive the table; key39 and key40 are
    // named variables for that reason.
    const char *key;
    int count;
    const char *after;  // callsign of the current record afterwards; "" none
    size_t blockSize = 4096;
  };
  // BAKER counts K1AB to K1AD, whatever the letter case, and stops at BAKERMAN. BAK equals no last
  // name, yet gives 1: the search lands on K1AB, which counts as found, and the equality test
  // already ends the run at K1AC.
  const std::vector<std::string> bakers = {
      Name("K1AA", "ADAMS", "JOE"), Name("K1AB", "BAKER", "ANN"),    Name("K1AC", "Baker", "Bob"),
      Name("K1AD", "BAKER", "ZOE"), Name("K1AE", "BAKERMAN", "ANN"), Name("K1AF", "CLARK", "AMY")};
  // BAKER,AN takes ANN and ANNE and stops at BOB, while BAKER alone runs off the end of the file.
  const std::vector<std::string> anns = {Name("K1AA", "ADAMS", "JOE"), Name("K1AB", "BAKER", "ANN"),
                                         Name("K1AC", "BAKER", "ANNE"),
                                         Name("K1AD", "BAKER", "BOB")};
  // CA spans K1BB to K1BF, the lower-case line included. CASAN starts after SACRAMENTO and takes
  // San Jose and SANTA ROSA, so YREKA is current afterwards.
  const std::vector<std::string> places = {
      Place("K1BA", "AZ", "PHOENIX"),    Place("K1BB", "CA", "ANAHEIM"),
      Place("K1BC", "CA", "SACRAMENTO"), Place("K1BD", "ca", "San Jose"),
      Place("K1BE", "CA", "SANTA ROSA"), Place("K1BF", "CA", "YREKA"),
      Place("K1BG", "NV", "RENO")};
  const std::string last30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", first20 = "EFGHIJKLMNOPQRSTUVWX";
  const std::string composition = last30 + "," + first20;
  // The whole composition has 30 + 1 + 20 = 51 characters. key39 ends after eight letters of the
  // first name and equals the cut text of both records; key40 has one letter more, can equal
  // neither, and counts only the record found.
  const std::string key39 = composition.substr(0, 39), key40 = composition.substr(0, 40);
  const Case cases[] = {
      // Without a comma the last name must equal the key; the search took a prefix.
      {'n', bakers, "BAKER", 3, "K1AE"},
      {'n', bakers, "baker", 3, "K1AE"},
      {'n', bakers, "BAK", 1, "K1AC"},
      {'n', bakers, "BAKERMAN", 1, "K1AF"},
      // With a comma the last name counts whole, the first name as a beginning.
      {'n', anns, "BAKER,AN", 2, "K1AD"},
      {'n', bakers, "BAKER,ANN", 1, "K1AC"},
      {'n',
       {Name("K1AA", "BAKER", "ALAN"), Name("K1AB", "BAKERMAN", "ANN"),
        Name("K1AC", "BAKERMAN", "ANN")},
       "BAKER,ANN",
       1,
       "K1AC"},
      // A run that reaches the last record leaves none current.
      {'n', anns, "BAKER", 3, ""},
      {'n', anns, "BAKER,", 3, ""},
      // The composition is cut at 39 characters.
      {'n',
       {Name("K1AA", last30, first20), Name("K1AB", last30, first20), Name("K1AC", "CLARK", "AMY")},
       key39.c_str(),
       2,
       "K1AC"},
      {'n',
       {Name("K1AA", last30, first20), Name("K1AB", last30, first20), Name("K1AC", "CLARK", "AMY")},
       key40.c_str(),
       1,
       "K1AB"},

      {'s', places, "CA", 5, "K1BG"},
      {'s', places, "CASAN", 2, "K1BF"},
      {'s', {Place("K1BA", "CA", "SAN JOSE"), Place("K1BB", "NV", "SAND")}, "CASAN", 1, "K1BB"},
      // Across windows of 64 bytes.
      {'s',
       {SizedPlace("K1CA", "AZ", "PHOENIX"), SizedPlace("K1CB", "CA", "ALAMEDA"),
        SizedPlace("K1CC", "CA", "BERKELEY"), SizedPlace("K1CD", "CA", "CHICO"),
        SizedPlace("K1CE", "CA", "DAVIS"), SizedPlace("K1CF", "CA", "EUREKA"),
        SizedPlace("K1CG", "CA", "FRESNO"), SizedPlace("K1CH", "CA", "GILROY"),
        SizedPlace("K1CI", "NV", "RENO")},
       "CA",
       7,
       "K1CI",
       64},

      // Letter case counts in the ZIP run, not in the search.
      {'z',
       {Zip("K1DA", "01001"), Zip("K1DB", "k1a0b"), Zip("K1DC", "k1a0b"), Zip("K1DD", "k1a0b"),
        Zip("K1DE", "m5v2t")},
       "K1A0B",
       1,
       "K1DC"},
      {'z',
       {Zip("K1DA", "01001"), Zip("K1DB", "k1a0b"), Zip("K1DC", "k1a0b"), Zip("K1DD", "k1a0b"),
        Zip("K1DE", "m5v2t")},
       "k1a0b",
       3,
       "K1DE"},
      {'z',
       {Zip("K1DA", "01001"), Zip("K1DB", "12345"), Zip("K1DC", "12345-6789"),
        Zip("K1DD", "12346")},
       "12345-6789",
       2,
       "K1DD"},

      // A callsign names one record; the next record line becomes current.
      {'c',
       {fixture::Record({"K1ABE ", "ADAMS"}), fixture::Record({"KA1ABE", "BAKER"})},
       "K1ABE",
       1,
       "KA1ABE"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " key \"" + c.key + "\"");
    // The running number gives every row its own files, as in count_run0n for the first.
    std::string name = "count_run" + std::to_string(n++) + c.kind;
    fixture::Build(name, c.lines, c.blockSize, 16, IndexKeyOf(c.kind));
    JOV db(name.c_str());
    // A failed open leaves the whole test, so later rows do not run; the expectations below let
    // the loop go on.
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(db.GetCount(c.key), c.count);
    // After a count, found tells whether a record is current behind the run, not whether the key
    // matched: a run to the last record leaves 0 beside a positive count.
    EXPECT_EQ(db.found, *c.after ? 1 : 0);
    EXPECT_STREQ(db.GetCall(), c.after);
    if (!*c.after) {
      EXPECT_STREQ(db.GetLname(), "");
    }
  }
}

TEST(CountRuns, NothingFoundCountsNothing) {
  fixture::Build("count_missn", {Name("K1AA", "ADAMS", "JOE"), Name("K1AB", "BAKER", "ANN")}, 4096,
                 16, fixture::NameKey);
  JOV db("count_missn");
  ASSERT_EQ(db.getJOVvalid(), 1);
  // ZED sorts behind both names. GetCount does its own search, so no FindRecord has to come first.
  EXPECT_EQ(db.GetCount("ZED"), 0);
  EXPECT_EQ(db.found, 0);
  EXPECT_STREQ(db.GetLname(), "");

  // A callsign whose search ends at a cross-reference line.
  fixture::Build(
      "count_xrefc",
      {fixture::Record({"K1ABE ", "ADAMS"}), fixture::Record({"KA1ABE", "BAKER"}), "K1ABF ,K1ABE"},
      4096, 8, fixture::CallKey);
  JOV calls("count_xrefc");
  ASSERT_EQ(calls.getJOVvalid(), 1);
  // K1ABE, to which the line refers, is in the same file, but the count does not follow the
  // reference.
  EXPECT_EQ(calls.GetCount("K1ABF"), 0);
  EXPECT_STREQ(calls.GetCall(), "");

  // Nothing is built under this name, so the open fails; counting on an invalid object must still
  // return 0.
  JOV invalid("count_nosuchn");
  ASSERT_EQ(invalid.getJOVvalid(), 0);
  EXPECT_EQ(invalid.GetCount("BAKER"), 0);
}

TEST(CountRuns, FindRecordAgainRestoresTheFoundRecord) {
  fixture::Build("count_againn",
                 {Name("K1AA", "ADAMS", "JOE"), Name("K1AB", "BAKER", "ANN"),
                  Name("K1AC", "BAKER", "BOB"), Name("K1AD", "CLARK", "AMY")},
                 4096, 16, fixture::NameKey);
  JOV db("count_againn");
  ASSERT_EQ(db.getJOVvalid(), 1);
  ASSERT_EQ(db.GetCount("BAKER"), 2);
  // The count has moved past both BAKER records, so a caller who wants to read them must search
  // again.
  EXPECT_STREQ(db.GetCall(), "K1AD");
  ASSERT_EQ(db.FindRecord("BAKER"), 1);
  EXPECT_STREQ(db.GetCall(), "K1AB");
  EXPECT_EQ(db.GetCount("BAKER"), 2);  // counting again gives the same
}
