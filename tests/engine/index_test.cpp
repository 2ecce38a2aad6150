// The index scan: the order check made at the open, and bisection against the
// pass from the first entry. Two objects open the same files, one of them
// forced onto the pass; every search must leave both in the same state.
#include "index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace {

std::string Folded(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

std::string IndexKey(char kind, const std::string &line) {
  switch (kind) {
    case 'c':
      return fixture::CallKey(line);
    case 'n':
      return fixture::NameKey(line);
    case 's':
      return fixture::StateKey(line);
    default:
      return fixture::ZipKey(line);
  }
}

// Small alphabets, so that keys repeat and neighbours share long prefixes.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  size_t Below(size_t n) { return random_() % n; }
  std::string Word(const char *letters, size_t min, size_t max) {
    std::string word;
    size_t length = min + Below(max - min + 1);
    size_t count = std::char_traits<char>::length(letters);
    for (size_t i = 0; i < length; ++i) word += letters[Below(count)];
    return word;
  }
  // A callsign of one of the usual shapes, padded to six characters.
  std::string Call() {
    std::string call = Word("AKNW", 1, 2) + Word("0129", 1, 1) + Word("ABXYZ", 1, 3);
    return call + std::string(6 - call.size(), ' ');
  }
  std::string Zip() { return Word("019", 5, 5) + (Below(3) == 0 ? "-" + Word("0123", 4, 4) : ""); }
  // Letter case varies, which the comparisons must not see.
  std::string Mixed(std::string text) {
    for (char &c : text)
      if (c >= 'A' && c <= 'Z' && Below(4) == 0) c = (char)(c - 'A' + 'a');
    return text;
  }
  std::string City() {
    const char *const stems[] = {"", "SA", "SAN ", "SANTA "};
    return stems[Below(4)] + Word("AJN ", 1, 10);
  }
  std::string Line() {
    return fixture::Record({Call(), Mixed(Word("BKS", 1, 7)), "", Mixed(Word("AJ", 0, 5)), "",
                            "1970-01-01", "2001-02-03", "2011-02-03", "1 MAIN ST", Mixed(City()),
                            Mixed(Word("CA", 2, 2)), Zip(), "G", "", ""});
  }
  std::mt19937 &random() { return random_; }

 private:
  std::mt19937 random_;
};

// The order in which a database of each kind holds its lines: a sort key.
std::string SortKey(char kind, const std::string &line) {
  if (kind != 'c') return Folded(IndexKey(kind, line));
  uint64_t rank = jovcallkey::CallRank(fixture::CallKey(line).c_str());
  std::string key;
  for (int shift = 40; shift >= 0; shift -= 8) key += (char)((rank >> shift) & 0xff);
  return key;
}

// The lines of a database of the given kind, in its order; a callsign
// database also holds cross-reference lines.
std::vector<std::string> Lines(char kind, Generator &gen, size_t count) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (size_t i = 0; i < count; ++i) {
    std::string line =
        kind == 'c' && gen.Below(12) == 0 ? gen.Call() + "," + gen.Call().substr(0, 5) : gen.Line();
    keyed.emplace_back(SortKey(kind, line), line);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::string> lines;
  for (const auto &entry : keyed) lines.push_back(entry.second);
  return lines;
}

// How the entries of a built index are altered before they are written.
enum class Variant { Built, Repeated, Swapped, LateChange, CountAboveBytes, CountBelowEntries };

struct Layout {
  char kind;
  size_t width;
  Variant variant;
};

