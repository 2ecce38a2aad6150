// Name, state-and-city and ZIP searches.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Record lines carrying what each search reads: last and first name, city and
// state, ZIP code.
std::string Name(const std::string &last, const std::string &first,
                 const std::string &call = "K1NN") {
  return fixture::Record({call, last, "", first});
}
std::string State(const std::string &state, const std::string &city,
                  const std::string &call = "K1SS") {
  return fixture::Record({call, "X", "", "Y", "", "", "", "", "", city, state, "00000"});
}
std::string Zip(const std::string &zip, const std::string &call = "K1ZZ") {
  return fixture::Record({call, "X", "", "Y", "", "", "", "", "", "TOWN", "ST", zip});
}

// A record line of exactly `length` characters: the street field takes up the
// slack.
std::string Sized(std::vector<std::string> fields, size_t length) {
  fields.resize(15);
  fields[8] = "";
  fields[8].assign(length - fixture::Record(fields).size(), 'S');
  return fixture::Record(fields);
}
std::string SizedName(const std::string &call, const std::string &last, const std::string &first) {
  return Sized({call, last, "", first}, 40);
}
std::string SizedPlace(const std::string &call, const std::string &state, const std::string &city,
                       const std::string &zip) {
  return Sized({call, "X", "", "Y", "", "", "", "", "", city, state, zip}, 40);
}

std::function<std::string(const std::string &)> IndexKeyOf(char kind) {
  if (kind == 'n') return fixture::NameKey;
  if (kind == 's') return fixture::StateKey;
  return fixture::ZipKey;
}

int Search(JOV &db, const char *key) {
  switch (db.dbType) {
    case 'n':
      return db.FindName(key);
    case 's':
      return db.FindState(key);
    default:
      return db.FindZip(key);
  }
}

// File offset of the line cursor.
long Cursor(const JOV &db) { return db.blockOffset + (db.recPtr - db.dataBlock); }

// Offset of line i of lines, each followed by its newline.
long LineOffset(const std::vector<std::string> &lines, size_t i) {
  long offset = 0;
  for (size_t j = 0; j < i; ++j) offset += (long)lines[j].size() + 1;
  return offset;
}

// Fills the whole window with copies of one record (ZZTOP ZED, ZEBRA TX,
// 99999), so that a scan that read past the bytes held would find it.
void FillWithStaleLines(JOV &db) {
  const std::string stale =
      fixture::Record({"K1ZZ", "ZZTOP", "", "ZED", "", "", "", "", "", "ZEBRA", "TX", "99999"}) +
      "\n";
  for (size_t i = 0; i < db.blockSize + 512; ++i) db.dataBlock[i] = stale[i % stale.size()];
}

}  // namespace

