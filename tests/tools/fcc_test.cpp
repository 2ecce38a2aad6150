// The FCC importer jovfcc, run as a command on small fictional licence files
// that each test writes: what record lines it makes, which licences it keeps,
// the cross-references, and how it answers bad input.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"
#include "jovlib.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;

using tooltest::Lines;
using tooltest::Quote;
using tooltest::ReadFile;

// A row of `count` pipe-separated fields, numbered from 1 as the FCC numbers
// them; field 1 is the record type.
using Fields = std::map<int, std::string>;
// The loop starts at 2 and stops at count, so an entry under 1 or past count is dropped silently.
// Missing fields still get their pipe: Row("AM", 4, {{3, "x"}}) gives "AM||x|". The row therefore
// has exactly count fields however few are given, which the cutting of rows to the older layout
// relies on.
std::string Row(const std::string &type, int count, const Fields &fields) {
  std::string row = type;
  for (int i = 2; i <= count; ++i) {
    auto it = fields.find(i);
    row += "|" + (it == fields.end() ? std::string() : it->second);
  }
  return row;
}

// The base is taken by value, so the caller's map stays as it was. A change to "" blanks a default
// instead of keeping it, which is how the tests ask for an empty street or last name.
Fields With(Fields base, const Fields &changes) {
  for (const auto &change : changes) base[change.first] = change.second;
  return base;
}

// One licence's three rows, of the current layout, with plain defaults that
// each test changes where it makes its point.
struct Licence {
  // Make fills these by position in a braced list, so their order here must match the order of its
  // rows.
  std::string en, am, hd;
};
// The identifier goes into field 2 and the callsign into field 5 of all three rows. The changes
// are applied after the defaults and to one row each, so overriding field 2 for a single row takes
// that row out of the licence.
Licence Make(int usi, const std::string &call, const Fields &en = {}, const Fields &am = {},
             const Fields &hd = {}) {
  const std::string id = std::to_string(usi);
  Fields enDefaults = {{2, id},        {5, call},  {6, "L"},      {8, "Baker, Ann M"},
                       {9, "Ann"},     {10, "M"},  {11, "Baker"}, {16, "12 Main St"},
                       {17, "Boston"}, {18, "MA"}, {19, "02134"}, {24, "I"}};
  Fields amDefaults = {{2, id}, {5, call}, {6, "T"}};
  Fields hdDefaults = {{2, id},   {5, call},         {6, "A"},
                       {7, "HA"}, {8, "01/15/2020"}, {9, "01/15/2030"}};
  return {Row("EN", 30, With(enDefaults, en)), Row("AM", 18, With(amDefaults, am)),
          Row("HD", 59, With(hdDefaults, hd))};
}

// The three members' texts of one input, rows ended by CRLF as the FCC ends them.
struct Input {
  // The three lists are independent and need not have the same length. Tests push onto one of them
  // alone to give a licence a second row of one table, or to leave a row out.
  std::vector<std::string> en, am, hd;
  // Returns the input itself so that calls can be chained.
  Input &Add(const Licence &l) {
    en.push_back(l.en);
    am.push_back(l.am);
    hd.push_back(l.hd);
    return *this;
  }
  // The last row gets its line end too, and an empty string becomes a blank line, which the
  // malformed-row test uses. No rows give an empty text, so the member file exists but holds
  // nothing.
  static std::string Text(const std::vector<std::string> &rows) {
    std::string text;
    for (const auto &row : rows) text += row + "\r\n";
    return text;
  }
  // The map sorts by name, so whoever walks it sees AM.dat, EN.dat, HD.dat, whatever the order
  // here. The corrupt-zip test counts on AM.dat being the first member written.
  std::map<std::string, std::string> Members() const {
    return {{"EN.dat", Text(en)}, {"AM.dat", Text(am)}, {"HD.dat", Text(hd)}};
  }
};

using tooltest::Outcome;

// The workspace of a test of jovfcc: licence files in folders and zips of
// its own, and jovfcc run there.
class Workspace : public tooltest::Workspace {
 public:
  Workspace() : tooltest::Workspace("fcc") {}

  // A name may be used again within a test: create_directories accepts a folder that exists, and
  // the same three member names are written anew. Tests that loop over cases do so with the folder
  // "in".
  std::string Folder(const std::string &name, const Input &input) const {
    std::string dir = Path(name);
    fs::create_directories(dir);
    for (const auto &member : input.Members())
      fixture::WriteFile(dir + "/" + member.first, member.second);
    return dir;
  }

  // Takes the members as a map rather than an Input, so that a test can leave one out and still
  // get a well-formed archive.
  std::string Zip(const std::string &name,
                  const std::map<std::string, std::string> &members) const {
    std::string path = Path(name);
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + path);
    for (const auto &member : members) {
      // The final 0 tells libzip not to free the buffer. It keeps a pointer and reads the text
      // only when the archive is closed, so the members must stay alive and unchanged until then.
      zip_source_t *source =
          zip_source_buffer(archive, member.second.data(), member.second.size(), 0);
      zip_file_add(archive, member.first.c_str(), source, ZIP_FL_OVERWRITE);
    }
    // The archive is written to disk here, not by the calls above, so this is where a write error
    // shows.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
    return path;
  }
  // The temporary map lives until the whole return expression has been evaluated, so its texts
  // outlast the closing of the archive in the other overload.
  std::string Zip(const std::string &name, const Input &input) const {
    return Zip(name, input.Members());
  }

  // jovfcc with the arguments.
  Outcome Jovfcc(const std::string &args) const { return Program(JOVFCC_PATH, args); }

  // The record lines of the inputs, which must convert without failing.
  std::vector<std::string> LinesOf(const std::string &options,
                                   const std::vector<std::string> &inputs) const {
    // With -l the record lines come on standard output and no output folder or base name is given.
    // The inputs keep the order of the vector, which matters because later rows replace earlier
    // ones.
    std::string args = options + " -l";
    for (const auto &input : inputs) args += " " + Quote(input);
    Outcome outcome = Jovfcc(args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. After a failure the caller still gets whatever lines were printed.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return Lines(outcome.out);
  }
  // Writes to the same folder "in" on each call, so a second call in a test replaces the first
  // input rather than adding to it.
  std::vector<std::string> LinesOf(const Input &input, const std::string &options = "") const {
    return LinesOf(options, {Folder("in", input)});
  }
};

