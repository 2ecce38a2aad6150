// Blocks read per lookup of the name, state-and-city and ZIP searches, and
// their counts checked against a count over the whole data file.
//
//   jov_blocks_read BASE...
//
// BASE names the four databases BASEc ... BASEz under the fixed directories
// (run through tests/with-callbook). For each of the kinds n, s and z, the
// keys of 2,000 record lines spread evenly over the data file are looked up
// (a name as LAST,FIRST, a state with its whole city, a ZIP code's first five
// characters), and as many keys that no record holds, made from the same
// lines; each count is checked against the records of the whole file that
// the key counts. Every read of the engine's window goes through pread, which this
// program wraps (-Wl,--wrap=pread) to count the fills: a fill is the read that
// starts at the window's first byte.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "format.h"
#include "jovlib.h"

extern "C" ssize_t __real_pread(int fd, void *buffer, size_t size, off_t offset);

namespace {

const void *gWindow = nullptr;
long gFills = 0;

}  // namespace

extern "C" ssize_t __wrap_pread(int fd, void *buffer, size_t size, off_t offset) {
  if (buffer == gWindow) ++gFills;
  return __real_pread(fd, buffer, size, offset);
}

namespace {

const size_t kKeys = 2000;

std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

std::string Folded(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

// The record lines of a data file, in file order, split into fields.
std::vector<std::vector<std::string>> RecordLines(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> records;
  std::string line;
  while (std::getline(in, line))
    if ((long)line.size() > jovformat::kCrossRefMax) records.push_back(Fields(line));
  return records;
}

// The text of a record whose beginnings are the keys that count it, as the
// count decides: a name run needs LAST,FIRST to begin with the key, a state
// run the state and city to begin with the key's first 12 characters, a ZIP
// run the first five characters, in their own letter case.
std::string RunText(char kind, const std::vector<std::string> &r) {
  using namespace jovformat;
  if (kind == 'n')
    return Folded((r[kLastNameField] + "," + r[kFirstNameField]).substr(0, kNameRunMax));
  if (kind == 's') return Folded(r[kStateField].substr(0, kStateChars) + r[kCityField]);
  return r[kZipField].substr(0, kZipChars);
}

std::string KeyText(char kind, const std::string &key) {
  if (kind == 'n') return Folded(key);
  if (kind == 's') return Folded(key.substr(0, jovformat::kStateKeyMax));
  return key.substr(0, jovformat::kZipChars);
}

// The records of the whole file that a key counts: how many, and where the
// first and the last of them stand in file order.
struct Matches {
  long count = 0, first = -1, last = -1;
  // Whether they are one run in the file that begins at record `at`.
  bool OneRunFrom(long at) const { return count > 0 && first == at && last - first + 1 == count; }
};

// The records of the whole file each key counts, in one pass: each record is
// tried against every key length in use.
std::unordered_map<std::string, Matches> MatchesOverTheFile(
    char kind, const std::vector<std::vector<std::string>> &records,
    const std::vector<std::string> &keys) {
  std::unordered_map<std::string, Matches> matches;
  std::set<size_t> lengths;
  for (const std::string &key : keys) {
    matches[KeyText(kind, key)] = Matches();
    lengths.insert(KeyText(kind, key).size());
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string text = RunText(kind, records[i]);
    for (size_t length : lengths) {
      if (length > text.size()) break;
      auto it = matches.find(text.substr(0, length));
      if (it == matches.end()) continue;
      Matches &m = it->second;
      if (m.count++ == 0) m.first = (long)i;
      m.last = (long)i;
    }
  }
  return matches;
}

std::string FoundKey(char kind, const std::vector<std::string> &r) {
  using namespace jovformat;
  if (kind == 'n') return r[kLastNameField] + "," + r[kFirstNameField];
  if (kind == 's') return r[kStateField] + r[kCityField];
  return r[kZipField].substr(0, kZipChars);
}

// A key near the record's own that sorts just after it, within the
// characters that the search reads of it (16 of each name).
std::string MissedKey(char kind, const std::vector<std::string> &r) {
  using namespace jovformat;
  if (kind == 'n')
    return r[kLastNameField].substr(0, kNameMax) + "," +
           r[kFirstNameField].substr(0, kNameMax - 2) + "QX";
  if (kind == 's') return FoundKey(kind, r).substr(0, kStateKeyMax - 2) + "QX";
  return FoundKey(kind, r).substr(0, kZipChars - 1) + "x";
}

struct Tally {
  long lookups = 0, fills = 0, most = 0, wrong = 0, apart = 0;
  void Add(long lookupFills, bool right, bool oneRun) {
    ++lookups;
    fills += lookupFills;
    most = std::max(most, lookupFills);
    if (right) return;
    ++(oneRun ? wrong : apart);
  }
};

long FillsOfFind(JOV &db, const std::string &key) {
  gFills = 0;
  db.FindRecord(key.c_str());
  return gFills;
}

void Measure(const std::string &base, char kind) {
  const std::string name = base + kind;
  JOV db(name.c_str());
  if (!db.getJOVvalid()) {
    std::fprintf(stderr, "jov_blocks_read: cannot open %s\n", name.c_str());
    std::exit(1);
  }
  gWindow = db.dataBlock;
  const auto records = RecordLines(std::string(JOVpath) + name + ".dat");
  std::unordered_map<std::string, long> positionOfCall;
  for (size_t i = 0; i < records.size(); ++i) positionOfCall[records[i][0]] = (long)i;
  const size_t spread = std::min(kKeys, records.size());
  std::vector<std::string> hits, misses;
  for (size_t i = 0; i < spread; ++i) {
    const auto &record = records[i * records.size() / spread];
    hits.push_back(FoundKey(kind, record));
    misses.push_back(MissedKey(kind, record));
  }
  std::vector<std::string> all = hits;
  all.insert(all.end(), misses.begin(), misses.end());
  const auto matches = MatchesOverTheFile(kind, records, all);

  for (bool hit : {true, false}) {
    Tally tally;
    for (const std::string &key : hit ? hits : misses) {
      const Matches &m = matches.at(KeyText(kind, key));
      if (!hit && m.count != 0) continue;  // not a miss after all
      const long fills = FillsOfFind(db, key);
      const auto found = positionOfCall.find(db.found == 1 ? db.GetCall() : "");
      const bool oneRun =
          m.count == 0 || (found != positionOfCall.end() && m.OneRunFrom(found->second));
      tally.Add(fills, db.GetCount(key.c_str()) == m.count, oneRun);
    }
    std::printf("%-12s %6u  %-6s %7ld %6.2f %7ld %6ld %6ld\n", name.c_str(), db.blockSize,
                hit ? "found" : "missed", tally.lookups,
                tally.lookups ? (double)tally.fills / (double)tally.lookups : 0.0, tally.most,
                tally.wrong, tally.apart);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jov_blocks_read BASE...\n");
    return 2;
  }
  std::printf(
      "Blocks read per lookup (FindRecord), and counts (GetCount) that differ from\n"
      "the number of records in the whole file that the key counts: \"wrong\" where\n"
      "those records are one run from the record found, \"apart\" where they are not\n"
      "(a record the search takes by its looser test comes first, or the file's order\n"
      "puts other records among them; the count is then the run from the record\n"
      "found, as its rules say)\n");
  std::printf("%-12s %6s  %-6s %7s %6s %7s %6s %6s\n", "database", "block", "keys", "lookups",
              "mean", "max", "wrong", "apart");
  for (int arg = 1; arg < argc; ++arg)
    for (char kind : std::string("nsz")) Measure(argv[arg], kind);
  return 0;
}
