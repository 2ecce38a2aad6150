// jovgen: writes fictional licensee records, the input of jovmkdb, to
// standard output.
//
//   jovgen [-n COUNT] [-s SEED] [-x XREFS]
//
// COUNT record lines (default 1000) and XREFS cross-reference lines (default
// one per hundred records), interleaved, all drawn from SEED (default 1): the
// same arguments always give the same bytes. Every name, street and city is
// put together from invented syllables; only the state codes are real.
//
// What the output guarantees, which the tests rely on:
//  - every callsign (cross-references included) has a key of its own, and the
//    first six records take the six shapes 1x1, 1x2, 1x3, 2x1, 2x2, 2x3;
//  - last names hold no blank, last and first names at most 16 characters;
//  - the cities of one state differ in their first three letters, so a state
//    and city key that agrees with another city over five characters is that city;
//  - every ZIP code has five digits, some followed by "-" and four more.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const char kUsage[] = "usage: jovgen [-n COUNT] [-s SEED] [-x XREFS]\n";

// splitmix64: small, fast, and the same sequence everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return (int)(Next() % (uint64_t)n); }
  bool Percent(int p) { return Below(100) < p; }
  // Low indices come up more often, so that some names repeat.
  int Skewed(int n) {
    int a = Below(n), b = Below(n);
    return a < b ? a : b;
  }
  template <size_t N>
  const char *Pick(const char *const (&table)[N]) {
    return table[Below((int)N)];
  }

 private:
  uint64_t state_;
};

const char *const kLastStart[] = {"BRO", "CAV", "DRU", "ELD", "FARN", "GOV", "HAL", "IVR",
                                  "JUR", "KAL", "LOV", "MIR", "NAV",  "OST", "PRU", "QUEL",
                                  "RIV", "SAV", "TOR", "ULM", "VEX",  "WIL", "YAR", "ZOR"};
const char *const kLastMiddle[] = {"", "", "A", "E", "I", "O", "EN", "AR", "IL", "OM"};
const char *const kLastEnd[] = {"BY",  "DEN", "GAN", "KIN", "LEY",  "MAR", "NIK",
                                "ROW", "SEN", "TON", "VIK", "WICK", "ZIK"};
const char *const kFirstStart[] = {"AL", "BE", "CA", "DO", "EL", "FI", "GA", "HE", "IO", "JA",
                                   "KE", "LI", "MA", "NO", "OR", "PA", "RE", "SI", "TA", "VE"};
const char *const kFirstEnd[] = {"NA", "RO", "LIN", "VA", "DEN", "TH", "RA", "MO", "SA", "NEL"};
const char *const kSuffixes[] = {"JR", "SR", "II", "III"};
const char *const kStreetTypes[] = {"ST", "AVE", "RD", "LN", "DR", "CT", "WAY", "PL", "BLVD"};
const char *const kClasses[] = {"E", "E", "A", "G", "G", "G", "T", "T", "N", "P"};

struct State {
  const char *code;
  int zipBase;
  const char *cities[6];
};

const State kStates[] = {
    {"CA", 93100, {"SAN ALDRETO", "VORELLA", "PALOMINE", "OCOTEPA", "BRISANDA", "CEDROVILLE"}},
    {"TX", 76400, {"LAREDANO", "BRAZITO", "MESQUEL", "PECANVILLE", "SALTORO", "DUNMORAN"}},
    {"OH", 44700, {"KELTONBURG", "ASHVALE", "MARLOW CREEK", "TIPPENDALE", "ORRSVILLE", "GRANBEY"}},
    {"NY", 13200, {"HUDSONIA", "PORT KESSLIN", "ALDERMOOR", "BRINEWATER", "CATSKELL", "WYNDERLO"}},
    {"FL", 32900, {"PALMETTA", "CORALINE", "KEY VESPER", "OSPRINE", "MANGROVE BAY", "SABALO"}},
    {"WA", 98600, {"CEDARMERE", "PUGETTA", "SKAGAMISH", "TALLOW FALLS", "RAINBECK", "OLYMPIO"}},
};