// The line of a callsign among record lines; empty when there is none.
std::string LineOf(const std::vector<std::string> &lines, const std::string &call) {
  // The comma is part of the comparison, so K1AA does not match a line for K1AAB. A
  // cross-reference line also starts with a callsign and a comma and would match as well; the
  // first match is returned.
  for (const auto &line : lines)
    if (line.compare(0, call.size() + 1, call + ",") == 0) return line;
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------
// The record line.

TEST(JovfccLine, EachFieldComesFromItsRow) {
  Workspace ws;
  Input input;
  // Every field that the record line shows is given its own value here, so that two fields swapped
  // on the way would show.
  input.Add(Make(100, "K1ABC",
                 {{8, "Doe, John Q"},
                  {9, "John"},
                  {10, "Q"},
                  {11, "Doe"},
                  {12, "Jr"},
                  {16, "1 Elm St"},
                  {17, "Salem"},
                  {18, "OR"},
                  {19, "97301"}},
                 {{6, "E"}, {16, "KB7XYZ"}, {17, "G"}}, {{8, "03/04/2019"}, {9, "03/04/2029"}}));
  // This line fixes the field numbers the other tests use, counted from 0: callsign, last name,
  // middle initial, first name, suffix, date of birth (empty), grant, expiry, street 8, city 9,
  // state 10, ZIP 11, class 12, prior call 13, prior class 14. Dates turn from 03/04/2019 into
  // 2019-03-04.
  EXPECT_EQ(LineOf(ws.LinesOf(input), "K1ABC"),
            "K1ABC,DOE,Q,JOHN,JR,,2019-03-04,2029-03-04,1 ELM ST,SALEM,OR,97301,E,KB7XYZ,G");
}

// Only the rows of one identifier make a licence, wherever they stand in
// their files.
TEST(JovfccLine, RowsJoinOnTheUniqueSystemIdentifier) {
  Workspace ws;
  Licence a = Make(7, "K1AA", {{11, "Ames"}}, {{6, "G"}}, {{8, "02/02/2002"}});
  Licence b = Make(8, "W2BB", {{11, "Best"}}, {{6, "E"}}, {{8, "03/03/2003"}});
  Input input;
  // The EN rows stand in the order a, b but the AM and HD rows in the order b, a. A join by
  // position would give Ames the class E and the 2003 grant date, which the checks below would
  // catch.
  input.en = {a.en, b.en};
  input.am = {b.am, a.am};
  input.hd = {b.hd, a.hd};
  auto lines = ws.LinesOf(input);
  EXPECT_EQ(fixture::Fields(LineOf(lines, "K1AA"))[1], "AMES");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "K1AA"))[6], "2002-02-02");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "K1AA"))[12], "G");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "W2BB"))[1], "BEST");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "W2BB"))[12], "E");
}

TEST(JovfccLine, ContactRowsAreLeftOut) {
  Workspace ws;
  Input input;
  input.Add(Make(5, "N3CD", {{11, "Licensee"}}));
  // Only the EN row of this second licence is used. It has the same identifier and comes later, so
  // if it were not dropped for its entity type CL it would replace the licensee's row, and the
  // name and street below would be those of the contact.
  input.en.push_back(Make(5, "N3CD", {{6, "CL"}, {11, "Contact"}, {16, "9 Other Rd"}}).en);
  Outcome outcome = ws.Jovfcc("-l " + Quote(ws.Folder("in", input)));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(fixture::Fields(LineOf(Lines(outcome.out), "N3CD"))[1], "LICENSEE");
  EXPECT_EQ(fixture::Fields(LineOf(Lines(outcome.out), "N3CD"))[8], "12 MAIN ST");
  EXPECT_NE(outcome.err.find("EN: not the licensee (entity type not L): 1"), std::string::npos)
      << outcome.err;
}

// The three maps are changes to the default rows, with fields numbered from 1 as the FCC does. The
// member field is a place in the record line, counted from 0.
struct FieldCase {
  const char *what;
  Fields en, am, hd;
  int field;
  const char *expected;
};