// A search key that the text of an entry or of a line stands for.
std::string KeyOfIndexText(char kind, std::string text) {
  text = text.substr(0, text.find('\0'));
  if (kind == 'c') {
    // "K 1ABE" is the key of K1ABE.
    if (text.size() > 1 && text[1] == ' ') text.erase(1, 1);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  if (kind == 'n') {
    size_t blank = text.find(' ');
    if (blank != std::string::npos) text[blank] = ',';
  }
  return text;
}

// Keys equal to entries and to the keys of lines, cut short, between them,
// below the first and above the last.
std::vector<std::string> Keys(char kind, const std::vector<std::string> &lines,
                              const std::string &entries, size_t width, Generator &gen) {
  std::vector<std::string> keys;
  for (size_t at = 0; at + width <= entries.size(); at += width)
    keys.push_back(KeyOfIndexText(kind, entries.substr(at, width)));
  for (const std::string &line : lines) {
    if (gen.Below(2) == 0) continue;
    std::string key = KeyOfIndexText(kind, IndexKey(kind, line));
    keys.push_back(key);
    if (gen.Below(3) == 0) keys.push_back(key.substr(0, 1 + gen.Below(key.size() + 1)));
  }
  for (int i = 0; i < 20; ++i) keys.push_back(KeyOfIndexText(kind, IndexKey(kind, gen.Line())));
  const char *const extremes[] = {"", "A0 ", "!", "0", "Z9~~~", "~~~~~~~~~~~~~~", "\x7f\x7f"};
  keys.insert(keys.end(), std::begin(extremes), std::end(extremes));
  return keys;
}

// Everything a search leaves behind that the rest of the engine can see.
struct Outcome {
  int result;
  int32_t found;
  std::string record;
  long recPtr, eolPtr, idxPtr;
  int32_t blockOffset, blockLen;
  std::string newstr;

  bool operator==(const Outcome &o) const {
    return result == o.result && found == o.found && record == o.record && recPtr == o.recPtr &&
           eolPtr == o.eolPtr && idxPtr == o.idxPtr && blockOffset == o.blockOffset &&
           blockLen == o.blockLen && newstr == o.newstr;
  }
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "result " << o.result << " found " << o.found << " record \"" << o.record
             << "\" recPtr " << o.recPtr << " eolPtr " << o.eolPtr << " idxPtr " << o.idxPtr
             << " blockOffset " << o.blockOffset << " blockLen " << o.blockLen;
}

Outcome Search(JOV &db, const std::string &key) {
  // The key buffer that the callsign search leaves as its comparisons would.
  char *const newstr = Composite("");
  int result = 0;
  switch (db.dbType) {
    case 'c':
      result = db.FindCallsign(key.c_str());
      break;
    case 'n':
      result = db.FindName(key.c_str());
      break;
    case 's':
      result = db.FindState(key.c_str());
      break;
    default:
      result = db.FindZip(key.c_str());
      break;
  }
  return {result,
          db.found,
          db.record,
          db.recPtr - db.dataBlock,
          db.eolPtr - db.dataBlock,
          db.idxPtr - db.idxData,
          db.blockOffset,
          db.blockLen,
          newstr};
}

// Writes the database for a layout; returns the search keys that suit it.
std::vector<std::string> WriteDatabase(const std::string &name, const Layout &layout,
                                       const std::vector<std::string> &lines, size_t blockSize,
                                       Generator &gen) {
  std::string dat = fixture::Dat(lines);
  std::string built = fixture::Index(dat, blockSize, layout.width, [&](const std::string &line) {
    return IndexKey(layout.kind, line);
  });
  std::string entries = built.substr(48);
  const size_t w = layout.width, n = entries.size() / w;
  size_t count = n;
  switch (layout.variant) {
    case Variant::Built:
      break;
    case Variant::Repeated:
      for (size_t i = 0; i + 1 < n; ++i)
        if (gen.Below(3) == 0) entries.replace((i + 1) * w, w, entries.substr(i * w, w));
      break;
    case Variant::Swapped:
      for (int swaps = 0; swaps < 3 && n > 1; ++swaps) {
        size_t a = gen.Below(n), b = gen.Below(n);
        std::string first = entries.substr(a * w, w), second = entries.substr(b * w, w);
        entries.replace(a * w, w, second);
        entries.replace(b * w, w, first);
      }
      break;
    case Variant::LateChange: {
      // Still in order over the first `kept` characters, out of order after
      // them, where only some scans read.
      const size_t kept = 1 + gen.Below(w - 1);
      for (size_t i = 0; i < n; ++i)
        if (gen.Below(3) == 0)
          for (size_t at = kept; at < w; ++at) entries[i * w + at] = "A0Zz~ "[gen.Below(6)];
      break;
    }
    case Variant::CountAboveBytes:
      // Part of one more entry is present; the last whole one runs into it.
      count = n + 7;
      entries += gen.Word("AZ19 ", w / 2 + 1, w / 2 + 1);
      break;
    case Variant::CountBelowEntries:
      count = n / 2;
      break;
  }
  std::string header =
      fixture::Header(std::to_string(blockSize), std::to_string(count), std::to_string(w));
  fixture::Write(name, header + entries, dat);
  return Keys(layout.kind, lines, entries, w, gen);
}

const char *VariantName(Variant v) {
  const char *const names[] = {"built",       "repeated",          "swapped",
                               "late change", "count above bytes", "count below entries"};
  return names[(int)v];
}

TEST(IndexScan, BisectionAndThePassFromTheFirstEntryAgree) {
  const char kinds[] = {'c', 'n', 's', 'z'};
  const size_t fullWidth[] = {6, 34, 13, 6};
  const Variant variants[] = {Variant::Built,           Variant::Repeated,
                              Variant::Swapped,         Variant::LateChange,
                              Variant::CountAboveBytes, Variant::CountBelowEntries};
  for (int k = 0; k < 4; ++k) {
    const char kind = kinds[k];
    int bisected = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      Generator gen(seed * 7919 + (uint32_t)kind);
      const size_t blockSize = 40 + gen.Below(400);
      const std::vector<std::string> lines = Lines(kind, gen, 40 + gen.Below(200));
      for (size_t width : {(size_t)3, (size_t)5, (size_t)8, (size_t)11, fullWidth[k]}) {
        for (Variant variant : variants) {
          SCOPED_TRACE(std::string("kind ") + kind + ", seed " + std::to_string(seed) + ", width " +
                       std::to_string(width) + ", " + VariantName(variant));
          const std::string name = std::string("index_diff") + kind;
          std::vector<std::string> keys =
              WriteDatabase(name, {kind, width, variant}, lines, blockSize, gen);
          JOV bisect(name.c_str(), kind), pass(name.c_str(), kind);
          ASSERT_EQ(bisect.getJOVvalid(), 1);
          pass.idxOrdered = 0;
          bisected += bisect.idxOrdered;
          if (variant == Variant::Built && width == fullWidth[k]) {
            EXPECT_EQ(bisect.idxOrdered, 1);
          }
          for (const std::string &key : keys) {
            Outcome viaPass = Search(pass, key);
            Outcome viaBisection = Search(bisect, key);
            ASSERT_EQ(viaBisection, viaPass) << "key \"" << key << "\"";
            ASSERT_EQ(
                std::memcmp(bisect.dataBlock, pass.dataBlock, bisect.blockSize + JOV_WINDOW_TAIL),
                0)
                << "window after key \"" << key << "\"";
          }
        }
      }
    }
    // Most layouts are in order, so bisection has been exercised.
    EXPECT_GT(bisected, 30) << kind;
  }
}