// Each case is a file whose lines all lie in one window, after a
// cross-reference line that the index entry is made from: every key but the
// empty one sorts after that entry, so the scan starts at the case's first line.
TEST(SearchesLines, FirstLineThatStopsTheScan) {
  struct Case {
    char kind;
    std::vector<std::string> lines;
    const char *key;
    int match;     // line found, or -1
    int stop = 0;  // with no match, the line at which the cursor stands
  };
  const std::vector<std::string> bakers = {Name("ADAMS", "JOE"), Name("BAKER", "ALAN"),
                                           Name("Baker", "Bob"), Name("BAKERMAN", "ANN")};
  const std::string longLast = "ABCDEFGHIJKLMNOPQR", longFirst = "STUVWXYZABCDEFGHIJ";
  const Case cases[] = {
      // Names: the last name need only begin with the key's, in any letter case.
      {'n', bakers, "BAKER", 1},
      {'n', bakers, "baker", 1},
      {'n', {Name("ADAMS", "JOE"), Name("Baker", "Bob")}, "BAKER", 1},
      {'n', {Name("ADAMS", "JOE"), Name("BAKERMAN", "ANN")}, "BAKER", 1},
      {'n', bakers, "BAKER,B", 2},
      {'n', {Name("ADAMS", "JOE"), Name("BAKER", "ALAN"), Name("BAKER", "ANN")}, "BAKER,AN", 2},
      // A first name sorting after the key's stops the scan, and so does a
      // last name sorting after the key's over its length; one that only
      // begins with the key's does not.
      {'n', bakers, "BAKER,ANN", -1, 2},
      {'n', {Name("BAKER", "ALAN"), Name("BAKERMAN", "ANN")}, "BAKER,ANN", 1},
      {'n', {Name("CLARK", "AMY"), Name("BAKER", "ANN")}, "BAKER", -1, 0},
      {'n',
       {Name("BAKERMAN", "ALAN"), Name("BAKES", "AMY"), Name("BAKER", "ANN")},
       "BAKER,ANN",
       -1,
       1},
      // The file's order, "LAST FIRST" with complete fields, decides a stop:
      // MARY sorts before MARY ANN, and a last name of two words that begins
      // with the key's sorts among the key's first names.
      {'n', {Name("SMITH", "MARY"), Name("SMITH", "MARY ANN")}, "SMITH,MARY ANN", 1},
      {'n', {Name("SMITH", "MARY"), Name("SMITH", "MARYBETH")}, "SMITH,MARY ANN", -1, 1},
      {'n', {Name("HERNANDEZ FABIAN", "JONATAN"), Name("HERNANDEZ", "GARY")}, "HERNANDEZ,GARY", 1},
      {'n', {Name("DE LA HUNT", "ZED"), Name("DE", "NED")}, "DE,NED", 1},
      {'n', {Name("DE LA HUNT", "MATT"), Name("DE", "NED")}, "DE,KIM", -1, 0},
      // Such a last name that sorts before the key ("DE LA HUNT MATT" before
      // "DE MATT") is no match, wherever reading starts.
      {'n', {Name("DE", "AL"), Name("DE LA HUNT", "MATT")}, "DE,MATT", -1, 2},
      {'n', {Name("DE LA HUNT", "MATT"), Name("DE", "MATT")}, "DE,MATT", 1},
      {'n', {Name("DE", "AL"), Name("DE MATT", "MATT")}, "DE,MATT", 1},
      // Everything after the comma is the first name, a blank too.
      {'n', {Name("BAKER", " ANN"), Name("BAKER", "ANN")}, "BAKER, ANN", 0},
      {'n', {Name("BAKER", " ANN"), Name("BAKER", "ANN")}, "BAKER,ANN", 1},
      {'n', {Name("BAKER", "ANN")}, "BAKER, ANN", -1, 0},
      {'n', {Name("ADAMS", "JOE"), Name("BAKERMAN", "ANN")}, "BAKER,", 1},
      {'n', bakers, "", 0},
      // Names longer than 16 characters count with their first 16.
      {'n', {Name(longLast, "X")}, "ABCDEFGHIJKLMNOPZZ", 0},
      {'n', {Name(longLast, "X")}, "ABCDEFGHIJKLMNOPZZ,X", 0},
      {'n', {Name("BAKER", longFirst)}, "BAKER,STUVWXYZABCDEFGHZZ", 0},
      // 14 characters refer to a callsign; 15 make a record.
      {'n', {"K1A,BAKER,,ANN", "K1AB,BAKER,,ANN"}, "BAKER", 1},
      // Too few commas for the first name: not a match, and no stop.
      {'n', {"K1ABCDEFGHIJ,BAKER,ANN", Name("BAKER", "ANN")}, "BAKER,ANN", 1},

      // States: the city must begin with the rest of the key; a state and city
      // sorting after the key over its compare length stop the scan.
      {'s', {State("AZ", "PHOENIX"), State("ca", "SACRAMENTO")}, "CA", 1},
      {'s', {State("NV", "RENO"), State("CA", "FRESNO")}, "CA", -1, 0},
      {'s', {State("CA", "SAN"), State("CA", "SAN DIEGO")}, "CASAN DIEGO", 1},
      {'s',
       {State("CA", "SAN DIEGO"), State("CA", "SAN"), State("CA", "SAN DIEGO")},
       "CASAN DIEGO",
       0},
      {'s', {State("CA", "SAN DIEGO"), State("CA", "SANTA ROSA")}, "CASAN FRANCISCO", -1, 1},
      {'s', {State("CA", "SACRAMENTO"), State("CA", "SAN JOSE")}, "CASAN", 1},
      {'s', {State("CA", "SACRAMENTO"), State("CA", "SANTA ROSA")}, "casan", 1},
      {'s', {State("CA", "SACRAMENTO")}, "CASAN", -1, 1},
      // Fewer than two characters hold no state: the search ends at once, the
      // cursor where the open left it.
      {'s', {State("CA", "CHICO")}, "C", -1, -1},
      {'s', {State("CA", "CHICO")}, "", -1, -1},
      // Of a longer key only 12 characters count.
      {'s', {State("CA", "SAN FRANCISCO")}, "CASAN FRANCIXYZ", 0},
      {'s', {State("CA", "SAN FRANCISCO")}, "CASAN FRANCX", -1, 1},
      {'s', {",,,,,,,,,SA,CA", ",,,,,,,,,SAN,CA"}, "CA", 1},
      // The city is seen running on into its comma, and a state of other than
      // two letters is compared over two.
      {'s', {State("CA", "SAN")}, "CASAN,CA", 0},
      {'s', {State("CAL", "SAN"), State("CA", "SAN")}, "CASAN", 0},
      {'s', {"K1ABCDEFGHI,,,,,,,,SAN,CA", State("CA", "SAN JOSE")}, "CASAN", 1},

      // ZIP codes: five characters count; a greater code stops the scan.
      {'z', {Zip("01001"), Zip("12345"), Zip("12346")}, "12345-6789", 1},
      {'z', {Zip("01001"), Zip("12345-6789")}, "12345", 1},
      {'z', {Zip("01001"), Zip("12345"), Zip("12346")}, "1234", -1, 1},
      {'z', {Zip("01001"), Zip("12346"), Zip("12345")}, "12345", -1, 1},
      {'z', {Zip("k1a0b")}, "K1A0B", 0},
      {'z', {",,,,,,,,,,,123", "1,,,,,,,,,,,123"}, "123", 1},
      {'z', {"K1ABCDEFGHIJ,,,,,,,,,12345", Zip("12345")}, "12345", 1},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " key \"" + c.key + "\"");
    std::vector<std::string> lines = {"K0AA,K0AB"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    std::string name = "srch_line" + std::to_string(n++) + c.kind;
    fixture::Build(name, lines, 4096, 16, IndexKeyOf(c.kind));
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);

    EXPECT_EQ(Search(db, c.key), c.match >= 0 ? 1 : 0);
    EXPECT_EQ(db.found, c.match >= 0 ? 1 : 0);
    if (c.match >= 0) {
      EXPECT_EQ(db.record, lines[c.match + 1]);
      EXPECT_EQ(*db.eolPtr, '\0');  // the found line's newline is cut
      EXPECT_EQ(Cursor(db), LineOffset(lines, c.match + 2));
    } else {
      EXPECT_EQ(Cursor(db), LineOffset(lines, c.stop + 1));
    }
  }
}

