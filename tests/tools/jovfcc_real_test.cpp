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
#include <sys/wait.h>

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

namespace {

namespace fs = std::filesystem;

const std::string kUls = ULS_DIR;
const char *const kDays[] = {"wed", "thu", "fri", "sat", "mon", "tue"};

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quote(const std::string &word) { return "'" + word + "'"; }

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

// The last row of each identifier in one of the files, as its fields (from 1).
std::map<std::string, std::vector<std::string>> LatestRows(const std::string &table,
                                                           bool licenseeOnly = false) {
  std::map<std::string, std::vector<std::string>> rows;
  for (std::string line : Split(ReadFile(kUls + "/" + table + ".dat"), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields = Split(line, '|');
    fields.insert(fields.begin(), "");  // fields[n] is field n
    if (licenseeOnly && fields[6] != "L") continue;
    rows[fields[2]] = fields;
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

// What the record of an active licence must hold, worked out from the rows.
struct Expected {
  std::string call, lname, fname, efdate, expdate, street, city, state, zip, opclass, priorcall;
};

std::vector<Expected> ActiveLicences() {
  auto en = LatestRows("EN", true), am = LatestRows("AM"), hd = LatestRows("HD");
  std::vector<Expected> active;
  for (const auto &entry : hd) {
    const auto &h = entry.second;
    if (h[6] != "A") continue;
    const auto &e = en.at(entry.first);
    const auto &a = am.at(entry.first);
    Expected x;
    x.call = h[5];
    x.lname = Upper(e[24] == "B" || e[11].empty() ? e[8] : e[11]);
    x.fname = Upper(e[9]);
    x.efdate = Iso(h[8]);
    x.expdate = Iso(h[9]);
    x.street = e[16].empty() ? "PO BOX " + Upper(e[20]) : Upper(e[16]);
    x.city = Upper(e[17]);
    x.state = Upper(e[18]);
    x.zip = e[19].size() == 9 ? e[19].substr(0, 5) + "-" + e[19].substr(5) : e[19];
    x.opclass = a[6];
    x.priorcall = a[16];
    active.push_back(x);
  }
  return active;
}

std::string Trimmed(const char *text) {
  std::string out = text;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Builds BASE from the inputs into the folder shown at /mnt/cdrom/callbk/.
void Build(const std::vector<std::string> &inputs, const std::string &base) {
  std::string command = JOVFCC_PATH;
  for (const auto &input : inputs) command += " " + Quote(input);
  command += " " + Quote(fixture::Folder()) + " " + base + " 2>/dev/null";
  int rc = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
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

class RealRows : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kUls + "/EN.dat"))
      GTEST_SKIP() << kUls << " is missing: the real FCC rows are read from there";
  }
};

}  // namespace

TEST_F(RealRows, EveryActiveLicenceIsFoundWithItsFieldsAndInItsRuns) {
  Build({kUls}, "uls");
  JOV calls("ulsc"), names("ulsn"), states("ulss"), zips("ulsz");
  std::vector<Expected> active = ActiveLicences();
  ASSERT_GT(active.size(), 1700u);
  for (const Expected &x : active) {
    SCOPED_TRACE(x.call);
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