// Entries as given, NUL-padded to the width; a data file of one line.
JOV Open(const char *name, char kind, const std::vector<std::string> &entries, size_t width,
         const std::string &count = "") {
  std::string bytes;
  for (std::string entry : entries) {
    entry.resize(width, '\0');
    bytes += entry;
  }
  std::string n = count.empty() ? std::to_string(entries.size()) : count;
  fixture::Write(name, fixture::Header("64", n, std::to_string(width)) + bytes,
                 fixture::Dat({fixture::Record({"K1ABE", "SMITH"})}));
  return JOV(name, kind);
}

// Ordered callsign indexes of every size around the samples' spacing (the
// last sample the last entry, or one before it), runs of equal entries
// across samples, and ranks at, between, below and above the entries: the
// scan stops where a pass from the first entry stops.
TEST(IndexScan, CallsignSamplesLeadToThePassesEntry) {
  const long every = jovindex::kSampleEvery;
  for (long count : {1L, every - 1, every, every + 1, every + 2, 2 * every, 2 * every + 1,
                     3 * every - 1, 10 * every + 1, 333L}) {
    std::vector<std::string> entries;
    for (long i = 0; i < count; ++i) {
      // Suffixes AAA, AAB, ... with every fifth repeated: key "K 1" + suffix.
      const long n = i - i / 5;
      std::string suffix = {(char)('A' + n / 676 % 26), (char)('A' + n / 26 % 26),
                            (char)('A' + n % 26)};
      entries.push_back("K 1" + suffix);
    }
    const std::string name = "index_samples" + std::to_string(count);
    JOV db = Open(name.c_str(), 'c', entries, 6);
    ASSERT_EQ(db.getJOVvalid(), 1);
    ASSERT_EQ(db.idxOrdered, 1) << count;
    std::vector<uint64_t> ranks = {0, ~0ull};
    for (long i = 0; i < count; ++i) {
      const uint64_t rank = jovindex::EntryCallRank(db, db.idxData + i * 6);
      ranks.insert(ranks.end(), {rank - 1, rank, rank + 1});
    }
    for (uint64_t rank : ranks) {
      long expected = 0;
      while (expected < count && rank > jovindex::EntryCallRank(db, db.idxData + expected * 6))
        ++expected;
      ASSERT_EQ(jovindex::ScanCallsign(db, rank), expected) << count << " entries, rank " << rank;
      ASSERT_EQ(db.idxPtr, db.idxData + expected * 6);
    }
  }
}