TEST(SearchesState, CompStateDecidesByStateThenCityStart) {
  struct Case {
    const char *key, *state, *city;
    int order;  // sign of the result
  };
  const Case cases[] = {
      {"CA", "CA", "ANYWHERE", 0},
      {"ca", "Ca", "", 0},
      {"CASAN", "CA", "SAN JOSE", 0},
      {"CASAN", "ca", "san diego", 0},
      {"CASAN", "CA", "SACRAMENTO", 1},
      {"CASAN", "CA", "SA", 1},  // the city's end sorts before the key's rest
      {"CASAN", "NV", "SAN", -1},
      {"CB", "CA", "", 1},
      {"AZ", "CA", "", -1},
      {"C", "CA", "CHICO", -1},  // a shorter key meets its end in the state
      {"", "CA", "", -1},
      {"C", "C", "", 0},  // and is decided there alone
      {"CASAN FRANCIXYZ", "CA", "SAN FRANCISCO", 0},
      {"CASAN FRANCX", "CA", "SAN FRANCISCO", 1},
  };
  JOV any("");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.state + " / " + c.city);
    int r = any.CompState(c.key, c.state, c.city);
    EXPECT_EQ((r > 0) - (r < 0), c.order);
  }
}

// Ten 40-character lines (41 bytes each with the newline) in blocks of 64
// bytes: the index entries are the keys of the lines 0, 2, 4, 5, 7 and 8, and
// line 9 lies in the last block after the last entry's line.
class SearchesIndex : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    names_ = {SizedName("K1AA", "ADAMS", "JOE"),    SizedName("K1AB", "BAKER", "ANN"),
              SizedName("K1AC", "BAKER", "ANN"),    SizedName("K1AD", "BAKER", "BOB"),
              SizedName("K1AE", "BAKERMAN", "ANN"), SizedName("K1AF", "CLARK", "AMY"),
              SizedName("K1AG", "CLARK", "BEN"),    SizedName("K1AH", "DAVIS", "CAL"),
              SizedName("K1AI", "EVANS", "DAN"),    SizedName("K1AJ", "FOX", "EVE")};
    states_ = {
        SizedPlace("K1BA", "AZ", "PHOENIX", "0"),       SizedPlace("K1BB", "CA", "ANAHEIM", "0"),
        SizedPlace("K1BC", "CA", "SACRAMENTO", "0"),    SizedPlace("K1BD", "CA", "SAN DIEGO", "0"),
        SizedPlace("K1BE", "CA", "SAN FRANCISCO", "0"), SizedPlace("K1BF", "CA", "SAN JOSE", "0"),
        SizedPlace("K1BG", "CA", "SANTA ROSA", "0"),    SizedPlace("K1BH", "NV", "RENO", "0"),
        SizedPlace("K1BI", "TX", "AUSTIN", "0"),        SizedPlace("K1BJ", "TX", "DALLAS", "0")};
    zips_ = {SizedPlace("K1CA", "ST", "TOWN", "01001"), SizedPlace("K1CB", "ST", "TOWN", "02134"),
             SizedPlace("K1CC", "ST", "TOWN", "10001"), SizedPlace("K1CD", "ST", "TOWN", "12345"),
             SizedPlace("K1CE", "ST", "TOWN", "12345"), SizedPlace("K1CF", "ST", "TOWN", "20001"),
             SizedPlace("K1CG", "ST", "TOWN", "30301"), SizedPlace("K1CH", "ST", "TOWN", "60601"),
             SizedPlace("K1CI", "ST", "TOWN", "90210"), SizedPlace("K1CJ", "ST", "TOWN", "99501")};
    fixture::Build("srch_blocksn", names_, 64, 16, fixture::NameKey);
    fixture::Build("srch_blockss", states_, 64, 16, fixture::StateKey);
    fixture::Build("srch_blocksz", zips_, 64, 16, fixture::ZipKey);
  }
  void SetUp() override {
    for (const auto *lines : {&names_, &states_, &zips_}) {
      const std::vector<std::string> &l = *lines;
      ASSERT_EQ(fixture::BlockStartLines(fixture::Dat(l), 64),
                (std::vector<std::string>{l[0], l[2], l[4], l[5], l[7], l[8]}));
    }
  }
  static const std::vector<std::string> &LinesOf(char kind) {
    return kind == 'n' ? names_ : kind == 's' ? states_ : zips_;
  }

  static std::vector<std::string> names_, states_, zips_;
};
std::vector<std::string> SearchesIndex::names_, SearchesIndex::states_, SearchesIndex::zips_;

