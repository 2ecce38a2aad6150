// Properties over generated callbooks: jovgen's records, built by jovmkdb into
// all four kinds at several block sizes, read back through the engine. Each
// record must be found by its own keys, and stepping must visit every record
// line of a data file once, in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixture.h"

namespace {

const int kRecords = 300;
const int kCrossRefs = 10;

// A record line as the getters must show it: the thirteen interpreted fields,
// prior class cut to its first character.
struct Record {
  std::string fields[13];
  const std::string &call() const { return fields[0]; }
  const std::string &lname() const { return fields[1]; }
  const std::string &fname() const { return fields[2]; }
  const std::string &city() const { return fields[7]; }
  const std::string &state() const { return fields[8]; }
  const std::string &zip() const { return fields[9]; }
};

Record Expected(const std::string &line) {
  auto f = fixture::Fields(line);
  f.resize(15);
  Record r;
  const int interpreted[13] = {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  for (int i = 0; i < 13; ++i) r.fields[i] = f[interpreted[i]];
  r.fields[12] = r.fields[12].substr(0, 1);
  return r;
}

Record Current(JOV &db) {
  char *(JOV::*const getters[13])() = {
      &JOV::GetCall,    &JOV::GetLname,     &JOV::GetFname,     &JOV::GetDOB,   &JOV::GetEFdate,
      &JOV::GetEXPdate, &JOV::GetStreet,    &JOV::GetCity,      &JOV::GetState, &JOV::GetZIP,
      &JOV::GetOPclass, &JOV::GetPriorCall, &JOV::GetPriorClass};
  Record r;
  for (int i = 0; i < 13; ++i) r.fields[i] = (db.*getters[i])();
  return r;
}

bool operator==(const Record &a, const Record &b) {
  for (int i = 0; i < 13; ++i)
    if (a.fields[i] != b.fields[i]) return false;
  return true;
}

std::string Show(const Record &r) {
  std::string text;
  for (const auto &field : r.fields) text += field + "|";
  return text;
}

std::string Trimmed(const std::string &call) { return call.substr(0, call.find(' ')); }

// Letter case varied by record: upper, lower, or alternating.
std::string InSomeCase(const std::string &text, size_t variant) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    bool lower = variant % 3 == 1 || (variant % 3 == 2 && i % 2 == 0);
    if (lower && out[i] >= 'A' && out[i] <= 'Z') out[i] = (char)(out[i] - 'A' + 'a');
  }
  return out;
}

// The shape of a callsign: letters before its digit x letters after it.
std::string Shape(const std::string &call) {
  size_t digit = call.find_first_of("0123456789");
  return std::to_string(digit) + "x" + std::to_string(call.size() - digit - 1);
}

// ---------------------------------------------------------------------------
// The tests of match counting, written out from their definitions: whether a
// record belongs to the run of a key in a database of the given kind.

int Fold(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : (unsigned char)c; }