TEST(JovfccLine, FieldTexts) {
  // In an EN row field 16 is the street and 20 the PO box, which counts only when the street is
  // empty: "3123" becomes "PO BOX 3123", while "PO Box 116" gets no second prefix. A nine-digit
  // ZIP is split after five, 067501616 to 06750-1616. Entity type B in field 24 selects the entity
  // name of field 8 over a last name. Commas are removed because they separate the fields of the
  // line.
  const FieldCase cases[] = {
      {"street", {{16, "12 Main St"}, {20, "55"}}, {}, {}, 8, "12 MAIN ST"},
      {"PO box when the street is empty", {{16, ""}, {20, "3123"}}, {}, {}, 8, "PO BOX 3123"},
      {"a PO box that says so already", {{16, ""}, {20, "PO Box 116"}}, {}, {}, 8, "PO BOX 116"},
      {"neither", {{16, ""}, {20, ""}}, {}, {}, 8, ""},
      {"ZIP+4", {{19, "067501616"}}, {}, {}, 11, "06750-1616"},
      {"five-digit ZIP", {{19, "06750"}}, {}, {}, 11, "06750"},
      {"grant date", {}, {}, {{8, "12/31/1999"}}, 6, "1999-12-31"},
      {"expiry date", {}, {}, {{9, "07/04/2031"}}, 7, "2031-07-04"},
      {"an empty date", {}, {}, {{9, ""}}, 7, ""},
      {"club: the entity name",
       {{8, "Park City Amateur Radio Club"}, {9, ""}, {10, ""}, {11, ""}, {24, "B"}},
       {{6, ""}},
       {},
       1,
       "PARK CITY AMATEUR RADIO CLUB"},
      {"club with a last name still takes the entity name",
       {{8, "Hill ARC"}, {11, "Hill"}, {24, "B"}},
       {},
       {},
       1,
       "HILL ARC"},
      {"no last name: the entity name", {{8, "Solo Station"}, {11, ""}}, {}, {}, 1, "SOLO STATION"},
      {"comma inside a name", {{11, "Smith, III"}}, {}, {}, 1, "SMITH III"},
      {"comma inside a street", {{16, "4 Oak St, Apt 2"}}, {}, {}, 8, "4 OAK ST APT 2"},
      {"lower-case state", {{18, "fl"}}, {}, {}, 10, "FL"},
      {"case and runs of blanks", {{17, "  san   Luis  obispo "}}, {}, {}, 9, "SAN LUIS OBISPO"},
      {"a control character", {{17, "Elk\tGrove"}}, {}, {}, 9, "ELK GROVE"},
      {"suffix", {{12, "jr"}}, {}, {}, 4, "JR"},
      {"middle initial", {{10, "q"}}, {}, {}, 2, "Q"},
      {"operator class", {}, {{6, "A"}}, {}, 12, "A"},
      {"prior class", {}, {{17, "N"}}, {}, 14, "N"},
      {"no date of birth", {}, {}, {}, 5, ""},
  };
  Workspace ws;
  for (const auto &c : cases) {
    Input input;
    input.Add(Make(42, "AB1CD", c.en, c.am, c.hd));
    auto fields = fixture::Fields(LineOf(ws.LinesOf(input), "AB1CD"));
    // This must stop the test: indexing a shorter vector below would be undefined. It also catches
    // a licence that was left out, since LineOf then returns an empty string, and a comma that
    // slipped through from a value.
    ASSERT_EQ(fields.size(), 15u) << c.what;
    EXPECT_EQ(fields[c.field], c.expected) << c.what;
  }
}

// A line never passes 511 characters, with its callsign padded to six as the
// data files hold it, and still builds.
TEST(JovfccLine, LongValuesAreCutToTheLineLimit) {
  Workspace ws;
  Input input;
  // With field 11 empty the 300-character entity name becomes the last name, so name and street
  // together come to 600 characters, well past the limit of 511.
  input.Add(Make(9, "W1AW", {{8, std::string(300, 'n')}, {11, ""}, {16, std::string(300, 's')}}));
  auto lines = ws.LinesOf(input);
  std::string line = LineOf(lines, "W1AW");
  // W1AW has four characters, so padding to six adds two: the printed line must have exactly 509
  // for the padded one to reach 511.
  EXPECT_EQ(line.size() + 2, 511u);
  // All fifteen fields and the city after the street survive, so the cut is taken out of the long
  // values and not off the end of the line.
  EXPECT_EQ(fixture::Fields(line).size(), 15u);
  EXPECT_EQ(fixture::Fields(line)[9], "BOSTON");
  Outcome built = ws.Jovfcc(Quote(ws.Folder("in", input)) + " " + Quote(ws.Out()) + " cb");
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.err.find("cut 1 record lines to 511 characters"), std::string::npos);
}

// Rows that are valid UTF-8 are read as UTF-8, others as Windows-1252 (each
// row for itself); lines are written in UTF-8, Latin letters upper-cased.
TEST(JovfccLine, TextEncodings) {
  const struct {
    const char *what;
    const char *lastName;
    const char *expected;
  } cases[] = {
      {"UTF-8 letter", "M\xc3\xbcller", "M\xc3\x9cLLER"},
      {"Windows-1252 letter", "M\xfcller", "M\xc3\x9cLLER"},
      {"Windows-1252 letter beyond Latin-1",
       "\x9a"
       "oukup",
       "\xc5\xa0OUKUP"},
      {"Windows-1252 quote",
       "O\x92"
       "Brien",
       "O\xe2\x80\x99"
       "BRIEN"},
      {"Latin Extended-A", "\xc5\x82ukasiewicz", "\xc5\x81UKASIEWICZ"},
      {"a pair the other way round", "\xc5\xbc\xc3\xb3\xc5\x82w", "\xc5\xbb\xc3\x93\xc5\x81W"},
      {"y with diaeresis",
       "\xc3\xbf"
       "ves",
       "\xc5\xb8VES"},
      {"sharp s has no one-letter capital",
       "Stra\xc3\x9f"
       "e",
       "STRA\xc3\x9f"
       "E"},
      {"letters beyond Latin stay", "\xce\xb1\xce\xb2", "\xce\xb1\xce\xb2"},
      {"no-break space is a blank",
       "Van\xc2\xa0"
       "Dyke",
       "VAN DYKE"},
      {"an unassigned Windows-1252 byte is a control",
       "Van\x81"
       "Dyke",
       "VAN DYKE"},
      {"a surrogate is not UTF-8", "\xed\xa0\x80x",
       "\xc3\x8d \xe2\x82\xac"
       "X"},
  };
  Workspace ws;
  for (const auto &c : cases) {
    Input input;
    input.Add(Make(42, "AB1CD", {{11, c.lastName}}));
    // Another licence in the same file whose row is valid UTF-8.
    input.Add(Make(43, "AB1CE", {{11, "Ni\xc3\xb1o"}}));
    // Both licences are checked from one run. If the encoding were chosen for the whole file, a
    // Windows-1252 name in the first row would spoil the n with tilde in the second, whose bytes
    // C3 B1 must come out as the capital, C3 91.
    auto lines = ws.LinesOf(input);
    EXPECT_EQ(fixture::Fields(LineOf(lines, "AB1CD"))[1], c.expected) << c.what;
    EXPECT_EQ(fixture::Fields(LineOf(lines, "AB1CE"))[1], "NI\xc3\x91O") << c.what;
  }
}