TEST_F(SearchesIndex, ReadingStartsABlockBeforeTheStoppingEntryAndRunsOn) {
  struct Case {
    char kind;
    const char *key;
    int match;         // line found, or -1
    long blockOffset;  // where the window stands at the end: refills follow the cursor
    int entry;         // where the index scan stopped; 6 is one past the last
    int stop = 0;      // with no match, the line at which the cursor stands
  };
  const Case cases[] = {
      // Below entry 1 "BAKER ANN", or equal to it: block 0, where the run of
      // BAKER ANN begins, not entry 1's block.
      {'n', "BAKER", 1, 0, 1},
      {'n', "BAKER,ANN", 1, 0, 1},
      {'n', "ADAMS,JOE", 0, 0, 0},
      {'n', "BAKER,BOB", 3, 64, 2},
      {'n', "BAKER,AMY", -1, 0, 1, 1},  // BAKER ANN sorts after the key: the scan ends there
      {'n', "CLARK,BEN", 6, 192, 4},
      // DAVIS begins more than a block past the window's start: a refill there.
      {'n', "DAVIS", 7, 287, 4},
      {'n', "FOX", 9, 320, 6},
      {'n', "AARON", -1, 0, 0, 0},  // ADAMS sorts after AARON: a miss reads one line

      // A state key finds the first line of its run, however far it lies
      // before the entry at which the index scan stopped.
      {'s', "CA", 1, 0, 1},
      {'s', "CASA", 2, 82, 1},
      {'s', "CASAC", 2, 82, 1},
      {'s', "CASAN", 3, 64, 2},
      {'s', "CASAN DIEGO", 3, 64, 2},
      {'s', "CASAN JOSE", 5, 205, 3},
      {'s', "AZ", 0, 0, 0},
      {'s', "C", -1, 0, 0, 1},  // no whole state: nothing is read, the cursor stays
      {'s', "NV", 7, 287, 4},
      {'s', "TXDALLAS", 9, 320, 6},
      {'s', "ZZ", -1, 410, 6, 10},

      {'z', "12345-6789", 3, 64, 2},
      {'z', "12345", 3, 64, 2},
      {'z', "1234", -1, 64, 2, 3},
      {'z', "12340", -1, 64, 2, 3},  // a ZIP code not held: stops at the next greater
      {'z', "02134", 1, 0, 1},
      {'z', "60601", 7, 287, 4},
      {'z', "99501", 9, 320, 6},
      {'z', "00000", -1, 0, 0, 0},
      {'z', "99999", -1, 410, 6, 10},
  };
  std::unique_ptr<JOV> dbs[3] = {std::make_unique<JOV>("srch_blocksn"),
                                 std::make_unique<JOV>("srch_blockss"),
                                 std::make_unique<JOV>("srch_blocksz")};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " key \"" + c.key + "\"");
    JOV &db = *dbs[c.kind == 'n' ? 0 : c.kind == 's' ? 1 : 2];
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(Search(db, c.key), c.match >= 0 ? 1 : 0);
    EXPECT_EQ(db.found, c.match >= 0 ? 1 : 0);
    EXPECT_EQ(db.blockOffset, c.blockOffset);
    EXPECT_EQ(db.idxPtr - db.idxData, 16L * c.entry);
    if (c.match >= 0) {
      EXPECT_EQ(db.record, LinesOf(c.kind)[c.match]);
      EXPECT_EQ(Cursor(db), 41L * (c.match + 1));
      EXPECT_EQ(db.blockOffset + (db.eolPtr - db.dataBlock), 41L * c.match + 40);
    } else {
      EXPECT_EQ(Cursor(db), 41L * c.stop);
    }
  }
}

