// Writes the seed inputs of the engine fuzz target into a folder: the kinds of
// database pair the engine tests build (callsign, name, state and ZIP
// databases, cross-references, long and short lines, a last line without a
// newline, damaged headers), each with a program of searches by keys cut from
// its own lines. Built and run by fuzz/run.sh --seeds.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "format.h"

namespace {

const std::string kMark = "\n#JOV#\n";

using fixture::PaddedCall;
using fixture::Record;

std::vector<std::string> CallLines() {
  return {Record({PaddedCall("K1ABE"), "BAKER", "m", "ANN", "s", "19600101", "20210101", "20310101",
                  "2 OAK AVE", "SACRAMENTO", "CA", "95814", "G", "WA1ZZ", "TX"}),
          "KB1AA ,K1ABE",
          Record({PaddedCall("KA1ABE"), "Baker", "m", "Bob", "s", "", "", "", "", "SAN JOSE", "CA",
                  "95101", "A", "", ""}),
          Record({PaddedCall("K2ABE"), "LEE", "m", "ZOE", "s", "", "", "", "", "AUSTIN", "TX",
                  "73301", "E", "", ""}),
          Record({"K1ABE", "ADAMS", "", "AL"}),
          Record({PaddedCall("W1XY"), "YOUNG", "m", "AMY", "s", "", "", "", "", "SEATTLE", "WA",
                  "98101-1234", "X", "", "A"}),
          "W1XY,K1ABE",
          Record({"KA1XYZ", "ZED"})};
}

std::vector<std::string> NameLines() {
  return {Record({PaddedCall("W5A"), "ADAMS", "m", "", "s"}),
          Record({PaddedCall("K1ABE"), "BAKER", "m", "ALAN", "s", "", "", "", "", "SAN JOSE", "CA",
                  "95101"}),
          Record({PaddedCall("K2ABE"), "BAKER", "m", "ANN", "s", "", "", "", "", "SAN DIEGO", "CA",
                  "92101"}),
          Record({PaddedCall("K3ABE"), "Baker", "m", "ANNE", "s"}),
          Record({PaddedCall("K4ABE"), "BAKER", "m", "BOB", "s"}),
          "SHORT,LINE,14",
          Record({PaddedCall("K5ABE"), "BAKER", "m", "ZOE", "s"}),
          Record({PaddedCall("K6ABE"), "BAKERMAN", "m", "ANN", "s"}),
          Record({PaddedCall("K7ABE"), "YOUNG", "m", std::string(40, 'Q'), "s"})};
}

std::vector<std::string> StateLines() {
  return {
      Record({PaddedCall("K1AA"), "A", "m", "B", "s", "", "", "", "", "AUSTIN", "TX", "73301"}),
      Record({PaddedCall("K1AB"), "A", "m", "B", "s", "", "", "", "", "SACRAMENTO", "CA", "95814"}),
      Record({PaddedCall("K1AC"), "A", "m", "B", "s", "", "", "", "", "SAN DIEGO", "CA", "92101"}),
      Record(
          {PaddedCall("K1AD"), "A", "m", "B", "s", "", "", "", "", "SAN FRANCISCO", "CA", "94101"}),
      Record({PaddedCall("K1AE"), "A", "m", "B", "s", "", "", "", "", "SAN JOSE", "ca", "95101"}),
      Record({PaddedCall("K1AF"), "A", "m", "B", "s", "", "", "", "", "MIAMI", "FL", "33101"}),
      Record({PaddedCall("K1AG"), "A", "m", "B", "s", "", "", "", "", "DALLAS", "TX", "75201"})};
}

std::vector<std::string> ZipLines() {
  return {Record({PaddedCall("K1AA"), "A", "m", "B", "s", "", "", "", "", "", "", "12344"}),
          Record({PaddedCall("K1AB"), "A", "m", "B", "s", "", "", "", "", "", "", "12345"}),
          Record({PaddedCall("K1AC"), "A", "m", "B", "s", "", "", "", "", "", "", "12345-6789"}),
          Record({PaddedCall("K1AD"), "A", "m", "B", "s", "", "", "", "", "", "", "1234a"}),
          Record({PaddedCall("K1AE"), "A", "m", "B", "s", "", "", "", "", "", "", "12347"}),
          Record({PaddedCall("K1AF"), "A", "m", "B", "s"}),
          Record({PaddedCall("K1AG"), "A", "m", "B", "s", "", "", "", "", "", "", "99999"})};
}

// Searches by every shape of key cut from every line, a count, steps to the
// end, both summaries, a few literal keys and a far block read.
std::string Program(size_t lines, const std::vector<std::string> &literals) {
  std::string p;
  for (size_t i = 0; i < lines; ++i) {
    for (char shape = 0; shape < 16; ++shape) p += {1, (char)i, shape, 2, 4, 1, 6, 7, 8};
    p += {3, (char)i, 4, 3, 3, (char)i, 6, 0};
  }
  for (const auto &key : literals) {
    p += {0, (char)key.size()};
    p += key;
    p += {4, 3, 2, (char)key.size()};
    p += key;
  }
  p += {9, 1, 10, 4, 2, 15, 7, 8};
  p += {9, 0, (char)0xff, (char)0xff, (char)0xff, (char)0x7f, 12, 4, 1};
  p += {0, (char)255, 0, 'A', 5, 7, 8, 10, 1, 0, 0, 11, 4, 'K', '1', 'A', 'B', 2, 'A', 'B', 0};
  return p;
}

std::string Input(uint8_t flags, char kind, const std::string &idx, const std::string &dat,
                  const std::string &program) {
  std::string s;
  s += (char)flags;
  s += kind;
  return s + idx + kMark + dat + kMark + program;
}

void Save(const std::string &dir, const std::string &name, const std::string &bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace

// Programs for the script-level target, in its encoding of choices (see
// tcl_fuzz.cpp): for each kind, the procedural commands on a handle, then the
// class command's forms and every method of an object command.
void SaveTclSeeds(const std::string &dir) {
  mkdir(dir.c_str(), 0755);
  const char kKeyOf[] = {1, 10, 17, 22, 0};  // K1ABE, BAKER, CA, 95101, W1XY
  const char kOtherKey[] = {6, 11, 18, 23, 8};
  for (char kind = 0; kind < 5; ++kind) {
    std::string p;
    auto proc = [&](char command, std::string words) { p += std::string{0, command, 0} + words; };
    const std::string live = {0, 0}, base = {5, 3, kind}, key = {6, kKeyOf[(int)kind]};
    proc(0, base);
    proc(3, live + key);
    for (char c = 4; c < 22; ++c)
      proc(c, c == 6 ? live + std::string{6, kOtherKey[(int)kind]} : live);
    proc(3, live + std::string{9, 3, 1});  // a very long key
    proc(1, live);
    proc(2, {2, 0});                                        // the destroyed object's handle
    proc(1, {4, 1});                                        // delete_JOV NULL
    p += std::string{6, 2, 14, 0} + base + std::string{0};  // JOV obj0 <base>
    for (char m = 0; m < 20; ++m) {
      p += std::string{9, 0, 1, 1, m};
      if (m == 1 || m == 4) p += key;
    }
    p += std::string{9, 0, 1, 0, 11, 20, 1};                       // cget -this
    p += std::string{9, 0, (char)200, 0, 11, 22, 2, 10, 1, 4, 1};  // configure with words
    p += std::string{9, 0, 1, 0, 11, 25};                          // the invalid method "c"
    p += std::string{9, 0, 0};                                     // no method
    p += std::string{6, 2, 10, 1, 0, 0, 0};                        // JOV -this <live handle>
    p += std::string{6, 2, 10, 0} + base + std::string{0};         // JOV -args <base>
    p += std::string{6, 3, 14, 1, 10, 1, 0, 0, 0};                 // JOV obj1 -this <live handle>
    p += std::string{14, 0, 15, 0};  // delete a command; a new interpreter
    Save(dir, "kind-" + std::to_string((int)kind), p);
  }
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  SaveTclSeeds(argv[2]);
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);

  struct Db {
    const char *name;
    uint8_t kindFlag;
    std::vector<std::string> lines;
    std::function<std::string(const std::string &)> key;
    size_t width;
    std::vector<std::string> literals;
  };
  const Db dbs[] = {
      {"call",
       0,
       CallLines(),
       fixture::CallKey,
       6,
       {"K1ABE", "k1abe", "K1", "ABC", "W1XY", "KB1AA", "ZZ9ZZZ", "A0"}},
      {"name",
       1,
       NameLines(),
       fixture::NameKey,
       16,
       {"BAKER", "BAKER,AN", "BAKER,ANN", "BAKER, ANN", "BAKER,", "", "BAK", "ZZZ"}},
      {"state",
       2,
       StateLines(),
       fixture::StateKey,
       12,
       {"CA", "CASAN", "C", "CASAN DIEGO", "TX", "ca", "ZZ"}},
      {"zip",
       3,
       ZipLines(),
       fixture::ZipKey,
       5,
       {"12345", "12345-6789", "1234", "12346", "1234A", "99999"}},
  };
  int n = 0;
  for (const Db &db : dbs) {
    std::string dat = fixture::Dat(db.lines);
    const size_t kLargest = (size_t)jovformat::kBlockSizeMax;
    for (size_t blockSize : {kLargest, (size_t)128, (size_t)64, (size_t)16}) {
      std::string idx = fixture::Index(dat, blockSize, db.width, db.key);
      Save(dir, std::string(db.name) + "-" + std::to_string(blockSize),
           Input(db.kindFlag, 'q', idx, dat, Program(db.lines.size(), db.literals)));
    }
    std::string idx = fixture::Index(dat, 64, db.width, db.key);
    // A last line without its newline; the pair under the second prefix.
    Save(dir, std::string(db.name) + "-no-final-newline",
         Input(db.kindFlag | 0x20, 'q', idx, dat.substr(0, dat.size() - 1),
               Program(db.lines.size(), db.literals)));
    // A line of 600 characters in the middle.
    std::vector<std::string> longer = db.lines;
    longer.insert(longer.begin() + 2, longer[1] + std::string(600, 'L'));
    std::string longDat = fixture::Dat(longer);
    Save(dir, std::string(db.name) + "-long-line",
         Input(db.kindFlag, 'q', fixture::Index(longDat, 64, db.width, db.key), longDat,
               Program(longer.size(), db.literals)));
    ++n;
  }
  // Damaged headers: each field missing, zero, negative, too large, or
  // describing more entries than the file holds.
  std::string dat = fixture::Dat(CallLines());
  const std::vector<std::vector<std::string>> headers = {
      {"0", "1", "6"},     {"32768", "1", "6"}, {"-1", "1", "6"},         {"1", "1", "6"},
      {"32767", "1", "6"}, {"", "1", "6"},      {"64", "", "6"},          {"64", "1", ""},
      {"64", "1", "0"},    {"64", "1", "-6"},   {"64", "9999", "6"},      {"64", "-5", "6"},
      {" +64", "2", "6"},  {"64x", "1x", "6x"}, {"2147483648", "1", "6"}, {"64", "3", "1"}};
  int h = 0;
  for (const auto &f : headers) {
    std::string idx = fixture::Header(f[0], f[1], f[2]) + "K 1ABEW 1XY ";
    Save(dir, "header-" + std::to_string(h++),
         Input(0, 'q', idx, dat, Program(4, {"K1ABE", "W1XY"})));
  }
  Save(dir, "short-index", Input(0, 'q', std::string(20, '1'), dat, Program(2, {"K1ABE"})));
  Save(dir, "no-index", Input(0x08, 'q', "", dat, Program(1, {"K1ABE"})));
  Save(dir, "no-data",
       Input(0x10, 'q', fixture::Header("64", "1", "6"), "", Program(1, {"K1ABE"})));
  Save(dir, "shadowed",
       Input(0x60, 'q', fixture::Index(dat, 64, 6, fixture::CallKey), dat, Program(2, {"K1ABE"})));
  Save(dir, "other-kind",
       Input(0x04, 'x', fixture::Index(dat, 64, 6, fixture::CallKey), dat, Program(3, {"K1ABE"})));
  Save(dir, "long-name",
       Input(0x80, 'q', fixture::Index(dat, 64, 6, fixture::CallKey), dat, Program(1, {"K1ABE"})));
  return 0;
}