// A field cut to the line limit keeps whole characters.
TEST(JovfccLine, ACutFieldKeepsWholeCharacters) {
  // The street is 300 letters of two bytes each, 600 bytes, so it has to be cut by bytes while its
  // characters must stay whole.
  Workspace ws;
  std::string street;
  for (int i = 0; i < 300; ++i) street += "\xc3\xbc";
  // The two lengths differ by one byte, so the room left for the street can end on a character
  // boundary in one round and inside a character in the other.
  for (const std::string &name : {std::string(300, 'n'), std::string(301, 'n')}) {
    Input input;
    input.Add(Make(9, "W1AW", {{8, name}, {11, ""}, {16, street}}));
    std::string line = LineOf(ws.LinesOf(input), "W1AW");
    EXPECT_LE(line.size() + 2, 511u);
    // One byte short of the limit is allowed: when a single byte is left, a two-byte character
    // does not fit and the byte stays unused. Anything shorter would mean that more was cut than
    // needed.
    EXPECT_GE(line.size() + 2, 510u);
    std::string cut = fixture::Fields(line)[8];
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.size() % 2, 0u) << "a character cut in two: " << cut.size() << " bytes";
    // C3 9C is the capital of the C3 BC that was written. Comparing pair by pair finds a stray
    // half character even where the total length is even.
    for (size_t i = 0; i < cut.size(); i += 2) ASSERT_EQ(cut.substr(i, 2), "\xc3\x9c");
  }
}

// Rows ended by CR LF (as the FCC ends them), LF alone or CR alone.
TEST(JovfccLine, EveryKindOfLineEnd) {
  Workspace ws;
  for (const auto &[endingName, ending] :
       {std::pair{"CR LF", "\r\n"}, std::pair{"LF", "\n"}, std::pair{"CR", "\r"}}) {
    Input input;
    // Two licences are needed. If a kind of line end were not recognised, the rows of a file would
    // run together and the second licence would be lost.
    input.Add(Make(1, "K1AA", {{11, "Ames"}})).Add(Make(2, "K1BB", {{11, "Best"}}));
    std::string dir = ws.Path("ends");
    fs::create_directories(dir);
    for (const auto &member : input.Members()) {
      std::string text;
      // The rows are taken apart and joined again with the ending under test, because Input itself
      // can write CR LF alone.
      for (const std::string &row : Lines(member.second)) text += row + std::string(ending);
      fixture::WriteFile(dir + "/" + member.first, text);
    }
    Outcome outcome = ws.Jovfcc("-l " + Quote(dir));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    auto lines = Lines(outcome.out);
    for (const auto &[call, name] : {std::pair{"K1AA", "AMES"}, std::pair{"K1BB", "BEST"}}) {
      auto fields = fixture::Fields(LineOf(lines, call));
      ASSERT_EQ(fields.size(), 15u) << call << ", rows ended by " << endingName;
      EXPECT_EQ(fields[1], name);
    }
  }
}

// The older layout: EN rows of 27 fields, HD rows of 50.
TEST(JovfccLine, RowsOfTheOlderLayoutAreAccepted) {
  Workspace ws;
  Licence l = Make(3, "KC0YLK", {{11, "Fast"}});
  // Taking characters off the end removes whole fields here because the last fields of these rows
  // are empty, leaving one pipe each. A default or change in EN fields 28 to 30 or HD fields 51 to
  // 59 would break this.
  l.en = l.en.substr(0, l.en.size() - 3);  // 30 fields to 27
  l.hd = l.hd.substr(0, l.hd.size() - 9);  // 59 to 50
  Input input;
  input.Add(l);
  EXPECT_EQ(fixture::Fields(LineOf(ws.LinesOf(input), "KC0YLK"))[1], "FAST");
}

// ---------------------------------------------------------------------------
// Which licences.