TEST_F(SearchesIndex, AMissKeepsTheRecordAndAHitLetsTheOldSplitGo) {
  JOV db("srch_blocksn");
  ASSERT_EQ(db.FindRecord("DAVIS"), 1);
  ASSERT_STREQ(db.GetLname(), "DAVIS");
  EXPECT_EQ(db.FindName("AARON"), 0);
  EXPECT_EQ(db.record, names_[7].substr(0, 4));  // split, but not replaced
  EXPECT_EQ(db.FindName("FOX"), 1);
  EXPECT_STREQ(db.GetLname(), "");  // not split yet
  EXPECT_EQ(db.record, names_[9]);
  EXPECT_EQ(db.ReadRec(), 1);
  EXPECT_STREQ(db.GetLname(), "FOX");
  EXPECT_EQ(db.NextRecord(), 0);  // FOX is the last line
}

// A window whose block 0 ends in the middle of the data, with an index of one
// entry that every key sorts after: each search reads the last block, block
// 0, and skips the first line. The line sought begins exactly at the block's
// end or one byte past it, in the window's tail: every search reads on there.
TEST(SearchesScanEnd, EverySearchReadsOnPastTheBlock) {
  struct Case {
    char kind;
    const char *key;
    long begin;  // where the line sought begins
    bool found;
  };
  const Case cases[] = {
      {'n', "BAKER", 64, true}, {'n', "BAKER", 65, true}, {'s', "CASAN", 64, true},
      {'s', "CASAN", 65, true}, {'z', "95101", 64, true}, {'z', "95101", 65, true},
  };
  const std::string crossRef = "K0AA,K0AB";
  const std::string sought =
      fixture::Record({"K1TT", "BAKER", "", "ANN", "", "", "", "", "", "SAN JOSE", "CA", "95101"});
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + " at " + std::to_string(c.begin));
    const std::vector<std::string> fields = {"K1FF", "ADAMS", "", "JOE",     "",   "",
                                             "",     "",      "", "PHOENIX", "AZ", "01001"};
    std::string filler = Sized(fields, (size_t)c.begin - crossRef.size() - 2);
    std::string dat = fixture::Dat({crossRef, filler, sought});
    ASSERT_EQ(dat.find(sought), (size_t)c.begin);
    std::string name = "srch_tail" + std::to_string(c.begin) + c.kind;
    fixture::Write(name, fixture::Header("64", "1", "16") + std::string(16, '\0'), dat);
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(Search(db, c.key), c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(db.record, sought);
    }
  }
}

