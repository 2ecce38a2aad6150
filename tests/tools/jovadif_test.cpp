// jovadif run as a command: a generated log of QSOs with calls of a test
// callbook (portable forms and former calls among them), of other countries
// and unknown ones, with each fill field present, empty or absent; the
// output parses back, holds the expected fills, and with the fills taken out
// is the input byte for byte. Damaged logs lose nothing; the options, the
// exit statuses, standard input and a log rewritten in place; and the real
// FCC rows of ../shared/uls imported and a log of their calls filled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "adif.h"
#include "basecall.h"
#include "countries.h"
#include "fixture.h"
#include "workspace.h"

namespace {

using tooltest::Outcome;
using tooltest::Quote;
using tooltest::ReadFile;
using tooltest::Workspace;

// Order matters: Qso::stood is indexed by position here, the summary line is expected in this
// order, and fields the tool adds are expected in it too, from NAME through CONT.
const char *const kFills[] = {"NAME", "QTH", "STATE", "ADDRESS", "COUNTRY",
                              "DXCC", "CQZ", "ITUZ",  "CONT"};
// Must equal the number of names in kFills, since it sizes Qso::stood and bounds the loops over
// both.
constexpr int kFillCount = 9;

// A small country file with the entities a US record's state leads to.
const char kCty[] =
    "United States of America: 05: 08: NA: 37.60: 91.87: 5.0: K:\n"
    "    AA,K,N,W,W6(3)[6],W7(3)[6],K6(3)[6],N6(3)[6],=K1REC(4)[7];\n"
    "Hawaii: 31: 61: OC: 21.12: 157.48: 10.0: KH6:\n    AH6,KH6,NH6,WH6;\n"
    "Alaska: 01: 01: NA: 61.40: 148.87: 8.0: KL:\n    AL,KL,NL,WL;\n"
    "Puerto Rico: 08: 11: NA: 18.18: 66.55: 4.0: KP4:\n    KP3,KP4,NP4,WP4;\n"
    "US Virgin Islands: 08: 11: NA: 17.73: 64.80: 4.0: KP2:\n    KP2,NP2,WP2;\n"
    "Guam: 27: 64: OC: 13.37: -144.70: -10.0: KH2:\n    KH2,NH2,WH2;\n"
    "American Samoa: 32: 62: OC: -14.32: 170.78: 11.0: KH8:\n    KH8,NH8,WH8;\n"
    "Mariana Islands: 27: 64: OC: 15.18: -145.72: -10.0: KH0:\n    KH0,NH0,WH0;\n"
    "Fed. Rep. of Germany: 14: 28: EU: 51.00: -10.00: -1.0: DL:\n    "
    "DA,DB,DC,DD,DE,DF,DG,DJ,DK,DL;\n"
    "Italy: 15: 28: EU: 42.82: -12.58: -1.0: I:\n    I;\n"
    "Sicily: 15: 28: EU: 37.50: -14.00: -1.0: *IT9:\n    IT9;\n"
    "Japan: 25: 45: AS: 36.40: -138.38: -9.0: JA:\n    "
    "JA,JE,JF,JG,JH,JI,JJ,JK,JL,JM,JN,JO,JP,JQ,JR,JS;\n";
// One row for each entity of kCty, with the DXCC number in the third column, which the .dat text
// does not have. Sicily carries Italy's 248, so a test cannot tell the two apart by number, only
// by name.
const char kCsv[] =
    "K,United States,291,NA,5,8,37.60,91.87,5.0,K;\n"
    "KH6,Hawaii,110,OC,31,61,21.12,157.48,10.0,KH6;\n"
    "KL,Alaska,6,NA,1,1,61.40,148.87,8.0,KL;\n"
    "KP4,Puerto Rico,202,NA,8,11,18.18,66.55,4.0,KP4;\n"
    "KP2,US Virgin Islands,285,NA,8,11,17.73,64.80,4.0,KP2;\n"
    "KH2,Guam,103,OC,27,64,13.37,-144.70,-10.0,KH2;\n"
    "KH8,American Samoa,9,OC,32,62,-14.32,170.78,11.0,KH8;\n"
    "KH0,Mariana Islands,166,OC,27,64,15.18,-145.72,-10.0,KH0;\n"
    "DL,Fed. Rep. of Germany,230,EU,14,28,51.00,-10.00,-1.0,DL;\n"
    "I,Italy,248,EU,15,28,42.82,-12.58,-1.0,I;\n"
    "*IT9,Sicily,248,EU,15,28,37.50,-14.00,-1.0,IT9;\n"
    "JA,Japan,339,AS,25,45,36.40,-138.38,-9.0,JA;\n";

// Empty fields are kept, so positions hold: "a,,b" gives "a", "" and "b", and an empty line gives
// one empty field. There is no quoting; a comma always splits.
std::vector<std::string> SplitFields(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t comma = line.find(',', start);
    // At the last field comma is npos, and substr cuts the huge count down to the end of the line.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// Takes off trailing blanks only, so that padded calls compare equal to the calls in a log.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Empty parts are skipped together with their separator, so a missing suffix leaves no double
// blank and a missing street leaves no empty first line in an address.
std::string Joined(const char *separator, const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The callbook as plain maps, from the lines jovmkdb was given.
struct Callbook {
  // The key is trimmed, but the fields of the value stay as split, so fields[0] may still carry
  // its padding.
  std::map<std::string, std::vector<std::string>> records;  // by call
  std::map<std::string, std::string> referred;              // former call: new call
  // The keys again as lists in line order, because a random pick needs an index, which a map does
  // not offer.
  std::vector<std::string> calls, formerCalls;

  // Sorts each line into a full record or a reference from a former call to a new one. If a call
  // comes twice, the later line wins in the map, while the list holds it twice.
  explicit Callbook(const std::string &lines) {
    for (const std::string &line : tooltest::Lines(lines)) {
      std::vector<std::string> fields = SplitFields(line);
      // The length alone tells the two kinds apart: a line of at most 14 characters is a reference
      // with two fields, anything longer is a record.
      if (line.size() <= 14) {
        referred[Trimmed(fields[0])] = Trimmed(fields[1]);
        formerCalls.push_back(Trimmed(fields[0]));
      } else {
        records[Trimmed(fields[0])] = fields;
        calls.push_back(Trimmed(fields[0]));
      }
    }
  }
  // A call's own record goes before a reference, so a former call that has a record again gets
  // that one. Returns null if neither leads to a record; the pointer is into the map and lasts no
  // longer than the Callbook.
  const std::vector<std::string> *Find(const std::string &home) const {
    auto it = records.find(home);
    if (it == records.end()) {
      auto to = referred.find(home);
      if (to == referred.end()) return nullptr;
      // Follows one reference only: if the new call is itself just a former call, the answer is
      // null.
      it = records.find(to->second);
      if (it == records.end()) return nullptr;
    }
    return &it->second;
  }
};

// What a QSO's call should fill, the plain way: the home call's record (or
// its new call's), and the country file's DXCC answer with the record's state.
std::map<std::string, std::string> Expected(const Callbook &callbook,
                                            const country::Countries &countries,
                                            const std::string &call, const std::string &home) {
  std::map<std::string, std::string> values;
  const std::vector<std::string> *r = callbook.Find(home);
  std::string state;
  // Without a record the four callbook values are never set and state stays empty, yet the country
  // values below can still be found from the call alone.
  if (r) {
    const std::vector<std::string> &f = *r;
    // First name, last name, suffix; the middle initial in f[2] is left out. {"KL7QQ", "BAKER",
    // "", "ANN", "SR"} gives "ANN BAKER SR".
    values["NAME"] = Joined(" ", {f[3], f[1], f[4]});
    values["QTH"] = f[9];
    values["STATE"] = f[10];
    // Street, then "city, state zip" on a second line. For W1HIX that is 17 bytes, CR LF and 18
    // bytes, the 37 of the ADDRESS tag expected in the damage test. With no street, as for N1PR,
    // only "SAN JUAN, PR 00901" remains.
    values["ADDRESS"] = Joined("\r\n", {f[8], Joined(" ", {Joined(", ", {f[9], f[10]}), f[11]})});
    state = f[10];
  }
  // Looks up the call as logged, not the home call, so that a prefix such as KH6/ or a suffix such
  // as /6 can have its effect on the entity and zones.
  const country::Answer answer = countries.Lookup(call, country::kDxcc, state);
  if (answer.entity) {
    values["COUNTRY"] = answer.entity->name;
    values["DXCC"] = std::to_string(answer.entity->dxcc);
    values["CQZ"] = std::to_string(answer.place.cq);
    values["ITUZ"] = std::to_string(answer.place.itu);
    values["CONT"] = answer.place.continent;
  }
  // An empty value is no fill, so it is dropped and callers need only ask whether the name is in
  // the map. erase returns the next iterator, which keeps the loop valid.
  for (auto it = values.begin(); it != values.end();)
    it = it->second.empty() ? values.erase(it) : std::next(it);
  return values;
}

// How a fill field stood in the input record.
enum class Stood { kAbsent, kEmpty, kValue };

// call is what the log says, home the call whose callbook record should be used. stood runs
// parallel to kFills and has no default, so whoever makes a Qso must set each entry.
struct Qso {
  std::string call, home;
  Stood stood[kFillCount];
};

// The length is counted from the value in bytes, so a value may hold blanks, line ends or even
// "<EOR>". Tag("NAME", "KEPT NAME", true) gives "<NAME:9:S>KEPT NAME".
std::string Tag(const std::string &name, const std::string &value, bool typed = false) {
  return "<" + name + ":" + std::to_string(value.size()) + (typed ? ":S" : "") + ">" + value;
}

// A log as loggers write them: a header, tags in mixed case, type
// indicators, application fields, blanks or line ends between fields, LF or
// CR LF after each record.
std::string MakeLog(std::mt19937 &random, const std::vector<Qso> &qsos) {
  std::string log = "Generated for the jovadif tests\r\n" + Tag("ADIF_VER", "3.1.4") + "\r\n" +
                    Tag("PROGRAMID", "testlog") + "\r\n<EOH>\r\n";
  const char *const bands[] = {"20M", "40M", "80M", "15m"};
  const char *const modes[] = {"SSB", "CW", "FT8"};
  for (const Qso &qso : qsos) {
    // One gap is drawn for each record and used after each of its fields, so both blanks and line
    // ends before an added field get tried.
    const char *gap = random() % 2 ? " " : "\r\n";
    std::string record = Tag(random() % 4 ? "CALL" : "call", qso.call) + gap +
                         Tag("QSO_DATE", "2024010" + std::to_string(1 + random() % 9)) + gap +
                         Tag("BAND", bands[random() % 4]) + gap;
    for (int f = 0; f < kFillCount; ++f) {
      // An absent field leaves no trace in the record, not even a gap; an empty one below is
      // written as a tag of length 0.
      if (qso.stood[f] == Stood::kAbsent) continue;
      std::string name = kFills[f];
      // Lowers the second letter in about a third of the cases, as in "NaME", so a fill has to
      // find its field without regard to case and leave the spelling alone.
      if (random() % 3 == 0) name[1] = (char)std::tolower((unsigned char)name[1]);
      // A kept value names its own field, "KEPT QTH" for QTH, so a value that lands in the wrong
      // field shows up in the comparison.
      record += Tag(name, qso.stood[f] == Stood::kEmpty ? "" : "KEPT " + std::string(kFills[f]),
                    random() % 3 == 0) +
                gap;
    }
    // The application field's data contains "<EOR>", which must be passed over by the field's
    // length and not taken for the end of the record. These two fields follow the fill fields, so
    // the fills are not always last in the input.
    record += Tag("MODE", modes[random() % 3]) + gap + Tag("APP_TESTLOG_ID", "x<EOR>y") + gap;
    log += record + "<EOR>" + (random() % 2 ? "\n" : "\r\n");
  }
  return log;
}

// The output with the fills taken out: each added field (and the blank
// after it) removed, each filled empty field back to its empty tag.
std::string FillsTakenOut(const std::string &out, const std::vector<Qso> &qsos) {
  // Relies on record r of the output belonging to qsos[r]; the caller checks that the counts agree
  // before it calls this.
  const adif::Log log = adif::Read(out);
  std::string back(out, 0, log.headerEnd);
  for (size_t r = 0; r < log.records.size(); ++r) {
    const adif::Record &record = log.records[r];
    // pos is the first byte of the record not yet copied. Fields that are passed over leave it
    // where it is, so their bytes go along with the next copy, exactly as written.
    size_t pos = record.start;
    for (size_t i = 0; i < record.fieldCount; ++i) {
      const adif::Field &field = log.fields[record.firstField + i];
      int f = 0;
      while (f < kFillCount && !adif::SameName(log.Name(field), kFills[f])) ++f;
      // Other fields and those that came with a value are not touched here. If the tool had
      // changed one, the change stays in the result and the comparison with the input fails.
      if (f == kFillCount || qsos[r].stood[f] == Stood::kValue) continue;
      back += out.substr(pos, field.tagStart - pos);
      const size_t end = field.dataStart + field.dataLength;
      if (qsos[r].stood[f] == Stood::kAbsent) {
        // An added field goes out whole, from its tag to the blank after its data:
        // "<QTH:8>HONOLULU " leaves nothing behind.
        pos = end + 1;  // and its blank
      } else {
        // Uses the name and type as they stand in the output, so "<NaME:12:S>LANI KEALOHA" becomes
        // "<NaME:0:S>". A tool that respelled the name or lost the type would fail the comparison.
        // An empty field that was not filled comes out the same as it went in.
        back += "<" + std::string(log.Name(field)) + ":0" +
                (field.typeLength ? ":" + out.substr(field.typeStart, field.typeLength) : "") + ">";
        pos = end;
      }
    }
    // The bytes after the last changed field, the end-of-record tag among them. Nothing between
    // records is copied separately, so the result can match the input only if each record starts
    // where the one before ended.
    back += out.substr(pos, record.end - pos);
  }
  back += out.substr(log.tailStart);
  return back;
}

// Holds a workspace with the country files, and the same files loaded into countries_, so the
// expected values and the command rest on the same tables. A test calls BuildCallbook first and
// then Run, which passes the country file along.
class Jovadif : public ::testing::Test {
 protected:
  void SetUp() override {
    cty_ = ws_.WriteInput("cty.dat", kCty);
    // The path is not kept: only cty.dat is named to the loader and the command, and this file is
    // found beside it.
    ws_.WriteInput("cty.csv", kCsv);
    country::CountryFile file;
    std::string error;
    ASSERT_TRUE(country::LoadCountryFile(cty_, file, error)) << error;
    countries_ = std::make_unique<country::Countries>(std::move(file));
  }

  // Builds the callbook callbk from jovgen's records and the given lines.
  Callbook BuildCallbook(const std::vector<std::string> &extra) {
    // The count and seed are fixed, so each run gets the same generated calls and a failure can be
    // repeated.
    std::string records = ReadFile(ws_.Generate("records.txt", "-n 1500 -s 21"));
    for (const std::string &line : extra) records += line + "\n";
    const std::string path = ws_.WriteInput("records.txt", records);
    Outcome built = ws_.Jovmkdb(Quote(path) + " " + Quote(fixture::Folder()) + " callbk");
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function has
    // to return a Callbook.
    EXPECT_EQ(built.status, 0) << built.err;
    // Parsed from the very text given to jovmkdb, not from the built files, so the expectations do
    // not depend on the code that reads those.
    return Callbook(records);
  }

  // --cty stands before the caller's arguments, which go to the shell as they are: paths in them
  // need Quote, and redirections work.
  Outcome Run(const std::string &args) const {
    return ws_.Run(Quote(JOVADIF_PATH) + " --cty " + Quote(cty_) + " " + args);
  }

  Workspace ws_;
  std::string cty_;
  std::unique_ptr<country::Countries> countries_;
};

// Each record sets up one case: W1HIX, a mainland call with a Hawaii address; KL7QQ, an Alaska
// call living in Texas; N1PR, no street; K1REC, which has an exact entry in kCty with zones 4 and
// 7; W2GU, an address in Guam. The literal results in the tests depend on these texts.
std::vector<std::string> UsRecords() {
  return {
      fixture::Record({"W1HIX", "KEALOHA", "M", "LANI", "", "1970-01-01", "2020-01-01",
                       "2030-01-01", "12 ALA MOANA BLVD", "HONOLULU", "HI", "96815", "E"}),
      fixture::Record({"KL7QQ", "BAKER", "", "ANN", "SR", "1960-02-02", "2021-01-01", "2031-01-01",
                       "5 ELM ST", "AUSTIN", "TX", "78701", "G"}),
      fixture::Record({"N1PR", "RIVERA", "", "JOSE", "", "1980-03-03", "2022-01-01", "2032-01-01",
                       "", "SAN JUAN", "PR", "00901", "T"}),
      fixture::Record({"K1REC", "STONE", "", "AL", "JR", "1950-04-04", "2019-01-01", "2029-01-01",
                       "1 MAIN ST", "HARTFORD", "CT", "06101", "E"}),
      fixture::Record({"W2GU", "CRUZ", "", "ROSA", "", "1975-05-05", "2020-05-05", "2030-05-05",
                       "PO BOX 9", "HAGATNA", "GU", "96910", "G"}),
  };
}

TEST_F(Jovadif, FillsAGeneratedLogAndLeavesEveryOtherByte) {
  const Callbook callbook = BuildCallbook(UsRecords());
  // A fixed seed keeps the log the same from run to run, so the record number in a failure message
  // can be looked up again.
  std::mt19937 random(2026);
  const char *const foreign[] = {"DL1ABC", "IT9XYZ", "I2ABC", "JA1XYZ", "KH6/DL1ABC", "DL1ABC/P"};
  // No prefix in kCty begins any of these and they are not meant to be in the callbook, so an
  // empty field should stay empty and an absent one absent.
  const char *const unknown[] = {"QQ1ZZ", "XZ9XYZ", "123"};
  std::vector<Qso> qsos;
  // These must come first and in this order: the literal checks at the end of the test address
  // them as records 0 to 7.
  for (const char *special :
       {"W1HIX", "KL7QQ", "N1PR", "K1REC", "W2GU", "KH6/W1HIX", "W1HIX/P", "K1REC/6"}) {
    Qso qso;
    qso.call = special;
    qso.home = jovcalls::BaseCall(special);
    // With nothing in the input, each value that can be found has to be added, and the checks
    // below can read it from the output.
    for (Stood &s : qso.stood) s = Stood::kAbsent;
    qsos.push_back(qso);
  }
  const int kQsos = 600;
  for (int i = 0; i < kQsos; ++i) {
    Qso qso;
    // Of 20 draws, 0 to 11 take a callbook call, 12 and 13 a former call, 14 to 17 a foreign one
    // and 18 and 19 an unknown one. If there are no former calls, 12 and 13 fall through to the
    // foreign calls.
    const int kind = (int)(random() % 20);
    if (kind < 12) {
      qso.home = callbook.calls[random() % callbook.calls.size()];
      // One in eight each gets /P, a KH6/ prefix or a call area digit; the other five in eight
      // stay plain.
      const int form = (int)(random() % 8);
      qso.call = form == 0   ? qso.home + "/P"
                 : form == 1 ? "KH6/" + qso.home
                 : form == 2 ? qso.home + "/" + std::to_string(random() % 10)
                             : qso.home;
      qso.home = jovcalls::BaseCall(qso.call);  // jov::basecall's: KH6/N3X is KH6's
    } else if (kind < 14 && !callbook.formerCalls.empty()) {
      // home stays the former call on purpose: Callbook::Find has to follow the reference, as the
      // command must.
      qso.call = qso.home = callbook.formerCalls[random() % callbook.formerCalls.size()];
    } else if (kind < 18) {
      qso.call = foreign[random() % 6];
      qso.home = jovcalls::BaseCall(qso.call);
    } else {
      qso.call = qso.home = unknown[random() % 3];
    }
    // The cast needs Stood to have just the values 0, 1 and 2, so a fourth state would call for a
    // change here.
    for (Stood &s : qso.stood) s = (Stood)(random() % 3);
    qsos.push_back(qso);
  }
  const std::string in = MakeLog(random, qsos);
  const std::string inPath = ws_.WriteInput("log.adi", in), outPath = ws_.Out() + "/filled.adi";
  const Outcome outcome = Run(Quote(inPath) + " " + Quote(outPath));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string out = ReadFile(outPath);

  const adif::Log log = adif::Read(out);
  // ASSERT, since from here on records and qsos are matched by index alone.
  ASSERT_EQ(log.records.size(), qsos.size());
  long filledRecords = 0, notInCallbook = 0;
  std::map<std::string, long> filledFields;
  for (size_t r = 0; r < qsos.size(); ++r) {
    const adif::Record &record = log.records[r];
    ASSERT_FALSE(record.damaged()) << r;
    const std::map<std::string, std::string> expected =
        Expected(callbook, *countries_, qsos[r].call, qsos[r].home);
    // Counts QSOs, not distinct calls, and takes in foreign calls too; the summary is checked
    // against this number.
    if (!callbook.Find(qsos[r].home)) ++notInCallbook;
    bool filled = false;
    for (int f = 0; f < kFillCount; ++f) {
      const adif::Field *field = log.Find(record, kFills[f]);
      auto value = expected.find(kFills[f]);
      const std::string context = qsos[r].call + " " + kFills[f];
      // Four outcomes are told apart: a value in the input stays, a known value fills an empty or
      // absent field, an empty field with nothing to fill it stays empty, and an absent one is not
      // added.
      if (qsos[r].stood[f] == Stood::kValue) {
        ASSERT_NE(field, nullptr) << context;
        EXPECT_EQ(log.Data(*field), std::string("KEPT ") + kFills[f]) << context;
      } else if (value != expected.end()) {
        ASSERT_NE(field, nullptr) << context;
        EXPECT_EQ(log.Data(*field), value->second) << context;
        filled = true;
        ++filledFields[kFills[f]];
      } else if (qsos[r].stood[f] == Stood::kEmpty) {
        ASSERT_NE(field, nullptr) << context;
        EXPECT_EQ(log.Data(*field), "") << context;
      } else {
        EXPECT_EQ(field, nullptr) << context;
      }
    }
    // Adds one for a record however many of its fields were filled, while filledFields counts the
    // single fields.
    filledRecords += filled;
  }
  // The loop above looked only at the fill fields; this covers the header, the other fields, gaps,
  // line ends and the spelling of tags.
  EXPECT_EQ(FillsTakenOut(out, qsos), in);

  // The cases of the state's say and the record's texts, spelled out.
  auto data = [&](size_t r, const char *name) {
    const adif::Field *field = log.Find(log.records[r], name);
    return field ? std::string(log.Data(*field)) : std::string("(absent)");
  };
  EXPECT_EQ(data(0, "COUNTRY"), "Hawaii");  // W1HIX of HI
  EXPECT_EQ(data(0, "DXCC"), "110");
  EXPECT_EQ(data(0, "CQZ"), "31");
  EXPECT_EQ(data(0, "NAME"), "LANI KEALOHA");
  EXPECT_EQ(data(0, "ADDRESS"), "12 ALA MOANA BLVD\r\nHONOLULU, HI 96815");
  // The prefix KL alone would say Alaska; the state TX in the record turns the answer to the
  // United States.
  EXPECT_EQ(data(1, "COUNTRY"), "United States of America");  // KL7QQ of TX
  EXPECT_EQ(data(1, "NAME"), "ANN BAKER SR");
  EXPECT_EQ(data(2, "COUNTRY"), "Puerto Rico");
  // The record has no street, so the address is a single line without a leading CR LF.
  EXPECT_EQ(data(2, "ADDRESS"), "SAN JUAN, PR 00901");
  EXPECT_EQ(data(3, "CQZ"), "4");  // K1REC: an exact entry of the entity that stays
  EXPECT_EQ(data(4, "COUNTRY"), "Guam");
  EXPECT_EQ(data(5, "COUNTRY"), "Hawaii");  // KH6/W1HIX: the prefix decides
  EXPECT_EQ(data(5, "NAME"), "LANI KEALOHA");
  EXPECT_EQ(data(6, "COUNTRY"), "Hawaii");  // W1HIX/P
  EXPECT_EQ(data(7, "CQZ"), "3");           // K1REC/6: the area alias K6

  const std::string summary = outcome.err;
  EXPECT_NE(summary.find("jovadif: " + std::to_string(qsos.size()) + " QSO records, " +
                         std::to_string(filledRecords) + " filled, 0 left unchanged (damaged)"),
            std::string::npos)
      << summary;
  std::string fieldsLine = "jovadif: fields filled:";
  // Each name is expected even when its count is 0; operator[] gives 0 for a field that was never
  // filled.
  for (const char *name : kFills)
    fieldsLine += " " + std::string(name) + " " + std::to_string(filledFields[name]);
  EXPECT_NE(summary.find(fieldsLine + "\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("calls not in the callbook: " + std::to_string(notInCallbook)),
            std::string::npos)
      << summary;
}

TEST_F(Jovadif, DamagedRecordsAreWrittenBackWhole) {
  BuildCallbook(UsRecords());
  const std::string good = "<CALL:5>W1HIX<NAME:0><EOR>\n";
  // The empty NAME is filled where it stands, with no blank added after it. The other eight are
  // added before <EOR>, each followed by one blank, hence "KEALOHA<QTH:8>HONOLULU <STATE:2>".
  const std::string filledGood =
      "<CALL:5>W1HIX<NAME:12>LANI KEALOHA<QTH:8>HONOLULU <STATE:2>HI "
      "<ADDRESS:37>12 ALA MOANA BLVD\r\nHONOLULU, HI 96815 <COUNTRY:6>Hawaii <DXCC:3>110 "
      "<CQZ:2>31 <ITUZ:2>61 <CONT:2>OC <EOR>\n";
  // A length that runs too far or a missing <EOR> would draw a following record into the damaged
  // one, so those two cases end the log. The other two must leave the next record readable.
  struct Case {
    const char *what, *damaged;
    bool last;  // the fault can only be the log's last record
  } cases[] = {
      {"a length past the end", "<CALL:5>KL7QQ<NAME:400>x<EOR>\n", true},
      {"no <EOR> at the end", "<CALL:5>KL7QQ<NAME:0>\n", true},
      {"a malformed tag", "<CALL:5>KL7QQ<NAME:x>y<EOR>\n", false},
      {"a tag without its '>'", "<CALL:5>KL7QQ<NAME:0 <EOR>\n", false},
  };
  for (const Case &c : cases) {
    // A good record stands before the fault and, where possible, one after it, to show that
    // filling goes on past the damage.
    const std::string in = good + c.damaged + (c.last ? "" : good);
    const std::string path = ws_.WriteInput("damaged.adi", in);
    const std::string outPath = ws_.Out() + "/damaged.adi";
    const Outcome outcome = Run(Quote(path) + " " + Quote(outPath));
    // Damage is not a failure: the command still exits with 0 and reports it only in the summary.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(outPath), filledGood + c.damaged + (c.last ? "" : filledGood)) << c.what;
    // The damaged record counts as a record but not as filled: 2 and 1 when it ends the log, 3 and
    // 2 when a good one follows.
    const std::string records = c.last ? "2" : "3", filled = c.last ? "1" : "2";
    EXPECT_NE(outcome.err.find("jovadif: " + records + " QSO records, " + filled +
                               " filled, 1 left unchanged (damaged)"),
              std::string::npos)
        << c.what << ": " << outcome.err;
  }
}

TEST_F(Jovadif, OptionsChooseAndOverwrite) {
  BuildCallbook(UsRecords());
  // Holds a value that differs from the callbook's (Lani), an empty field, a zone that differs
  // from the country file's (99, not 31) and no STATE, so each option has something to act on or
  // to leave alone.
  const std::string in = "<CALL:5>W1HIX <NAME:4>Lani <QTH:0> <CQZ:2>99 <EOR>\n";
  const std::string path = ws_.WriteInput("log.adi", in);
  // The first case names two fields that already have values, so the log comes back unchanged. The
  // third replaces both and adds STATE, but leaves QTH empty because it is not named. Field names
  // are taken in either case, and the list may be split by commas or blanks; the single quotes are
  // for the shell.
  struct Case {
    const char *options, *out;
  } cases[] = {
      {"--fields NAME,cqz", "<CALL:5>W1HIX <NAME:4>Lani <QTH:0> <CQZ:2>99 <EOR>\n"},
      {"--fields=qth", "<CALL:5>W1HIX <NAME:4>Lani <QTH:8>HONOLULU <CQZ:2>99 <EOR>\n"},
      {"--overwrite --fields 'NAME CQZ STATE'",
       "<CALL:5>W1HIX <NAME:12>LANI KEALOHA <QTH:0> <CQZ:2>31 <STATE:2>HI <EOR>\n"},
  };
  for (const Case &c : cases) {
    const std::string outPath = ws_.Out() + "/options.adi";
    const Outcome outcome = Run(std::string(c.options) + " " + Quote(path) + " " + Quote(outPath));
    ASSERT_EQ(outcome.status, 0) << c.options << ": " << outcome.err;
    EXPECT_EQ(ReadFile(outPath), c.out) << c.options;
  }
}

TEST_F(Jovadif, StandardStreamsAndOneFileForBoth) {
  BuildCallbook(UsRecords());
  const std::string in = "<CALL:4>N1PR<EOR>\n";
  const std::string filled =
      "<CALL:4>N1PR<NAME:11>JOSE RIVERA <QTH:8>SAN JUAN <STATE:2>PR "
      "<ADDRESS:18>SAN JUAN, PR 00901 <COUNTRY:11>Puerto Rico <DXCC:3>202 <CQZ:1>8 <ITUZ:2>11 "
      "<CONT:2>NA <EOR>\n";
  const std::string path = ws_.WriteInput("log.adi", in);
  const std::string outPath = ws_.Out() + "/stdout.adi";
  // "-" reads standard input, and with no output named the log goes to standard output.
  Outcome outcome = Run("- < " + Quote(path) + " > " + Quote(outPath));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(outPath), filled);
  // Sets a mode that can be recognised afterwards: a rewrite that puts a new file in the log's
  // place has to carry the permissions over.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Input and output are the same path, so the whole log must have been read before its old
  // content is given up.
  outcome = Run(Quote(path) + " " + Quote(path));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(path), filled);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  size_t files = 0;
  // Counts what is left in the input folder, subfolders aside. A test that writes one more input
  // file there must raise the 4 below.
  for (const auto &entry : std::filesystem::directory_iterator(ws_.In()))
    files += !entry.is_directory();
  EXPECT_EQ(files, 4u)
      << "a temporary file was left beside the log";  // cty.dat, cty.csv, records, log
}

TEST_F(Jovadif, ExitStatusesAndMessages) {
  BuildCallbook(UsRecords());
  const std::string log = ws_.WriteInput("log.adi", "<CALL:4>N1PR<EOR>\n");
  // The heading has seven fields where those in kCty have eight: the primary prefix is missing.
  const std::string badCty = ws_.WriteInput("bad.dat", "Land: 05: 08: NA: 1: 2: 3:\n");
  // Status 2 goes with wrong arguments and with logs that cannot be read or written, status 1 with
  // a callbook or country file that cannot be used. says is a part of the expected error text, not
  // the whole of it.
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"", 2, "jovadif: no input log named\nusage: jovadif"},
      {"--bogus " + Quote(log), 2, "jovadif: unknown option \"--bogus\""},
      {"--fields BOGUS " + Quote(log), 2, "jovadif: --fields: no field \"BOGUS\""},
      {"--fields , " + Quote(log), 2, "jovadif: --fields: no field named"},
      {"--db", 2, "jovadif: --db needs a value"},
      {Quote(log) + " a b", 2, "jovadif: more than an input and an output named"},
      {Quote(ws_.In() + "/none.adi"), 2,
       "jovadif: cannot read " + ws_.In() + "/none.adi: no such file or directory"},
      {Quote(ws_.In()), 2, "is a directory"},
      {"--db nosuch " + Quote(log), 1,
       "jovadif: cannot open the callbook: nosuchc.idx and nosuchc.dat are in neither "
       "/mnt/cdrom/callbk/ nor /cdrom/callbk/"},
      {"--cty /nonexistent/cty.dat " + Quote(log), 1,
       "jovadif: cannot read country file \"/nonexistent/cty.dat\": no such file or directory"},
      {"--cty " + Quote(badCty) + " " + Quote(log), 1, "is damaged at line 1"},
      {Quote(log) + " /nonexistent/out.adi", 2, "jovadif: cannot write /nonexistent/out.adi"},
  };
  for (const Case &c : cases) {
    // --cty comes last so that it replaces the fixture's.
    const Outcome outcome =
        ws_.Run(Quote(JOVADIF_PATH) + " --cty " + Quote(cty_) + " " + c.args + " >/dev/null");
    EXPECT_EQ(outcome.status, c.status) << c.args << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.args << ": " << outcome.err;
  }
  // Help asked for goes to standard output with status 0, unlike the usage text after an error,
  // which the first case above finds on standard error with status 2.
  const Outcome help = ws_.Run(Quote(JOVADIF_PATH) + " --help >" + Quote(ws_.Out() + "/help"));
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the usage line.
  EXPECT_EQ(ReadFile(ws_.Out() + "/help").rfind("usage: jovadif", 0), 0u);
}