// Callsign shapes: prefix letters x suffix letters.
struct Shape {
  int prefix, suffix;
};
const Shape kShapes[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
// How often each shape is drawn, in percent, in kShapes order.
const int kShapeWeights[] = {2, 8, 30, 5, 15, 40};

std::string Letter(Random &random) { return std::string(1, (char)('A' + random.Below(26))); }

std::string Prefix(Random &random, int letters) {
  static const char kFirst[] = "KNW";
  static const char kSecondFirst[] = "AKNW";
  if (letters == 1) return std::string(1, kFirst[random.Below(3)]);
  char first = kSecondFirst[random.Below(4)];
  // Two-letter prefixes that begin with A run only from AA to AL.
  char second = (char)('A' + random.Below(first == 'A' ? 12 : 26));
  return std::string{first, second};
}

std::string Callsign(Random &random, const Shape &shape) {
  std::string call = Prefix(random, shape.prefix);
  call += (char)('0' + random.Below(10));
  for (int i = 0; i < shape.suffix; ++i) call += Letter(random);
  return call;
}

const Shape &RandomShape(Random &random) {
  int roll = random.Below(100);
  for (size_t i = 0; i < sizeof kShapes / sizeof kShapes[0]; ++i) {
    if (roll < kShapeWeights[i]) return kShapes[i];
    roll -= kShapeWeights[i];
  }
  return kShapes[5];
}

// Every callsign written so far; these shapes have one key per callsign.
class CallsignPool {
 public:
  // A new callsign, of `shape` when it is not yet crowded, else of any shape.
  std::string Fresh(Random &random, const Shape &shape) {
    for (int attempt = 0;; ++attempt) {
      std::string call = Callsign(random, attempt < 8 ? shape : RandomShape(random));
      if (taken_.insert(call).second) return call;
    }
  }

 private:
  std::unordered_set<std::string> taken_;
};

std::string Capitalised(const std::string &upper) {
  std::string text = upper;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = (char)(text[i] - 'A' + 'a');
  return text;
}

std::string LastName(Random &random) {
  int n = sizeof kLastStart / sizeof kLastStart[0];
  std::string name = kLastStart[random.Skewed(n)];
  name += random.Pick(kLastMiddle);
  name += random.Pick(kLastEnd);
  return name;
}

std::string FirstName(Random &random) {
  std::string name = random.Pick(kFirstStart);
  if (random.Percent(40)) name += random.Pick(kFirstStart);
  name += random.Pick(kFirstEnd);
  return name;
}

std::string Date(int year, Random &random) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, 1 + random.Below(12),
                1 + random.Below(28));
  return text;
}

std::string Street(Random &random) {
  if (random.Percent(8)) return "PO BOX " + std::to_string(100 + random.Below(9900));
  std::string street = std::to_string(1 + random.Below(9899)) + " ";
  street += random.Pick(kLastStart);
  street += random.Pick(kFirstEnd);
  if (random.Percent(50)) {
    street += " ";
    street += random.Pick(kLastEnd);
  }
  street += " ";
  street += random.Pick(kStreetTypes);
  if (random.Percent(25)) street += " APT " + std::to_string(1 + random.Below(40));
  return street;
}

std::string Zip(const State &state, int city, Random &random) {
  char text[32];
  int zip = state.zipBase + city * 17 + random.Below(6);
  if (random.Percent(30))
    std::snprintf(text, sizeof text, "%05d-%04d", zip, random.Below(10000));
  else
    std::snprintf(text, sizeof text, "%05d", zip);
  return text;
}

std::string Record(Random &random, const std::string &call) {
  std::string last = LastName(random), first = FirstName(random);
  // A few names are written in mixed case, which the searches fold.
  if (random.Percent(5)) {
    last = Capitalised(last);
    first = Capitalised(first);
  }
  const State &state = kStates[random.Skewed(sizeof kStates / sizeof kStates[0])];
  int city = random.Skewed(6);
  int licensed = 1995 + random.Below(29);
  std::string efdate = Date(licensed, random);
  std::string expdate = std::to_string(licensed + 10) + efdate.substr(4);
  std::string priorCall, priorClass;
  if (random.Percent(30)) {
    priorCall = Callsign(random, kShapes[random.Below(6)]);
    priorClass = random.Pick(kClasses);
  }
  std::vector<std::string> fields = {call,
                                     last,
                                     random.Percent(40) ? Letter(random) : "",
                                     first,
                                     random.Percent(4) ? random.Pick(kSuffixes) : "",
                                     Date(licensed - 14 - random.Below(60), random),
                                     efdate,
                                     expdate,
                                     Street(random),
                                     state.cities[city],
                                     state.code,
                                     Zip(state, city, random),
                                     random.Pick(kClasses),
                                     priorCall,
                                     priorClass};
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += fields[i];
  }
  return line;
}

bool ParseCount(const char *text, long *out) {
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 100000000) return false;
  *out = value;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  long count = 1000, seed = 1, xrefs = -1;
  int opt;
  while ((opt = getopt(argc, argv, "n:s:x:")) != -1) {
    bool ok = opt == 'n'   ? ParseCount(optarg, &count)
              : opt == 's' ? ParseCount(optarg, &seed)
              : opt == 'x' ? ParseCount(optarg, &xrefs)
                           : false;
    if (!ok) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (optind != argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (xrefs < 0) xrefs = count / 100;

  Random random((uint64_t)seed);
  CallsignPool pool;
  std::vector<std::string> calls;
  calls.reserve((size_t)count);
  std::string out;
  long xrefsLeft = xrefs;
  for (long i = 0; i < count; ++i) {
    const Shape &shape = i < 6 ? kShapes[i] : RandomShape(random);
    calls.push_back(pool.Fresh(random, shape));
    out += Record(random, calls.back());
    out += '\n';
    // Spread the cross-references evenly over the records; each refers to a
    // record already written. With no records there is nothing to refer to.
    while (xrefsLeft > 0 && random.Below((int)(count - i)) < xrefsLeft) {
      out += pool.Fresh(random, kShapes[random.Below(6)]) + "," + calls[random.Below((int)i + 1)];
      out += '\n';
      --xrefsLeft;
    }
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("jovgen: standard output");
    return 1;
  }
  return 0;
}