// A line that begins exactly at a block boundary belongs to that block, whose
// entry is the key of the line after it: its own key leads to the block
// before, whose scan must reach it. Every line is found by its own key.
TEST(SearchesScanEnd, EveryLineIsFoundByItsOwnKey) {
  const std::vector<std::string> lines = {
      Sized({"K1LA", "ADAMS", "", "JOE", "", "", "", "", "", "PHOENIX", "AZ", "01001"}, 44),
      Sized({"K1LB", "BAKER", "", "ANN", "", "", "", "", "", "ANAHEIM", "CA", "11111"}, 50),
      Sized({"K1LC", "CLARK", "", "AMY", "", "", "", "", "", "SAN JOSE", "CA", "22222"}, 44),
      Sized({"K1LD", "DAVIS", "", "CAL", "", "", "", "", "", "YREKA", "CA", "33333"}, 44),
      Sized({"K1LE", "EVANS", "", "DAN", "", "", "", "", "", "RENO", "NV", "44444"}, 44)};
  ASSERT_EQ(LineOffset(lines, 2), 96);
  auto nameKey = [](const std::string &line) {
    auto fields = fixture::Fields(line);
    return fields[1] + "," + fields[3];
  };
  struct Kind {
    char kind;
    std::function<std::string(const std::string &)> key;
  };
  const Kind kinds[] = {{'n', nameKey}, {'s', fixture::StateKey}, {'z', fixture::ZipKey}};
  for (const Kind &k : kinds) {
    std::string name = std::string("srch_boundary") + k.kind;
    std::string dat = fixture::Build(name, lines, 96, 16, IndexKeyOf(k.kind));
    ASSERT_EQ(fixture::BlockStartLines(dat, 96), (std::vector<std::string>{lines[0], lines[3]}));
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);
    for (const std::string &line : lines) {
      SCOPED_TRACE(std::string(1, k.kind) + " key \"" + k.key(line) + "\"");
      EXPECT_EQ(Search(db, k.key(line).c_str()), 1);
      EXPECT_EQ(db.record, line);
    }
  }
}

// A last name of two words that begins with the key's sorts among the key's
// first names, as far before the key's own records as its second word takes
// it: several blocks before the one reading starts at, or in it. Were it a
// match, the record found and its count would depend on the block size.
TEST(SearchesScanEnd, TheAnswerIsTheSameAtEveryBlockSize) {
  // In the file's order: "ZAB CAL" < "ZAB CLY DRAINE" < "ZAB CY" < ... < "ZAB DRAINE".
  std::vector<std::string> lines = {SizedName("K1AA", "ZAB", "ALAN"),
                                    SizedName("K1AC", "ZAB", "CAL"),
                                    SizedName("K1AB", "ZAB CLY", "DRAINE")};
  for (const char *first : {"CY", "CZAR", "DA", "DAN", "DEB", "DON", "DORA"})
    lines.push_back(SizedName("K2" + std::string(first), "ZAB", first));
  const std::vector<std::string> run = {SizedName("K3AA", "ZAB", "DRAINE"),
                                        SizedName("K3AB", "Zab", "Draine"),
                                        SizedName("K3AC", "ZAB", "DRAINE")};
  lines.insert(lines.end(), run.begin(), run.end());
  lines.push_back(SizedName("K4AA", "ZAB", "ED"));
  for (size_t blockSize : {64, 96, 200, 4096}) {
    SCOPED_TRACE("block size " + std::to_string(blockSize));
    const std::string name = "srch_sizes" + std::to_string(blockSize) + "n";
    fixture::Build(name, lines, blockSize, 33, fixture::NameKey);
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(db.FindRecord("ZAB,DRAINE"), 1);
    EXPECT_EQ(db.record, run[0].substr(0, run[0].find(',')));  // split: the callsign field
    EXPECT_EQ(db.GetCount("ZAB,DRAINE"), 3);
    EXPECT_EQ(db.FindRecord("ZAB CLY,DRAINE"), 1);
    EXPECT_STREQ(db.GetCall(), "K1AB");
  }
}