TEST(JovfccChoice, ActiveOnlyUnlessInactiveAreAsked) {
  Workspace ws;
  Input input;
  // Field 6 of the HD row is the licence status; one licence for each of A, E, C and T, and a
  // second A.
  input.Add(Make(1, "K1AA", {}, {}, {{6, "A"}}))
      .Add(Make(2, "K1BB", {}, {}, {{6, "E"}}))
      .Add(Make(3, "K1CC", {}, {}, {{6, "C"}}))
      .Add(Make(4, "K1DD", {}, {}, {{6, "T"}}))
      // Active with an expiry date long past: the status decides, not the date.
      .Add(Make(5, "K1EE", {}, {}, {{6, "A"}, {9, "03/20/2002"}}));
  auto active = ws.LinesOf(input);
  EXPECT_EQ(active.size(), 2u);
  EXPECT_NE(LineOf(active, "K1AA"), "");
  EXPECT_NE(LineOf(active, "K1EE"), "");
  auto all = ws.LinesOf(input, "--inactive");
  EXPECT_EQ(all.size(), 5u);
  Outcome outcome = ws.Jovfcc("-l " + Quote(ws.Folder("in", input)));
  // The three left out are those of status E, C and T; K1EE is kept in spite of its expiry date in
  // 2002.
  EXPECT_NE(outcome.err.find("kept 2 licences; left out 3"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("expired (status E): 1"), std::string::npos);
  EXPECT_NE(outcome.err.find("cancelled (status C): 1"), std::string::npos);
}

struct DuplicateCase {
  const char *what;
  const char *options;
  std::vector<Licence> licences;
  // The licences of a case share one callsign, so the expiry date, different for each, is what
  // tells which one was kept.
  const char *expiry;  // of the licence that must be kept
};

TEST(JovfccChoice, OneRecordPerCallsign) {
  auto licence = [](int usi, const char *status, const char *grant, const char *expiry) {
    return Make(usi, "W5SCG", {}, {}, {{6, status}, {8, grant}, {9, expiry}});
  };
  // The rules apply in turn: active status, then latest grant, then highest identifier. In the
  // first case licence 800 wins by status though 900 has the later grant and higher number; in the
  // second neither is active and the 2009 grant beats 1996; in the third the grants are equal and
  // 900 wins. In the last, without -i, the expired licence is out before the comparison, so its
  // 2021 grant does not count.
  const DuplicateCase cases[] = {
      {"the active one, though older and lower",
       "-i",
       {licence(900, "E", "02/15/2016", "02/15/2026"),
        licence(800, "A", "02/15/1996", "02/15/2036")},
       "2036-02-15"},
      {"then the latest grant",
       "-i",
       {licence(900, "E", "02/15/1996", "02/15/2006"),
        licence(800, "C", "02/15/2009", "02/15/2019")},
       "2019-02-15"},
      {"then the highest identifier",
       "-i",
       {licence(800, "A", "02/15/2009", "02/15/2019"),
        licence(900, "A", "02/15/2009", "02/15/2029")},
       "2029-02-15"},
      {"by default among the active ones",
       "",
       {licence(700, "A", "01/01/2001", "01/01/2011"),
        licence(990, "E", "01/01/2021", "01/01/2031")},
       "2011-01-01"},
  };
  Workspace ws;
  for (const auto &c : cases) {
    // Both orders must give the same answer, otherwise the choice would merely follow the place of
    // the rows in the file.
    for (bool reversed : {false, true}) {
      Input input;
      std::vector<Licence> licences = c.licences;
      if (reversed) std::reverse(licences.begin(), licences.end());
      for (const auto &l : licences) input.Add(l);
      auto lines = ws.LinesOf(input, c.options);
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(fixture::Fields(lines[0])[7], c.expiry) << c.what << (reversed ? ", reversed" : "");
    }
  }
}

// Within a file and from one input to the next, the later row of an
// identifier replaces the earlier one, table by table.
TEST(JovfccChoice, ALaterRowReplacesAnEarlierOne) {
  Workspace ws;
  Input full;
  full.Add(Make(10, "KC8YQD", {{11, "Simonett"}, {17, "Akron"}}))
      .Add(Make(11, "KD8AAA", {{11, "Stays"}}))
      .Add(Make(12, "KD8BBB", {{11, "Goes"}}));
  // A second EN row for identifier 10 in the same file; its city, Canton, must win over Akron.
  full.en.push_back(Make(10, "KC8YQD", {{11, "SIMONETT"}, {17, "Canton"}}).en);
  Input daily;
  // The daily input brings single rows for two licences of the full one: a new EN row for 11,
  // whose AM and HD rows must still come from the full input, and a new HD row for 12, whose
  // status C then removes the licence.
  daily.en.push_back(Make(11, "KD8AAA", {{11, "Stays"}, {17, "Dayton"}}).en);
  daily.hd.push_back(Make(12, "KD8BBB", {}, {}, {{6, "C"}}).hd);
  daily.Add(Make(13, "KD8CCC", {{11, "New"}}));
  // The order is essential: with the daily input first, the rows of the full one would replace its
  // changes. One folder and one zip also show that the two kinds can be mixed.
  auto lines = ws.LinesOf("", {ws.Folder("full", full), ws.Zip("daily.zip", daily)});
  EXPECT_EQ(fixture::Fields(LineOf(lines, "KC8YQD"))[9], "CANTON");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "KD8AAA"))[9], "DAYTON");
  EXPECT_EQ(fixture::Fields(LineOf(lines, "KD8AAA"))[12], "T");  // its AM row from the full file
  EXPECT_EQ(LineOf(lines, "KD8BBB"), "");
  EXPECT_NE(LineOf(lines, "KD8CCC"), "");
}

// ---------------------------------------------------------------------------
// Cross-references.

TEST(JovfccCrossRef, APriorCallNoKeptLicenceHoldsPointsToTheNewCall) {
  Workspace ws;
  Input input;
  // Two ways for a prior call to be free: KJ5MQU has a cancelled licence in the input, KA9ZZZ has
  // none at all.
  input.Add(Make(1, "KJ5MQU", {}, {}, {{6, "C"}}))
      .Add(Make(2, "N5MFH", {}, {{16, "KJ5MQU"}}))
      .Add(Make(3, "W9XYZ", {}, {{16, "KA9ZZZ"}}));
  auto lines = ws.LinesOf(input);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KJ5MQU,N5MFH"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "KA9ZZZ,W9XYZ"), lines.end());
  // Two records, N5MFH and W9XYZ, and two cross-references.
  EXPECT_EQ(lines.size(), 4u);
  // Kept with --inactive, the old licence has its own record and no cross-reference.
  auto all = ws.LinesOf(input, "-i");
  EXPECT_EQ(std::find(all.begin(), all.end(), "KJ5MQU,N5MFH"), all.end());
  // With the cross-reference ruled out just above, a line starting with this call can be its
  // record.
  EXPECT_NE(LineOf(all, "KJ5MQU"), "");
}