// a with b over n characters; the end of a text sorts before every character.
int Compare(const std::string &a, const std::string &b, size_t n, bool foldCase = true) {
  for (size_t i = 0; i < n; ++i) {
    int ca = i < a.size() ? (unsigned char)a[i] : 0, cb = i < b.size() ? (unsigned char)b[i] : 0;
    if (foldCase) ca = Fold((char)ca), cb = Fold((char)cb);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

bool StateMatches(const std::string &key, const Record &r) {
  if (key.size() == 2) return Compare(key, r.state(), 2) == 0;
  if (Compare(key, r.state(), 2) != 0 || key.size() < 2) return false;
  size_t length = key.size() < 12 ? key.size() : 12;
  return Compare(key.substr(2), r.city(), length - 2) == 0;
}

bool InRun(char kind, const std::string &key, const Record &r) {
  switch (kind) {
    case 'n':
      if (key.find(',') == std::string::npos) return Compare(key, r.lname(), key.size() + 1) == 0;
      return Compare(key, (r.lname() + "," + r.fname()).substr(0, 39), key.size()) == 0;
    case 's':
      return StateMatches(key, r);
    case 'z':
      return Compare(key, r.zip(), 5, false) == 0;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The generated databases.

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RunCommand(const std::string &command) {
  int rc = std::system(command.c_str());
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) throw std::runtime_error("failed: " + command);
}

struct Param {
  int seed;
  int blockSize;  // 0: jovmkdb's default
  int records = kRecords;
};
void PrintTo(const Param &param, std::ostream *os) {
  *os << "seed " << param.seed << ", block size " << param.blockSize << ", " << param.records
      << " records";
}

// One seed's records in the four databases of one block size.
struct Callbook {
  std::string recordsPath;                      // jovgen's output
  std::string base;                             // the databases are base + kind letter
  std::map<char, std::vector<Record>> records;  // each kind's record lines, in file order
  std::map<char, std::vector<size_t>> offsets;  // where each of them begins in its data file
  std::vector<std::pair<std::string, std::string>> crossRefs;  // callsign, the one it refers to
  size_t longestLine = 0;
};

const Callbook &Built(const Param &param) {
  static std::map<std::tuple<int, int, int>, Callbook> built;
  auto key = std::make_tuple(param.seed, param.blockSize, param.records);
  auto it = built.find(key);
  if (it != built.end()) return it->second;

  Callbook book;
  std::string folder = fixture::Folder();
  std::string seed = std::to_string(param.seed);
  std::string count = std::to_string(param.records);
  std::string records = book.recordsPath = folder + "/property-" + seed + "-" + count + ".txt";
  RunCommand(std::string(JOVGEN_PATH) + " -n " + count + " -x " +
             std::to_string(param.records / kRecords * kCrossRefs) + " -s " + seed + " >'" +
             records + "'");
  book.base = "p" + seed + "n" + count + "b" + std::to_string(param.blockSize);
  std::string blockSize = param.blockSize ? " -b " + std::to_string(param.blockSize) : "";
  RunCommand(std::string(JOVMKDB_PATH) + blockSize + " '" + records + "' '" + folder + "' " +
             book.base);
  for (char kind : std::string("cnsz")) {
    std::string dat = ReadFile(folder + "/" + book.base + kind + ".dat");
    size_t pos = 0;
    while (pos < dat.size()) {
      size_t nl = dat.find('\n', pos);
      std::string line = dat.substr(pos, nl - pos);
      if (line.size() > book.longestLine) book.longestLine = line.size();
      if (line.size() > 14) {
        book.records[kind].push_back(Expected(line));
        book.offsets[kind].push_back(pos);
      } else if (kind == 'c') {
        size_t comma = line.find(',');
        book.crossRefs.emplace_back(Trimmed(line.substr(0, comma)), line.substr(comma + 1));
      }
      pos = nl + 1;
    }
  }
  return built.emplace(key, std::move(book)).first->second;
}

// The keys of a record in each kind's search form.
std::string SearchKey(char kind, const Record &r) {
  switch (kind) {
    case 'c':
      return Trimmed(r.call());
    case 'n':
      return r.lname() + "," + r.fname();
    case 's':
      return r.state() + r.city();
    default:
      return r.zip();
  }
}

// Failures are gathered so that one report shows how widespread a fault is.
class Failures {
 public:
  void Add(const std::string &what) {
    if (++count_ <= 8) text_ += "\n  " + what;
  }
  bool None() const { return count_ == 0; }
  std::string Report() const { return std::to_string(count_) + " failures, first:" + text_; }

 private:
  int count_ = 0;
  std::string text_;
};

class GeneratedCallbook : public testing::TestWithParam<Param> {
 protected:
  const Callbook &book() { return Built(GetParam()); }
};

}  // namespace

TEST_P(GeneratedCallbook, EveryRecordIsFoundByItsCallsignInAnyLetterCase) {
  const Callbook &b = book();
  JOV db((b.base + "c").c_str());
  ASSERT_EQ(db.getJOVvalid(), 1);
  const auto &records = b.records.at('c');
  ASSERT_EQ(records.size(), (size_t)kRecords);
  std::set<std::string> shapes;
  Failures failures;
  for (size_t i = 0; i < records.size(); ++i) {
    std::string key = InSomeCase(Trimmed(records[i].call()), i);
    shapes.insert(Shape(Trimmed(records[i].call())));
    if (db.FindRecord(key.c_str()) != 1)
      failures.Add(key + ": not found");
    else if (!(Current(db) == records[i]))
      failures.Add(key + ": " + Show(Current(db)) + " instead of " + Show(records[i]));
  }
  EXPECT_TRUE(failures.None()) << failures.Report();
  EXPECT_EQ(shapes, (std::set<std::string>{"1x1", "1x2", "1x3", "2x1", "2x2", "2x3"}));
}

TEST_P(GeneratedCallbook, CrossReferencesGiveTheCallsignReferredTo) {
  const Callbook &b = book();
  JOV db((b.base + "c").c_str());
  ASSERT_EQ(b.crossRefs.size(), (size_t)kCrossRefs);
  Failures failures;
  for (const auto &[call, refers] : b.crossRefs) {
    int found = db.FindCallsign(call.c_str());
    if (found != -1 || refers != db.record)
      failures.Add(call + ": " + std::to_string(found) + " \"" + db.record + "\"");
    if (db.FindRecord(call.c_str()) != 0 || *db.GetCall() != '\0')
      failures.Add(call + ": FindRecord shows a record");
  }
  EXPECT_TRUE(failures.None()) << failures.Report();
}

TEST_P(GeneratedCallbook, NextRecordVisitsEveryRecordLineOnceInOrder) {
  const Callbook &b = book();
  for (char kind : std::string("cnsz")) {
    SCOPED_TRACE(kind);
    const auto &records = b.records.at(kind);
    JOV db((b.base + kind).c_str());
    ASSERT_EQ(db.FindRecord(SearchKey(kind, records[0]).c_str()), 1);
    std::vector<Record> visited = {Current(db)};
    while (db.NextRecord() == 1 && visited.size() <= records.size()) visited.push_back(Current(db));
    ASSERT_EQ(visited.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i)
      ASSERT_TRUE(visited[i] == records[i]) << i << ": " << Show(visited[i]) << "\ninstead of\n"
                                            << Show(records[i]);
    EXPECT_EQ(db.NextRecord(), 0);
    EXPECT_STREQ(db.GetCall(), "");
  }
}

TEST_P(GeneratedCallbook, EveryRecordIsFoundByItsNameStateAndZip) {
  const Callbook &b = book();
  // At every block size, blocks shorter than a line included.
  for (char kind : std::string("nsz")) {
    SCOPED_TRACE(kind);
    JOV db((b.base + kind).c_str());
    const auto &records = b.records.at(kind);
    Failures failures;
    for (size_t i = 0; i < records.size(); ++i) {
      std::string key = InSomeCase(SearchKey(kind, records[i]), i);
      if (db.FindRecord(key.c_str()) != 1)
        failures.Add("\"" + key + "\": not found");
      else if (!InRun(kind, key, Current(db)))
        failures.Add("\"" + key + "\": found " + Show(Current(db)));
    }
    EXPECT_TRUE(failures.None()) << failures.Report();
  }
}

INSTANTIATE_TEST_SUITE_P(Property, GeneratedCallbook,
                         testing::Values(Param{1, 1}, Param{1, 7}, Param{1, 64}, Param{1, 300},
                                         Param{1, 4096}, Param{2, 1}, Param{2, 64}, Param{2, 300},
                                         Param{2, 4096}, Param{3, 7}, Param{3, 300},
                                         Param{3, 4096}),
                         [](const testing::TestParamInfo<Param> &info) {
                           return "seed" + std::to_string(info.param.seed) + "_block" +
                                  std::to_string(info.param.blockSize);
                         });

namespace {

// The smallest block size of at least `least` bytes (and at most the largest
// the engine takes) of which `offset` is a multiple; 0 when there is none.
size_t BoundaryBlockSize(size_t offset, size_t least) {
  for (size_t blocks = offset / least; blocks >= 1; --blocks)
    if (offset % blocks == 0 && offset / blocks <= 32767) return offset / blocks;
  return 0;
}

// What decides whether two records answer the same state or ZIP search: the
// state and the city's first ten characters (what a search key counts), or
// the ZIP code's first five characters.
std::string MatchClass(char kind, const Record &r) {
  std::string text = kind == 's' ? r.state() + r.city().substr(0, 10) : r.zip().substr(0, 5);
  for (char &c : text) c = (char)Fold(c);
  return text;
}

}  // namespace

// A record line that begins exactly at a block boundary lies before the scan of
// its own block, which starts after the line's newline: the state and ZIP scans
// of the block before must reach it. For records whose key no other record
// matches, the block size is picked so that the record begins on a boundary.
TEST(GeneratedCallbookBoundary, ARecordThatBeginsABlockIsFoundByItsStateAndZip) {
  const Callbook &b = Built(Param{1, 4096});
  for (char kind : std::string("sz")) {
    SCOPED_TRACE(kind);
    const auto &records = b.records.at(kind);
    const auto &offsets = b.offsets.at(kind);
    std::map<std::string, int> sharing;
    for (const Record &r : records) ++sharing[MatchClass(kind, r)];
    std::vector<std::pair<size_t, size_t>> candidates;  // record, block size
    for (size_t i = 1; i < records.size(); ++i) {
      size_t blockSize = BoundaryBlockSize(offsets[i], b.longestLine + 1);
      if (sharing[MatchClass(kind, records[i])] == 1 && blockSize != 0)
        candidates.emplace_back(i, blockSize);
    }
    ASSERT_GE(candidates.size(), 4u);
    for (size_t pick = 0; pick < 4; ++pick) {
      auto [i, blockSize] = candidates[pick * (candidates.size() - 1) / 3];
      std::string base = std::string("pedge") + kind + std::to_string(blockSize);
      RunCommand(std::string(JOVMKDB_PATH) + " -b " + std::to_string(blockSize) + " -k " + kind +
                 " '" + b.recordsPath + "' '" + fixture::Folder() + "' " + base);
      JOV db((base + kind).c_str());
      std::string key = SearchKey(kind, records[i]);
      SCOPED_TRACE("\"" + key + "\" at " + std::to_string(offsets[i]) + ", block size " +
                   std::to_string(blockSize));
      ASSERT_EQ(db.FindRecord(key.c_str()), 1);
      EXPECT_TRUE(Current(db) == records[i]) << Show(Current(db));
    }
  }
}

namespace {

// ---------------------------------------------------------------------------
// The searches as a reading of the whole data file, written out from their
// definitions: from the first line on, the first record line that the line
// test accepts, unless a line that stops the scan comes before it.

enum class Verdict { kPass, kMatch, kStop };

// Whether a text begins with key, letter case folded.
bool BeginsWith(const std::string &text, const std::string &key) {
  return text.size() >= key.size() && Compare(key, text, key.size()) == 0;
}

Verdict JudgeName(const std::string &key, const Record &r) {
  const size_t comma = key.find(',');
  const std::string last = key.substr(0, comma).substr(0, 16);
  const std::string first = comma == std::string::npos ? "" : key.substr(comma + 1).substr(0, 16);
  if (!BeginsWith(r.lname(), last))
    return Compare(last, r.lname(), last.size()) < 0 ? Verdict::kStop : Verdict::kPass;
  // Past a last name of two words that begins with the key's, the file's
  // order is that of "LAST FIRST" as one text, each cut to 16 characters.
  const std::string searchKey = last + " " + first;
  const int toLine =
      Compare(searchKey, r.lname().substr(0, 16) + " " + r.fname().substr(0, 16), searchKey.size());
  if (BeginsWith(r.fname(), first)) {
    // A line that sorts before the key does not match.
    const bool before = !first.empty() && r.lname().size() > last.size() && toLine > 0;
    return before ? Verdict::kPass : Verdict::kMatch;
  }
  // Otherwise the file's order decides whether the line comes after every
  // line the key can still meet: within one last name, by the complete first
  // name; past a last name of two words, by "LAST FIRST".
  bool after;
  if (r.lname().size() > last.size() && r.lname()[last.size()] == ' ') {
    after = toLine < 0;
  } else {
    after = Compare(first, r.fname(), first.size()) < 0;
  }
  return after ? Verdict::kStop : Verdict::kPass;
}

Verdict JudgeState(const std::string &key, const Record &r) {
  if (StateMatches(key, r)) return Verdict::kMatch;
  const size_t length = key.size() < 12 ? key.size() : 12;
  return Compare(key, r.state() + r.city(), length) < 0 ? Verdict::kStop : Verdict::kPass;
}

Verdict JudgeZip(const std::string &key, const Record &r) {
  const int order = Compare(key, r.zip() + ",", 5);
  return order == 0 ? Verdict::kMatch : order < 0 ? Verdict::kStop : Verdict::kPass;
}

// The record a search of key finds in records (in file order), or -1.
long FirstAnswer(char kind, const std::string &key, const std::vector<Record> &records) {
  if (kind == 's' && key.size() < 2) return -1;
  for (size_t i = 0; i < records.size(); ++i) {
    const Verdict verdict = kind == 'n'   ? JudgeName(key, records[i])
                            : kind == 's' ? JudgeState(key, records[i])
                                          : JudgeZip(key, records[i]);
    if (verdict == Verdict::kMatch) return (long)i;
    if (verdict == Verdict::kStop) return -1;
  }
  return -1;
}

// The records that follow the first answer and belong to its run, with it.
long RunLength(char kind, const std::string &key, const std::vector<Record> &records, long first) {
  if (first < 0) return 0;
  size_t end = (size_t)first + 1;
  while (end < records.size() && InRun(kind, key, records[end])) ++end;
  return (long)(end - (size_t)first);
}

// Keys of every kind of search: each record's own (last name alone and
// LAST,FIRST; state and city with 1 to 10 characters of the city; ZIP code),
// keys that no record holds, and keys below and above every entry.
std::set<std::string> KeysOf(char kind, const std::vector<Record> &records) {
  std::set<std::string> keys;
  for (const Record &r : records) {
    if (kind == 'n') {
      keys.insert(r.lname());
      keys.insert(r.lname() + "," + r.fname());
      keys.insert(r.lname() + "," + r.fname() + "QX");
      keys.insert(r.lname() + "QX");
    } else if (kind == 's') {
      for (size_t length = 1; length <= 10 && length <= r.city().size(); ++length)
        keys.insert(r.state() + r.city().substr(0, length));
      keys.insert(r.state() + r.city() + "QX");
      keys.insert(r.state());
    } else {
      keys.insert(r.zip());
      keys.insert(r.zip().substr(0, 4) + "x");
    }
  }
  const std::vector<std::string> outside = {"",       "!",  "A",     "AA", "00000", "~",
                                            "ZZZZZZ", "ZZ", "99999", "C",  "zz"};
  keys.insert(outside.begin(), outside.end());
  return keys;
}

}  // namespace

// Every search and count gives the answer that a reading of the whole file
// gives, and so the same answer at every block size, however the runs of a
// generated callbook (big cities, common names, shared ZIP codes) fall on
// the block boundaries.
TEST(GeneratedCallbookExact, SearchesAndCountsAnswerAsAReadingOfTheWholeFile) {
  const int kBlockSizes[] = {512, 1000, 4096, 0};
  const int kSeed = 7, kManyRecords = 3000;
  for (char kind : std::string("nsz")) {
    SCOPED_TRACE(kind);
    const std::vector<Record> &records = Built(Param{kSeed, 512, kManyRecords}).records.at(kind);
    struct Answer {
      long first, count;
    };
    std::map<std::string, Answer> expected;
    for (const std::string &key : KeysOf(kind, records)) {
      const long first = FirstAnswer(kind, key, records);
      expected[key] = {first, RunLength(kind, key, records, first)};
    }
    for (int blockSize : kBlockSizes) {
      SCOPED_TRACE("block size " + std::to_string(blockSize));
      const Callbook &b = Built(Param{kSeed, blockSize, kManyRecords});
      ASSERT_TRUE(b.records.at(kind) == records);
      JOV db((b.base + kind).c_str());
      ASSERT_EQ(db.getJOVvalid(), 1);
      Failures failures;
      for (const auto &[key, answer] : expected) {
        const int found = db.FindRecord(key.c_str());
        if (found != (answer.first >= 0 ? 1 : 0))
          failures.Add("\"" + key + "\": FindRecord " + std::to_string(found));
        else if (found == 1 && !(Current(db) == records[(size_t)answer.first]))
          failures.Add("\"" + key + "\": found " + Show(Current(db)) + " instead of " +
                       Show(records[(size_t)answer.first]));
        const int count = db.GetCount(key.c_str());
        if (count != answer.count)
          failures.Add("\"" + key + "\": count " + std::to_string(count) + " instead of " +
                       std::to_string(answer.count));
      }
      EXPECT_TRUE(failures.None()) << failures.Report();
    }
  }
}