// The real FCC rows, imported, and a log of every call they give: every
// licensee's fields filled from its record, and those in HI, AK, PR, VI and
// MP given their own entity, with the real country file.
TEST(JovadifReal, FillsALogOfTheRealFccCalls) {
  const std::string uls = ULS_DIR, cty = "/usr/share/hamradio-files/cty.dat";
  struct stat st;
  // The FCC rows and the system's country file may not be on the machine, so the test is skipped
  // without them and does not fail.
  if (stat((uls + "/EN.dat").c_str(), &st) != 0) GTEST_SKIP() << uls << " is missing";
  if (stat(cty.c_str(), &st) != 0) GTEST_SKIP() << cty << " is missing (Debian: hamradio-files)";
  Workspace ws;
  const std::string dir = fixture::Folder();
  const Outcome imported =
      ws.Run(Quote(JOVFCC_PATH) + " " + Quote(uls) + " " + Quote(dir) + " callbk >/dev/null");
  ASSERT_EQ(imported.status, 0) << imported.err;
  // The expected values come from the data file the import wrote, so this test checks the filling
  // against the callbook, not the import against the FCC rows.
  const std::vector<std::string> lines = tooltest::Lines(ReadFile(dir + "/callbkc.dat"));
  std::string log = "real calls\n<EOH>\n";
  std::vector<std::vector<std::string>> records;
  for (const std::string &line : lines) {
    // Short lines are references from former calls, as in Callbook, and are left out, so
    // records[r] and QSO r of the log stay in step.
    if (line.size() <= 14) continue;
    records.push_back(SplitFields(line));
    log += Tag("CALL", Trimmed(records.back()[0])) + "<EOR>\n";
  }
  // Keeps the test from passing on an import that brought in next to nothing, where the loop below
  // would have little to check.
  ASSERT_GT(records.size(), 1000u);
  const std::string in = ws.WriteInput("real.adi", log), out = ws.Out() + "/real.adi";
  const Outcome outcome =
      ws.Run(Quote(JOVADIF_PATH) + " --cty " + Quote(cty) + " " + Quote(in) + " " + Quote(out));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string filledText = ReadFile(out);
  const adif::Log filled = adif::Read(filledText);
  ASSERT_EQ(filled.records.size(), records.size());
  // The states whose stations count as an entity of their own here; a state not listed is expected
  // to give the United States. The names must be spelled as in the country file.
  const std::map<std::string, std::string> own = {{"HI", "Hawaii"},
                                                  {"AK", "Alaska"},
                                                  {"PR", "Puerto Rico"},
                                                  {"VI", "US Virgin Islands"},
                                                  {"MP", "Mariana Islands"}};
  std::map<std::string, int> seen;
  for (size_t r = 0; r < records.size(); ++r) {
    const std::vector<std::string> &f = records[r];
    auto data = [&](const char *name) {
      const adif::Field *field = filled.Find(filled.records[r], name);
      // A missing field reads as empty here, so a record without a city agrees with a QTH that was
      // not added.
      return field ? std::string(filled.Data(*field)) : std::string();
    };
    const std::string call = Trimmed(f[0]);
    if (f[10].empty()) continue;  // no state: no say
    EXPECT_EQ(data("NAME"), Joined(" ", {f[3], f[1], f[4]})) << call;
    EXPECT_EQ(data("QTH"), f[9]) << call;
    EXPECT_EQ(data("STATE"), f[10]) << call;
    auto entity = own.find(f[10]);
    const std::string expected =
        entity != own.end() ? entity->second : std::string("United States of America");
    EXPECT_EQ(data("COUNTRY"), expected) << call << " in " << f[10];
    if (entity != own.end()) ++seen[f[10]];
  }
  // Makes sure the rows really held a station in at least one of these three, or the entity check
  // would have proved only the default.
  EXPECT_GT(seen["HI"] + seen["AK"] + seen["PR"], 0);
  // Each call was taken from the callbook and logged with no other field, so the number filled
  // must equal the number of records.
  EXPECT_NE(outcome.err.find(std::to_string(records.size()) + " QSO records, " +
                             std::to_string(records.size()) + " filled"),
            std::string::npos)
      << outcome.err;
}

}  // namespace