TEST(JovfccCrossRef, ACallReissuedToSomeoneElseKeepsItsRecord) {
  Workspace ws;
  Input input;
  input.Add(Make(1, "W9WRL", {{11, "Moved"}}, {{16, "KB9BNR"}}))
      .Add(Make(2, "KB9BNR", {{11, "Holder"}}));
  Outcome outcome = ws.Jovfcc("-l " + Quote(ws.Folder("in", input)));
  auto lines = Lines(outcome.out);
  // Two records and no cross-reference: KB9BNR is the prior call of W9WRL, but another kept
  // licence now holds it.
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(fixture::Fields(LineOf(lines, "KB9BNR"))[1], "HOLDER");
  EXPECT_NE(outcome.err.find("prior callsign held by a kept licence: 1"), std::string::npos)
      << outcome.err;

  // And so, once built, a lookup of the call finds the holder's record.
  Outcome built =
      ws.Jovfcc(Quote(ws.Folder("in", input)) + " " + Quote(fixture::Folder()) + " reissue");
  ASSERT_EQ(built.status, 0) << built.err;
  // The callsign database is the base name with the letter c added. It is opened by that name
  // without a folder, so the build goes to the fixture's folder rather than ws.Out(), under a base
  // name that the other test building there does not use.
  JOV db("reissuec");
  ASSERT_EQ(db.FindRecord("KB9BNR"), 1);
  EXPECT_STREQ(db.GetLname(), "HOLDER");
}

TEST(JovfccCrossRef, OnePerPriorCallFromTheNewestLicence) {
  Workspace ws;
  Input input;
  // Two licences claim N2PRE, and the one granted in 2020 gets the cross-reference. K2SELF names
  // its own call as the prior one; as a kept licence holds that call, it must not refer to itself.
  input.Add(Make(1, "K2OLD", {}, {{16, "N2PRE"}}, {{8, "01/01/2010"}}))
      .Add(Make(2, "K2NEW", {}, {{16, "N2PRE"}}, {{8, "01/01/2020"}}))
      .Add(Make(3, "K2SELF", {}, {{16, "K2SELF"}}));
  auto lines = ws.LinesOf(input);
  // Three records and the single cross-reference for N2PRE.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "N2PRE,K2NEW"), lines.end());
}

// The built callsign database tells a cross-reference hit and the call it
// refers to.
TEST(JovfccCrossRef, TheBuiltDatabaseGivesCrossReferenceHits) {
  Workspace ws;
  Input input;
  input.Add(Make(2, "N5MFH", {{11, "Haley"}}, {{16, "KJ5MQU"}}));
  Outcome built =
      ws.Jovfcc(Quote(ws.Zip("l_amat.zip", input)) + " " + Quote(fixture::Folder()) + " xref");
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.err.find("wrote 1 cross-references"), std::string::npos) << built.err;
  JOV db("xrefc");
  // A hit by cross-reference returns -1, where a record found gives 1, and leaves the new callsign
  // in db.record. The caller needs a second lookup with that call to reach the licence, as done
  // below.
  EXPECT_EQ(db.FindCallsign("KJ5MQU"), -1);
  EXPECT_STREQ(db.record, "N5MFH");
  ASSERT_EQ(db.FindRecord("N5MFH"), 1);
  EXPECT_STREQ(db.GetLname(), "HALEY");
}

// ---------------------------------------------------------------------------
// Inputs and bad input.

TEST(JovfccInput, AZipAndAFolderGiveTheSameDatabases) {
  Workspace ws;
  Input input;
  // The values vary at different rates: names repeat after seven, ZIPs rise by 37, and every fifth
  // licence has a prior call. For i = 5 that is the name Name5, the ZIP 10185 and the prior call
  // WA5OLDF, so the four databases get different orders and some equal keys to sort.
  for (int i = 0; i < 40; ++i)
    input.Add(Make(
        100 + i, "K" + std::to_string(i % 10) + "A" + std::string(1, (char)('A' + i)),
        {{11, "Name" + std::to_string(i % 7)}, {19, std::to_string(10000 + i * 37)}},
        {{16, i % 5 == 0 ? "WA" + std::to_string(i % 10) + "OLD" + std::string(1, (char)('A' + i))
                         : ""}}));
  ASSERT_EQ(
      ws.Jovfcc("-b 256 " + Quote(ws.Folder("in", input)) + " " + Quote(ws.Out()) + " a").status,
      0);
  ASSERT_EQ(
      ws.Jovfcc("-b 256 " + Quote(ws.Zip("in.zip", input)) + " " + Quote(ws.Out()) + " b").status,
      0);
  auto files = ws.OutFiles();
  // One letter for each of the four databases; with .idx and .dat that makes eight files per
  // build.
  for (char kind : std::string("cnsz"))
    for (const char *ext : {".idx", ".dat"}) {
      std::string a = std::string("a") + kind + ext, b = std::string("b") + kind + ext;
      // Checked before the comparison because files[] would make an empty entry for a missing
      // name, and two missing files would then count as equal.
      ASSERT_TRUE(files.count(a) && files.count(b)) << a;
      EXPECT_EQ(files[a], files[b]) << a;
    }
}

// All three rows are given as text rather than as changes, so that a case can hold a row that Make
// cannot build.
struct BadRowCase {
  const char *what;
  std::string en, am, hd;
  const char *reason;
};