TEST(IndexOrder, CheckedOverWhatEachScanCompares) {
  struct Case {
    char kind;
    std::vector<std::string> entries;
    size_t width;
    int32_t ordered;
  };
  const Case cases[] = {
      // Callsign keys: suffix, then digit, then prefix; letter case does not count.
      {'c', {"K 1ABE", "KA1ABE", "K 2ABE", "W 1XY "}, 6, 1},
      {'c', {"KA1ABE", "K 1ABE"}, 6, 0},
      {'c', {"K 1ABE", "k 1abe", "K 1ABE"}, 6, 1},
      {'c', {"K 1ABEZZ", "K 1ABEAA"}, 8, 1},  // six characters count
      // A NUL ends a view: what follows it in the next entry does not count.
      {'c', {"K 1", "K 1"}, 4, 1},
      {'c', {"K 1AB ", "K 1AB"}, 8, 0},
      // Width 3: each view runs on into the next entry ("K 1ABE" and "ABE").
      {'c', {"K 1", "ABE", "W 1"}, 3, 0},
      // Names over the whole width, which a later entry's bytes may fill.
      {'n', {"BAKER ANN", "baker ann", "BAKER BOB"}, 34, 1},
      {'n', {"BAKER BOB", "BAKER ANN"}, 34, 0},
      {'n', {"AB", "AB"}, 2, 1},        // views ABAB and AB, equal over two
      {'n', {"AB", "AB", "AA"}, 2, 0},  // views ABABAA, ABAA, AA
      // State and city over 12 characters, ZIP codes over 5.
      {'s', {"CASAN JOSEXZ", "CASAN JOSEXA"}, 13, 0},
      {'s', {"CASAN JOSEXYZ", "CASAN JOSEXYA"}, 13, 1},
      {'s', {"CA", "CASAN", "ca"}, 13, 0},
      {'z', {"12345-9", "12345-1", "12346"}, 7, 1},
      {'z', {"12346", "12345"}, 6, 0},
      {'z', {"123", "124"}, 3, 1},  // views 12312 and 124
      // None or one entry is in order; kinds without a search never are.
      {'z', {}, 6, 1},
      {'c', {"W 1XY "}, 6, 1},
      {'x', {"K 1ABE", "W 1XY "}, 6, 0},
      {'x', {}, 6, 0},
  };
  int n = 0;
  for (const Case &c : cases) {
    std::string name = "index_order" + std::to_string(n++);
    SCOPED_TRACE(name + " kind " + c.kind);
    JOV db = Open(name.c_str(), c.kind, c.entries, c.width);
    ASSERT_EQ(db.getJOVvalid(), 1);
    EXPECT_EQ(db.idxOrdered, c.ordered);
  }
}

TEST(IndexOrder, OnlyLoadedEntriesCount) {
  // The header claims three entries; the third, out of order, is cut off...
  std::string entries = std::string("K 1ABE") + "W 1XY " + "A 1AA";
  fixture::Write("index_loadedc", fixture::Header("64", "3", "6") + entries, "K1ABE\n");
  JOV cut("index_loadedc");
  EXPECT_EQ(cut.idxEntries, 2);
  EXPECT_EQ(cut.idxOrdered, 1);
  // ...or not counted.
  fixture::Write("index_countedc", fixture::Header("64", "2", "6") + entries + "A", "K1ABE\n");
  JOV uncounted("index_countedc");
  EXPECT_EQ(uncounted.idxEntries, 2);
  EXPECT_EQ(uncounted.idxOrdered, 1);
}

}  // namespace