// The bytes of the window after those the fill read are never examined: the
// scan reads on from the end of the bytes held and meets the data's end.
TEST(SearchesScanEnd, ShortFillEndsTheScan) {
  const std::string crossRef = "K0AA,K0AB";
  const std::string dat = fixture::Dat({crossRef, Name("ADAMS", "JOE")});
  fixture::Write("srch_short", fixture::Header("4096", "1", "16") + std::string(16, '\0'), dat);
  struct Case {
    char kind;
    const char *key;  // matches only the stale lines
  };
  const Case cases[] = {{'n', "ZZTOP"}, {'s', "TXZEBRA"}, {'z', "99999"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.kind));
    JOV db("srch_short", c.kind);
    ASSERT_EQ(db.getJOVvalid(), 1);
    FillWithStaleLines(db);
    EXPECT_EQ(Search(db, c.key), 0);
    EXPECT_EQ(db.blockOffset, (long)dat.size());
    EXPECT_EQ(db.blockLen, 0);
    EXPECT_EQ(Cursor(db), (long)dat.size());
  }
}

TEST(SearchesIndexBounds, ScanStaysWithinTheLoadedEntries) {
  const std::vector<std::string> lines = {
      SizedPlace("K1DA", "AZ", "PHOENIX", "01001"), SizedPlace("K1DB", "CA", "SAN JOSE", "02134"),
      SizedPlace("K1DC", "NV", "RENO", "10001"), SizedPlace("K1DD", "TX", "AUSTIN", "12345")};
  const std::string dat = fixture::Dat(lines);
  struct Case {
    const char *what;
    char kind;
    std::string idx;
    const char *key;
    int match;
    long blockOffset;  // where the window stands at the end: a miss reads on to the data's end
    int entry;
  };
  auto entries = [](std::vector<std::string> keys, size_t width) {
    std::string bytes;
    for (std::string &key : keys) bytes += key.append(width - key.size(), '\0');
    return bytes;
  };
  const Case cases[] = {
      // No entries: block 0 from its first line, nothing skipped.
      {"no entries", 's', fixture::Header("64", "0", "16"), "AZ", 0, 0, 0},
      {"no entries, above", 'z', fixture::Header("64", "0", "16"), "99999", -1, 164, 0},
      // The header promises more entries than the file holds.
      {"count above the entries", 'z',
       fixture::Header("64", "99", "16") + entries({"01001", "02134"}, 16), "12345", 3, 64, 2},
      {"partial last entry", 'z',
       fixture::Header("64", "3", "16") + entries({"01001", "02134"}, 16) + "12345", "12345", 3, 64,
       2},
      // Entries narrower than the key: the comparison reads on into the next
      // entry, and at the last one into the zero byte after the index.
      {"narrow entries", 's', fixture::Header("64", "3", "4") + "AZPHCASANVRE", "CASAA", -1, 0, 1},
      // Above every entry: the last block, which the RENO line ends before.
      {"narrow last entry", 's', fixture::Header("64", "3", "4") + "AZPHCASANVRE", "NVRENO", -1,
       164, 3},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = "srch_bounds" + std::to_string(n++) + c.kind;
    fixture::Write(name, c.idx, dat);
    JOV db(name.c_str());
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(Search(db, c.key), c.match >= 0 ? 1 : 0);
    if (c.match >= 0) {
      EXPECT_EQ(db.record, lines[c.match]);
    }
    EXPECT_EQ(db.blockOffset, c.blockOffset);
    EXPECT_EQ(db.idxPtr - db.idxData, (long)db.idxWidth * c.entry);
  }
}