// A malformed row is skipped and counted; the good rows still make their licence.
TEST(JovfccInput, MalformedRowsAreSkippedAndCountedByReason) {
  Licence bad = Make(77, "K7BAD");
  // Each case spoils one row and takes the other two from a good licence, so the count of 1
  // belongs to that fault. The short EN row has 8 fields, fewer than the 27 of the older layout.
  // The bad date is a real day written as year-month-day where month/day/year is expected.
  const BadRowCase cases[] = {
      {"too few EN fields", "EN|77|||K7BAD|L|x|Bad", bad.am, bad.hd, "EN: too few fields: 1"},
      {"a bad identifier", Make(77, "K7BAD", {{2, "7x7"}}).en, bad.am, bad.hd,
       "EN: bad unique system identifier: 1"},
      {"another record type", "XX" + bad.en.substr(2), bad.am, bad.hd, "EN: not an EN row: 1"},
      {"a bad date", bad.en, bad.am, Make(77, "K7BAD", {}, {}, {{8, "2020-01-15"}}).hd,
       "HD: bad date: 1"},
      {"a bad status", bad.en, bad.am, Make(77, "K7BAD", {}, {}, {{6, "Active"}}).hd,
       "HD: bad licence status: 1"},
      {"an empty line", "", bad.am, bad.hd, "EN: not an EN row: 1"},
  };
  Workspace ws;
  for (const auto &c : cases) {
    Input input;
    input.Add(Make(1, "K1OK"));
    input.en.push_back(c.en);
    input.am.push_back(c.am);
    input.hd.push_back(c.hd);
    Outcome outcome = ws.Jovfcc("-l " + Quote(ws.Folder("in", input)));
    EXPECT_EQ(outcome.status, 0) << c.what;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << c.what << "\n" << outcome.err;
    EXPECT_NE(LineOf(Lines(outcome.out), "K1OK"), "") << c.what;
    // One unusable row is enough to lose the licence, since it needs all three; K1OK in the same
    // files must come through untouched.
    EXPECT_EQ(LineOf(Lines(outcome.out), "K7BAD"), "") << c.what;
  }
}

TEST(JovfccInput, LicencesWithoutAllThreeRowsOrACallsignAreLeftOut) {
  Workspace ws;
  Input input;
  input.Add(Make(1, "K1OK"));
  // Three licences fail in three ways: an empty callsign, a missing AM row, and QQQQ, a call
  // without a digit. Together they make the "left out 3" expected below.
  Licence noCall = Make(2, "");
  input.Add(noCall);
  Licence noAm = Make(3, "K3NOAM");
  input.en.push_back(noAm.en);
  input.hd.push_back(noAm.hd);
  input.Add(Make(4, "QQQQ"));
  Outcome outcome = ws.Jovfcc("-l " + Quote(ws.Folder("in", input)));
  EXPECT_EQ(Lines(outcome.out).size(), 1u);
  for (const char *reason : {"no callsign: 1", "no amateur row (AM): 1",
                             "a callsign that cannot be looked up: 1", "left out 3"})
    EXPECT_NE(outcome.err.find(reason), std::string::npos) << reason << "\n" << outcome.err;
}

// Each kind of bad input: an error naming the file, exit status 2, and the
// databases already there exactly as they were.
TEST(JovfccInput, BadInputNamesTheFileAndWritesNothing) {
  Workspace ws;
  Input good;
  good.Add(Make(1, "K1OK"));
  std::string goodZip = ws.Zip("good.zip", good);
  // A good build first, under the base name cb that the failing runs use too, so that anything
  // they wrote would change these files.
  ASSERT_EQ(ws.Jovfcc(Quote(goodZip) + " " + Quote(ws.Out()) + " cb").status, 0);
  auto before = ws.OutFiles();
  ASSERT_EQ(before.size(), 8u + 1);  // the four pairs and the call list

  std::string zipText = ReadFile(goodZip);
  std::string noHdFolder = ws.Folder("nohd", good);
  fs::remove(noHdFolder + "/HD.dat");
  auto members = good.Members();
  members.erase("AM.dat");
  // A local zip header takes 30 bytes and the name AM.dat six more, so offset 40 lies a few bytes
  // inside the member's data. The directory at the end stays whole, so the archive still opens and
  // the fault appears on reading the member.
  std::string corrupt = zipText;
  // A byte of the first member's data, AM.dat: the check of its contents fails.
  corrupt[40] = (char)(corrupt[40] ^ 0x55);
  fixture::WriteFile(ws.Path("corrupt.zip"), corrupt);
  // Half the file is gone, and with it the directory at the end that a zip is opened by.
  fixture::WriteFile(ws.Path("cut.zip"), zipText.substr(0, zipText.size() / 2));
  fixture::WriteFile(ws.Path("text.zip"), "this is not a zip file\n");

  // The member named is the path that the message must contain. For a folder that is the missing
  // file inside it, for a zip the archive itself.
  struct Case {
    std::string input, named, says;
  };
  const Case cases[] = {
      {ws.Path("missing.zip"), ws.Path("missing.zip"), "cannot open"},
      {ws.Path("missing-folder"), ws.Path("missing-folder"), "cannot open"},
      {noHdFolder, noHdFolder + "/HD.dat", "cannot open"},
      {ws.Zip("noam.zip", members), ws.Path("noam.zip"), "holds no AM.dat"},
      {ws.Path("corrupt.zip"), ws.Path("corrupt.zip"), "AM.dat"},
      {ws.Path("cut.zip"), ws.Path("cut.zip"), "cannot read the zip file"},
      {ws.Path("text.zip"), ws.Path("text.zip"), "cannot read the zip file"},
  };
  for (const auto &c : cases) {
    // The bad input after a good one: nothing is written though the first is fine.
    Outcome outcome =
        ws.Jovfcc(Quote(goodZip) + " " + Quote(c.input) + " " + Quote(ws.Out()) + " cb");
    EXPECT_EQ(outcome.status, 2) << c.input;
    EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("nothing written"), std::string::npos) << outcome.err;
    // Names and contents are compared together, so a file added, removed or changed would be
    // found.
    EXPECT_EQ(ws.OutFiles(), before) << c.input;
  }
}

