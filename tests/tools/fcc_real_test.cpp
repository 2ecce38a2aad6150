// The FCC importer on real licence rows (../shared/uls/ beside the project:
// six daily files of late September 2025, and the same rows joined): every
// active licence is found by its callsign with its fields and in the runs of
// its name, state-and-city and ZIP keys; re-issued calls resolve to the active
// licence; prior calls give cross-reference hits; the daily files applied one
// by one build the same databases as the joined files.
//
// The rows are read where they lie at test time; the tests skip, saying why,
// when the folder is missing.
#include <gtest/gtest.h>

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
#include "jovlib.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;

const std::string kUls = ULS_DIR;
const char *const kDays[] = {"wed", "thu", "fri", "sat", "mon", "tue"};

using tooltest::Quote;
using tooltest::ReadFile;

std::vector<std::string> Split(const std::string &text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(at, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The last row of each identifier in one of the files of dir, as its fields
// (fields[n] is field n).
using Rows = std::map<long, std::vector<std::string>>;
Rows LatestRows(const std::string &dir, const std::string &table, bool licenseeOnly = false) {
  Rows rows;
  for (std::string line : Split(ReadFile(dir + "/" + table + ".dat"), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields = Split(line, '|');
    fields.insert(fields.begin(), "");
    if (licenseeOnly && fields[6] != "L") continue;
    rows[std::stol(fields[2])] = fields;
  }
  return rows;
}

// Upper case, commas made blanks, blanks trimmed and single.
std::string Upper(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == ',') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += (char)std::toupper((unsigned char)c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Iso(const std::string &date) {
  return date.empty() ? "" : date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

// A licence as its three last rows give it.
struct Licence {
  long usi;
  std::vector<std::string> en, am, hd;
  std::string Call() const { return hd[5]; }
  bool Active() const { return hd[6] == "A"; }
  std::string Grant() const { return Iso(hd[8]); }
  std::string Prior() const { return Upper(am[16]); }
  std::vector<std::string> Fields() const {
    std::string street = Upper(en[16]), box = Upper(en[20]);
    if (street.empty() && !box.empty())
      street = box.rfind("PO BOX ", 0) == 0 ? box : "PO BOX " + box;
    std::string zip = en[19];
    if (zip.size() == 9) zip = zip.substr(0, 5) + "-" + zip.substr(5);
    // In the order of the record line's fields, 0 to 14.
    std::string last = Upper(en[24] == "B" || en[11].empty() ? en[8] : en[11]);
    return {Call(),       last,       Upper(en[10]), Upper(en[9]),  Upper(en[12]), "",
            Grant(),      Iso(hd[9]), street,        Upper(en[17]), Upper(en[18]), zip,
            Upper(am[6]), Prior(),    Upper(am[17])};
  }
  std::string Line() const {
    std::string line;
    for (const std::string &field : Fields()) line += (line.empty() ? "" : ",") + field;
    return line;
  }
};

// Whether a is the licence to keep rather than b: active, latest grant, highest identifier.
bool Prefer(const Licence &a, const Licence &b) {
  if (a.Active() != b.Active()) return a.Active();
  if (a.Grant() != b.Grant()) return a.Grant() > b.Grant();
  return a.usi > b.usi;
}

// The licences kept, one per callsign, worked out from the rows by brute force.
std::map<std::string, Licence> KeptLicences(const std::string &dir, bool inactive = false) {
  Rows en = LatestRows(dir, "EN", true), am = LatestRows(dir, "AM"), hd = LatestRows(dir, "HD");
  std::map<std::string, Licence> kept;
  for (const auto &entry : hd) {
    if (!en.count(entry.first) || !am.count(entry.first)) continue;
    Licence l{entry.first, en.at(entry.first), am.at(entry.first), entry.second};
    if (l.Call().empty() || (!inactive && !l.Active())) continue;
    auto it = kept.find(l.Call());
    if (it == kept.end())
      kept.emplace(l.Call(), l);
    else if (Prefer(l, it->second))
      it->second = l;
  }
  return kept;
}

// Every line the converter must write, sorted: the kept licences' records and
// a cross-reference for each prior callsign no kept licence holds.
std::vector<std::string> ExpectedLines(const std::string &dir) {
  std::map<std::string, Licence> kept = KeptLicences(dir);
  std::vector<std::string> lines;
  std::map<std::string, const Licence *> referrers;
  for (const auto &entry : kept) {
    const Licence &l = entry.second;
    lines.push_back(l.Line());
    if (l.Prior().empty() || l.Prior() == l.Call() || kept.count(l.Prior())) continue;
    const Licence *&referrer = referrers[l.Prior()];
    if (!referrer || Prefer(l, *referrer)) referrer = &l;
  }
  for (const auto &entry : referrers) lines.push_back(entry.first + "," + entry.second->Call());
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What the record of an active licence must hold.
struct Expected {
  std::string call, lname, fname, efdate, expdate, street, city, state, zip, opclass, priorcall;
};

std::vector<Expected> ActiveLicences() {
  std::vector<Expected> active;
  for (const auto &entry : KeptLicences(kUls)) {
    std::vector<std::string> f = entry.second.Fields();
    active.push_back({f[0], f[1], f[3], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13]});
  }
  return active;
}

// The record lines jovfcc writes for the inputs, sorted.
std::vector<std::string> ConvertedLines(const std::vector<std::string> &inputs) {
  std::string args = "-l";
  for (const auto &input : inputs) args += " " + Quote(input);
  const tooltest::Outcome outcome = tooltest::Workspace("real").Program(JOVFCC_PATH, args);
  EXPECT_EQ(outcome.status, 0) << "jovfcc " << args << ": " << outcome.err;
  std::vector<std::string> lines = tooltest::Lines(outcome.out);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string Trimmed(const char *text) {
  std::string out = text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Builds BASE from the inputs into the folder shown at /mnt/cdrom/callbk/.
void Build(const std::vector<std::string> &inputs, const std::string &base,
           const std::string &options = "") {
  std::string args = options;
  for (const auto &input : inputs) args += " " + Quote(input);
  args += " " + Quote(fixture::Folder()) + " " + base;
  const tooltest::Outcome outcome = tooltest::Workspace("real").Program(JOVFCC_PATH, args);
  ASSERT_EQ(outcome.status, 0) << "jovfcc " << args << ": " << outcome.err;
}

// Whether the run that key finds in db holds the callsign.
bool RunHolds(JOV &db, const std::string &key, const std::string &call) {
  int count = db.GetCount(key.c_str());
  if (count == 0 || !db.FindRecord(key.c_str())) return false;
  for (int i = 0; i < count; ++i) {
    if (Trimmed(db.GetCall()) == call) return true;
    if (!db.NextRecord()) return false;
  }
  return false;
}

// The four databases the plain way, from the record lines: each kind's lines
// sorted by a whole comparison of its folded key (the callsign kind by
// callsign order), ties in callsign order; one index entry per block, the
// key of the line its scan starts at.
namespace plain {

std::string Folded(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

// A kind's key as its index entries hold it: names cut to 16 characters, the
// blank only before a first name.
std::string KeyOf(char kind, const std::string &line) {
  auto f = fixture::Fields(line);
  switch (kind) {
    case 'c':
      return fixture::CallKey(line);
    case 'n': {
      std::string key = f[jovformat::kLastNameField].substr(0, jovformat::kNameMax);
      std::string first = f[jovformat::kFirstNameField].substr(0, jovformat::kNameMax);
      return first.empty() ? key : key + " " + first;
    }
    case 's':
      return f[jovformat::kStateField] + f[jovformat::kCityField];
    default:
      return f[jovformat::kZipField];
  }
}

std::string Padded(const std::string &line) {
  size_t comma = line.find(',');
  return line.substr(0, comma) + std::string(comma < 6 ? 6 - comma : 0, ' ') + line.substr(comma);
}

std::string DataFile(char kind, std::vector<std::string> lines) {
  JOV order("", 'c');
  auto callLess = [&](const std::string &a, const std::string &b) {
    return order.CallComp(fixture::CallKey(a).c_str(), fixture::CallKey(b).c_str()) < 0;
  };
  if (kind != 'c')
    lines.erase(std::remove_if(
                    lines.begin(), lines.end(),
                    [](const std::string &l) { return (long)l.size() <= jovformat::kCrossRefMax; }),
                lines.end());
  std::sort(lines.begin(), lines.end(), [&](const std::string &a, const std::string &b) {
    if (kind == 'c') return callLess(a, b);
    int c = Folded(KeyOf(kind, a)).compare(Folded(KeyOf(kind, b)));
    return c != 0 ? c < 0 : callLess(a, b);
  });
  std::string dat;
  for (const std::string &line : lines) dat += line + "\n";
  return dat;
}

}  // namespace plain

// Builds the inputs at a block size and holds each database against the
// plain way: the data file byte for byte, the index after its stamp, and
// the stamp opening the pair.
void ExpectThePlainDatabases(const std::vector<std::string> &inputs, const std::string &base,
                             size_t blockSize) {
  SCOPED_TRACE("block size " + std::to_string(blockSize));
  std::vector<std::string> lines = ConvertedLines(inputs);
  for (std::string &line : lines) line = plain::Padded(line);
  Build(inputs, base, "-b " + std::to_string(blockSize));
  const size_t widths[] = {6, 34, 13, 6};
  for (int k = 0; k < 4; ++k) {
    const char kind = "cnsz"[k];
    SCOPED_TRACE(kind);
    const std::string name = base + kind;
    const std::string dat = ReadFile(fixture::Folder() + "/" + name + ".dat");
    ASSERT_EQ(dat, plain::DataFile(kind, lines));
    const std::string idx = ReadFile(fixture::Folder() + "/" + name + ".idx");
    const std::string expected =
        fixture::Index(dat, blockSize, widths[k],
                       [&](const std::string &line) { return plain::KeyOf(kind, line); });
    EXPECT_EQ(idx.substr(16), expected.substr(16));
    EXPECT_EQ(JOV(name.c_str()).getJOVvalid(), 1);
  }
}

class RealRows : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kUls + "/EN.dat"))
      GTEST_SKIP() << kUls << " is missing: the real FCC rows are read from there";
  }
};

}  // namespace

// At several block sizes, so that runs cross block boundaries in many places.
TEST_F(RealRows, EveryActiveLicenceIsFoundWithItsFieldsAndInItsRuns) {
  std::vector<Expected> active = ActiveLicences();
  ASSERT_GT(active.size(), 1700u);
  for (const char *blockSize : {"256", "2048", "8192"}) {
    Build({kUls}, "uls", std::string("-b ") + blockSize);
    JOV calls("ulsc"), names("ulsn"), states("ulss"), zips("ulsz");
    for (const Expected &x : active) {
      SCOPED_TRACE(x.call + " at block size " + blockSize);
      ASSERT_EQ(calls.FindRecord(x.call.c_str()), 1);
      EXPECT_EQ(Trimmed(calls.GetCall()), x.call);
      EXPECT_EQ(calls.GetLname(), x.lname);
      EXPECT_EQ(calls.GetFname(), x.fname);
      EXPECT_STREQ(calls.GetDOB(), "");
      EXPECT_EQ(calls.GetEFdate(), x.efdate);
      EXPECT_EQ(calls.GetEXPdate(), x.expdate);
      EXPECT_EQ(calls.GetStreet(), x.street);
      EXPECT_EQ(calls.GetCity(), x.city);
      EXPECT_EQ(calls.GetState(), x.state);
      EXPECT_EQ(calls.GetZIP(), x.zip);
      EXPECT_EQ(calls.GetOPclass(), x.opclass);
      EXPECT_EQ(calls.GetPriorCall(), x.priorcall);
      EXPECT_TRUE(RunHolds(names, x.fname.empty() ? x.lname : x.lname + "," + x.fname, x.call));
      EXPECT_TRUE(RunHolds(states, x.state + x.city, x.call));
      EXPECT_TRUE(RunHolds(zips, x.zip, x.call));
    }
  }
}

// Every line, against the rules worked out by brute force over the whole file.
TEST_F(RealRows, TheLinesAreTheRulesOverTheWholeFile) {
  std::vector<std::string> expected = ExpectedLines(kUls);
  ASSERT_GT(expected.size(), 2000u);
  EXPECT_EQ(ConvertedLines({kUls}), expected);
}

TEST_F(RealRows, ReissuedCallsResolveToTheActiveLicence) {
  Build({kUls}, "uls");
  JOV calls("ulsc");
  const std::pair<const char *, const char *> cases[] = {{"W5SCG", "2035-10-27"},
                                                         {"KD0GGY", "2034-03-25"},
                                                         {"K7TEA", "2025-04-07"},
                                                         {"W6PAR", "2025-10-02"},
                                                         {"WJ3B", "2035-04-22"}};
  for (const auto &c : cases) {
    ASSERT_EQ(calls.FindRecord(c.first), 1) << c.first;
    EXPECT_STREQ(calls.GetEXPdate(), c.second) << c.first;
  }
}

// Each prior call that no active licence holds is a cross-reference to the
// licence that names it; one an active licence holds finds that licence.
TEST_F(RealRows, PriorCallsGiveCrossReferenceHits) {
  Build({kUls}, "uls");
  JOV calls("ulsc");
  std::vector<Expected> active = ActiveLicences();
  std::map<std::string, std::set<std::string>> namedBy;
  std::set<std::string> held;
  for (const Expected &x : active) {
    held.insert(x.call);
    if (!x.priorcall.empty()) namedBy[x.priorcall].insert(x.call);
  }
  int hits = 0;
  for (const auto &entry : namedBy) {
    SCOPED_TRACE(entry.first);
    if (held.count(entry.first)) {
      ASSERT_EQ(calls.FindCallsign(entry.first.c_str()), 1);
      continue;
    }
    ASSERT_EQ(calls.FindCallsign(entry.first.c_str()), -1);
    EXPECT_TRUE(entry.second.count(calls.record)) << calls.record;
    ++hits;
  }
  EXPECT_GT(hits, 400);
  ASSERT_EQ(calls.FindCallsign("KJ5MQU"), -1);
  EXPECT_STREQ(calls.record, "N5MFH");
  ASSERT_EQ(calls.FindRecord("KB9BNR"), 1);  // W9WRL's prior call, re-issued
  EXPECT_EQ(Trimmed(calls.GetCall()), "KB9BNR");
}

TEST_F(RealRows, DailyFilesAppliedInOrderBuildTheJoinedDatabases) {
  Build({kUls}, "joined");
  std::vector<std::string> days;
  for (const char *day : kDays) days.push_back(kUls + "/daily/l_am_" + day);
  Build(days, "daily");
  for (char kind : std::string("cnsz"))
    for (const char *ext : {".idx", ".dat"}) {
      std::string joined = ReadFile(fixture::Folder() + "/joined" + kind + ext);
      EXPECT_FALSE(joined.empty());
      EXPECT_TRUE(joined == ReadFile(fixture::Folder() + "/daily" + kind + ext)) << kind << ext;
    }
}

// Rows of the older layout (27 fields of EN, 50 of HD) from a 2011 file.
TEST_F(RealRows, RowsOfTheOlderLayoutImport) {
  Build({kUls + "/extra"}, "old");
  JOV calls("oldc");
  ASSERT_EQ(calls.FindRecord("KC0YLK"), 1);
  EXPECT_STREQ(calls.GetLname(), "FAST");
  EXPECT_STREQ(calls.GetEXPdate(), "2016-08-31");
  EXPECT_EQ(calls.FindCallsign("KG4FEQ"), -1);
  EXPECT_STREQ(calls.record, "KG0W");
}

// The databases made from the real rows (the full file, the six daily files
// applied in turn) are what the plain way makes of the
// same lines.
TEST_F(RealRows, TheDatabasesAreThePlainBuildOfTheLines) {
  std::vector<std::string> daily;
  for (const char *day : {"l_am_sat", "l_am_mon", "l_am_tue", "l_am_wed", "l_am_thu", "l_am_fri"})
    if (fs::exists(kUls + "/daily/" + day)) daily.push_back(kUls + "/daily/" + day);
  for (size_t blockSize : {64ul, 8192ul}) {
    ExpectThePlainDatabases({kUls}, "plainr", blockSize);
    ExpectThePlainDatabases(daily, "plaind", blockSize);
  }
}

// Generated files of the national file's shape (re-issued calls, rows that
// come again changed, contact rows, clubs, PO boxes), against the same brute
// force, at a size no fixture reaches.
TEST(GeneratedRows, TheLinesAreTheRulesOverTheWholeFile) {
  std::string dir = fixture::Folder() + "/generated-uls";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const tooltest::Outcome generated = tooltest::Workspace("real").Run(
      Quote(JOVGEN_PATH) + " -n 20000 -s 11 -x 0 | " + Quote(ULSGEN_PATH) + " -s 11 -z " +
      Quote(dir + "/l_amat.zip") + " " + Quote(dir));
  ASSERT_EQ(generated.status, 0) << generated.err;
  std::vector<std::string> expected = ExpectedLines(dir);
  ASSERT_GT(expected.size(), 15000u);
  EXPECT_EQ(ConvertedLines({dir + "/l_amat.zip"}), expected);
  // Their names repeat as a national file's do: long runs of one sort prefix.
  ExpectThePlainDatabases({dir + "/l_amat.zip"}, "plaing", 512);
}