// A folder that cannot be written (missing, or the fixed directory, mapped
// read-only): exit status 1, the folder named, found before any input is
// read: a missing input is not reported.
TEST(JovfccInput, AnOutputFolderThatCannotBeWritten) {
  Workspace ws;
  Input good;
  good.Add(Make(1, "K1OK"));
  const std::string input = ws.Folder("in", good);
  for (std::string folder : {ws.Path("no-such-dir"), std::string("/mnt/cdrom/callbk")}) {
    SCOPED_TRACE(folder);
    // The second input does not exist. If inputs were read before the output folder was tried,
    // this run would end with status 2 and name the input instead.
    for (const std::string &inputs : {Quote(input), Quote(ws.Path("no-such-input.zip"))}) {
      Outcome outcome = ws.Jovfcc(inputs + " " + Quote(folder) + " cb");
      EXPECT_EQ(outcome.status, 1);
      EXPECT_NE(outcome.err.find(folder + "/cb: cannot write into " + folder), std::string::npos)
          << outcome.err;
      EXPECT_EQ(outcome.err.find("no-such-input"), std::string::npos) << outcome.err;
    }
  }
}

// The FCC's daily file for a day without changes holds no entry at all:
// libzip writes no such file, so the test writes the zip's end record itself.
TEST(JovfccInput, ADailyFileWithoutEntriesChangesNothing) {
  Workspace ws;
  Input good;
  good.Add(Make(1, "K1OK"));
  std::string empty = ws.Path("l_am_sun.zip");
  // The end record is 22 bytes: the four of its signature and 18 zeros, which give no entries, a
  // directory of no length and no comment.
  fixture::WriteFile(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // The empty archive comes last, where a real change would take effect; K1OK from the full file
  // must remain.
  auto lines = ws.LinesOf("", {ws.Zip("full.zip", good), empty});
  EXPECT_EQ(lines.size(), 1u);
}

TEST(JovfccInput, SummaryCountsRowsPerInput) {
  Workspace ws;
  Input full, daily;
  full.Add(Make(1, "K1AA")).Add(Make(2, "K1BB"));
  daily.Add(Make(3, "K1CC"));
  // A contact row, counted as read but then skipped. The daily zip therefore shows 2 EN rows
  // against 1 AM and 1 HD, and the summary has one row skipped but no licence left out.
  daily.en.push_back(Make(3, "K1CC", {{6, "CL"}}).en);
  std::string a = ws.Folder("full", full), b = ws.Zip("daily.zip", daily);
  Outcome outcome = ws.Jovfcc(Quote(a) + " " + Quote(b) + " " + Quote(ws.Out()) + " cb");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (const std::string &line :
       {"jovfcc: read " + a + ": 2 EN, 2 AM, 2 HD rows",
        "jovfcc: read " + b + ": 2 EN, 1 AM, 1 HD rows", std::string("jovfcc: skipped 1 rows"),
        std::string("jovfcc: kept 3 licences; left out 0"),
        std::string("jovfcc: wrote 0 cross-references")})
    EXPECT_NE(outcome.err.find(line), std::string::npos) << line << "\n" << outcome.err;
  // Not a terminal: no progress line.
  EXPECT_EQ(outcome.err.find('\r'), std::string::npos);
}

// On a terminal (util-linux's script gives the command one) a progress line,
// rows and rows per second, is rewritten in place; the summary follows it.
TEST(JovfccInput, ProgressShowsOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "util-linux's script is not installed: no terminal to show progress on";
  Workspace ws;
  Input input;
  input.Add(Make(1, "K1AA"));
  // This is a complete shell command with its own quoting. It is quoted again as a whole below,
  // because script takes the command as one argument and hands it to a shell.
  std::string command =
      Quote(JOVFCC_PATH) + " " + Quote(ws.Folder("in", input)) + " " + Quote(ws.Out()) + " cb";
  // The option -q drops script's own messages, -e passes on the exit status of the command, and -c
  // gives the command; the typescript goes to /dev/null. The terminal merges both output streams,
  // so the progress and the summary are looked for in outcome.out.
  Outcome outcome = ws.Run("script -qec " + Quote(command) + " /dev/null");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Three rows are the EN, AM and HD row of the single licence.
  EXPECT_NE(outcome.out.find("\rjovfcc: " + ws.Path("in") + ": 3 rows, "), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find(" rows/s"), std::string::npos);
  EXPECT_NE(outcome.out.find("jovfcc: kept 1 licences"), std::string::npos);
}

TEST(JovfccInput, UsageErrors) {
  Workspace ws;
  // In turn: no arguments, -l without an input, one and two arguments where input, folder and base
  // name are needed, a -b value of 0, an unknown option, and a base name with a slash in it.
  for (const char *args : {"", "-l", "only-one", "in dir", "-b 0 in dir base",
                           "--bogus in dir base", "in dir base/x"}) {
    Outcome outcome = ws.Jovfcc(args);
    EXPECT_EQ(outcome.status, 2) << args;
    EXPECT_NE(outcome.err.find("usage: jovfcc"), std::string::npos) << args;
  }
  // Help that was asked for is a success, unlike the usage text shown after an error.
  EXPECT_EQ(ws.Jovfcc("--help").status, 0);
}
