// jovgen: writes fictional licensee records, the input of jovmkdb, to
// standard output.
//
//   jovgen [-n COUNT] [-s SEED] [-x XREFS]
//
// COUNT record lines (default 1000) and XREFS cross-reference lines (default
// one per hundred records), interleaved, all drawn from SEED (default 1): the
// same arguments always give the same bytes.
//
// The country is made up first, from the seed, so that lookups by place meet
// the spread of a national callbook: the 50 states and DC, by their real
// two-letter codes, each holding a share of the licensees after a rough share
// of the population; 20 to 150 cities per state, a few large and many small;
// about 40,000 ZIP codes, each belonging to one city, those of a state within
// that state's real three-digit ZIP prefixes; 30% of the records add "-" and
// four digits to their ZIP code. Every name, street and city is put together
// from invented syllables; only the state codes and the ZIP prefixes are real.
// Record lines run to about 130 characters on average.
//
// The runs a real callbook is made of are there too: the largest cities hold
// thousands of records, the cities of a state share beginnings (SAN, SAN
// TOVER, SANTA BRELL, PORT, PORTLAND, FORT MERWICK), the commonest last names
// fill thousands of lines, a few hundred last and first name pairs repeat
// dozens to hundreds of times, some last and first names are two words, and
// the main ZIP code of a big city is shared by hundreds of records.
//
// What the output guarantees, which the tests rely on:
//  - every callsign (cross-references included) has a key of its own, and the
//    first six records take the six shapes 1x1, 1x2, 1x3, 2x1, 2x2, 2x3;
//  - last and first names of one or two words, at most 16 characters;
//  - the cities of one state differ, but one may begin another;
//  - every ZIP code has five digits, some followed by "-" and four more;
//  - no field holds a comma, and no record line passes 200 characters.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "random.h"

namespace {

const char kUsage[] = "usage: jovgen [-n COUNT] [-s SEED] [-x XREFS]\n";

// Indices drawn with chances in proportion to their weights.
class WeightedChoice {
 public:
  WeightedChoice() = default;
  explicit WeightedChoice(const std::vector<double> &weights) {
    double sum = 0;
    for (double weight : weights) cumulative_.push_back(sum += weight);
  }
  size_t Draw(Random &random) const {
    double x = random.Unit() * cumulative_.back();
    size_t i =
        (size_t)(std::upper_bound(cumulative_.begin(), cumulative_.end(), x) - cumulative_.begin());
    return std::min(i, cumulative_.size() - 1);
  }

 private:
  std::vector<double> cumulative_;
};

// A few common items and many rare ones: rank r weighs 1 / (r + 1 + flatness).
// The larger the flatness, the smaller the share of the most common.
std::vector<double> RankWeights(size_t count, double flatness) {
  std::vector<double> weights(count);
  for (size_t r = 0; r < count; ++r) weights[r] = 1.0 / ((double)r + 1.0 + flatness);
  return weights;
}

// ---------------------------------------------------------------------------
// Syllables.

const char *const kOnsets[] = {"B",  "BR", "C",  "CH", "CL", "CR", "D", "DR", "F", "FR", "G", "GL",
                               "GR", "H",  "J",  "K",  "KR", "L",  "M", "N",  "P", "PR", "R", "S",
                               "SC", "SH", "ST", "T",  "TH", "TR", "V", "W",  "Y", "Z"};
const char *const kVowels[] = {"A", "E", "I", "O", "U", "A",  "E",  "O", "I",
                               "A", "E", "O", "U", "Y", "AI", "EA", "OU"};
const char *const kMiddles[] = {"B",  "D",  "G",  "K",  "L",  "LL", "M",  "N",  "ND",
                                "NG", "NT", "R",  "RB", "RD", "RL", "RM", "RN", "RR",
                                "RT", "S",  "SS", "ST", "T",  "TT", "V",  "Z"};
const char *const kSurnameEnds[] = {
    "N",    "R",   "S",   "T",   "Y",  "LE",  "LEY", "LL",  "TON", "SON", "MAN", "BERG", "WELL",
    "FORD", "BY",  "KIN", "ER",  "EN", "ICK", "OCK", "ARD", "ETT", "INS", "OW",  "EY",   "ELL",
    "ISH",  "ANT", "AND", "ORE", "IG", "ACH", "ETZ", "SKI", "OV",  "INI", "EZ",  "ES",   "AS"};
const char *const kFirstEnds[] = {"",     "N",   "L",    "R",   "NA",  "NE", "LA", "RA",
                                  "RO",   "TH",  "S",    "SA",  "DA",  "NY", "LY", "RIE",
                                  "ELLE", "INA", "ETTE", "IAN", "ION", "US", "IS", "AS",
                                  "ON",   "EL",  "AM",   "O",   "A",   "Y",  "IE"};
const char *const kPlaceEnds[] = {"TON",   "VILLE", "BURG",  "FIELD", "FORD",  "DALE",  "WOOD",
                                  "MONT",  "LAND",  "HAVEN", "MOOR",  "STEAD", "BROOK", "BY",
                                  "WICK",  "MERE",  "PORT",  "RIDGE", "CREST", "HURST", "VIEW",
                                  "SHIRE", "LEY",   "TOWN",  "DON",   "WATER", "GATE",  "STON"};
const char *const kCityLeads[] = {"NEW",   "PORT",  "FORT",  "MOUNT", "LAKE", "EAST", "WEST",
                                  "NORTH", "SOUTH", "SAINT", "GLEN",  "OLD",  "SAN",  "SANTA"};
const char *const kCityTails[] = {"SPRINGS", "FALLS", "CITY",   "HEIGHTS", "JUNCTION", "CREEK",
                                  "HARBOR",  "HILLS", "CENTER", "LAKE",    "VALLEY",   "GROVE"};

bool StartsWithVowel(const char *text) { return *text && std::strchr("AEIOUY", *text); }

// An onset, a vowel, `middles` more syllables, and one of `endings`; an
// ending that begins with a vowel gets a consonant before it.
template <size_t N>
std::string Word(Random &random, int middles, const char *const (&endings)[N]) {
  std::string word = random.Pick(kOnsets);
  word += random.Pick(kVowels);
  for (int i = 0; i < middles; ++i) {
    word += random.Pick(kMiddles);
    word += random.Pick(kVowels);
  }
  const char *ending = random.Pick(endings);
  if (StartsWithVowel(ending)) word += random.Pick(kMiddles);
  return word + ending;
}

int SomeMiddles(Random &random) {
  int roll = random.Below(20);
  return roll < 5 ? 0 : roll < 16 ? 1 : 2;
}

// `count` different words from `make`, each of `minLength` to `maxLength`
// characters, in the order made: with RankWeights, the first are the common ones.
template <typename Make>
std::vector<std::string> DistinctWords(Random &random, size_t count, size_t minLength,
                                       size_t maxLength, Make make) {
  std::vector<std::string> words;
  std::unordered_set<std::string> seen;
  while (words.size() < count) {
    std::string word = make(random);
    if (word.size() < minLength || word.size() > maxLength || !seen.insert(word).second) continue;
    words.push_back(word);
  }
  return words;
}

// ---------------------------------------------------------------------------
// The country.

struct StateFacts {
  const char *code;
  int population;         // in tens of thousands, roughly
  int zipFirst, zipLast;  // the state's three-digit ZIP prefixes, a range
};

const StateFacts kStates[] = {
    {"AL", 502, 350, 369},  {"AK", 73, 995, 999},   {"AZ", 715, 850, 865},  {"AR", 301, 716, 729},
    {"CA", 3954, 900, 961}, {"CO", 577, 800, 816},  {"CT", 361, 60, 69},    {"DE", 99, 197, 199},
    {"DC", 69, 200, 205},   {"FL", 2154, 320, 349}, {"GA", 1071, 300, 319}, {"HI", 146, 967, 968},
    {"ID", 184, 832, 838},  {"IL", 1281, 600, 629}, {"IN", 679, 460, 479},  {"IA", 319, 500, 528},
    {"KS", 294, 660, 679},  {"KY", 451, 400, 427},  {"LA", 466, 700, 714},  {"ME", 136, 39, 49},
    {"MD", 618, 206, 219},  {"MA", 703, 10, 27},    {"MI", 1008, 480, 499}, {"MN", 571, 550, 567},
    {"MS", 296, 386, 397},  {"MO", 615, 630, 658},  {"MT", 108, 590, 599},  {"NE", 196, 680, 693},
    {"NV", 310, 889, 898},  {"NH", 138, 30, 38},    {"NJ", 929, 70, 89},    {"NM", 212, 870, 884},
    {"NY", 2020, 100, 149}, {"NC", 1044, 270, 289}, {"ND", 78, 580, 588},   {"OH", 1180, 430, 459},
    {"OK", 396, 730, 749},  {"OR", 424, 970, 979},  {"PA", 1300, 150, 196}, {"RI", 110, 28, 29},
    {"SC", 512, 290, 299},  {"SD", 89, 570, 577},   {"TN", 691, 370, 385},  {"TX", 2915, 750, 799},
    {"UT", 327, 840, 847},  {"VT", 64, 50, 59},     {"VA", 863, 220, 246},  {"WA", 771, 980, 994},
    {"WV", 179, 247, 268},  {"WI", 589, 530, 549},  {"WY", 58, 820, 831},
};

const int kZipTarget = 40200;  // some states' prefixes hold fewer: ~40,000 in all
const int kCitiesMin = 20, kCitiesExtra = 130;
const size_t kCityMax = 22;

struct City {
  std::string name;
  std::vector<int> zips;
};

struct State {
  const StateFacts *facts;
  std::vector<City> cities;
  WeightedChoice cityChoice;
};

// A lead alone (SAN, PORT), a lead run into a place ending (PORTLAND), a lead
// and a word (SANTA ROSA), or a word alone; the first three begin one another.
std::string CityName(Random &random) {
  const int roll = random.Below(100);
  if (roll < 4) return random.Pick(kCityLeads);
  if (roll < 10) {
    std::string name = random.Pick(kCityLeads);
    return name + random.Pick(kPlaceEnds);
  }
  std::string name;
  if (roll < 35) name = std::string(random.Pick(kCityLeads)) + " ";
  name += Word(random, random.Percent(60) ? 1 : 0, kPlaceEnds);
  if (random.Percent(30)) name += std::string(" ") + random.Pick(kCityTails);
  return name;
}

std::vector<std::string> CityNames(Random &random, size_t count) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  while (names.size() < count) {
    std::string name = CityName(random);
    if (name.size() > kCityMax || !seen.insert(name).second) continue;
    names.push_back(name);
  }
  return names;
}

// `count` different five-digit codes under the state's prefixes, ascending.
std::vector<int> StateZips(Random &random, const StateFacts &facts, size_t count) {
  std::vector<int> codes;
  for (int code = facts.zipFirst * 100; code <= facts.zipLast * 100 + 99; ++code)
    codes.push_back(code);
  for (size_t i = 0; i < count; ++i)
    std::swap(codes[i], codes[i + (size_t)random.Below((int)(codes.size() - i))]);
  codes.resize(count);
  std::sort(codes.begin(), codes.end());
  return codes;
}

// How many of the state's codes each city gets: one at least, the rest in
// proportion to the city's weight, what rounding leaves to the largest.
std::vector<size_t> ZipShares(const std::vector<double> &weights, size_t zips) {
  double total = 0;
  for (double weight : weights) total += weight;
  size_t extra = zips - weights.size(), given = 0;
  std::vector<size_t> shares(weights.size());
  for (size_t i = 0; i < weights.size(); ++i) {
    shares[i] = 1 + (size_t)((double)extra * weights[i] / total);
    given += shares[i];
  }
  shares[0] += zips - given;
  return shares;
}

State MakeState(Random &random, const StateFacts &facts, int largestPopulation,
                double zipsPerWeight) {
  State state;
  state.facts = &facts;
  size_t cities =
      (size_t)(kCitiesMin +
               std::lround(kCitiesExtra * std::sqrt((double)facts.population / largestPopulation)));
  size_t capacity = (size_t)(facts.zipLast - facts.zipFirst + 1) * 100;
  size_t zips = (size_t)std::lround(zipsPerWeight * std::pow(facts.population, 0.75));
  zips = std::max(cities, std::min(zips, capacity * 8 / 10));

  std::vector<double> weights = RankWeights(cities, 0.0);
  std::vector<size_t> shares = ZipShares(weights, zips);
  std::vector<int> codes = StateZips(random, facts, zips);
  for (const std::string &name : CityNames(random, cities)) state.cities.push_back({name, {}});
  // Each city holds a run of neighbouring codes; which run is left to chance.
  std::vector<size_t> order(cities);
  for (size_t i = 0; i < cities; ++i) order[i] = i;
  for (size_t i = cities; i > 1; --i) std::swap(order[i - 1], order[(size_t)random.Below((int)i)]);
  size_t next = 0;
  for (size_t city : order) {
    auto first = codes.begin() + (long)next;
    state.cities[city].zips.assign(first, first + (long)shares[city]);
    next += shares[city];
  }
  state.cityChoice = WeightedChoice(weights);
  return state;
}

struct Country {
  std::vector<State> states;
  WeightedChoice stateChoice;
};

Country MakeCountry(Random &random) {
  Country country;
  int largest = 0;
  double zipWeights = 0;
  std::vector<double> populations;
  for (const StateFacts &facts : kStates) {
    largest = std::max(largest, facts.population);
    zipWeights += std::pow(facts.population, 0.75);
    populations.push_back(facts.population);
  }
  for (const StateFacts &facts : kStates)
    country.states.push_back(MakeState(random, facts, largest, kZipTarget / zipWeights));
  country.stateChoice = WeightedChoice(populations);
  return country;
}

// ---------------------------------------------------------------------------
// People and streets.

struct Names {
  std::vector<std::string> last, first, street;
  WeightedChoice lastChoice, firstChoice, streetChoice;
  // Common pairs of a last and a first name, as indices into last and first.
  std::vector<std::pair<size_t, size_t>> pairs;
  WeightedChoice pairChoice;
};

const size_t kCommonPairs = 500;
const int kCommonPairPercent = 5;

const char *const kTrees[] = {"OAK",    "MAPLE",   "CEDAR",  "PINE",    "WILLOW", "BIRCH",
                              "ASPEN",  "HICKORY", "ELM",    "SPRUCE",  "LAUREL", "SYCAMORE",
                              "MEADOW", "RIVER",   "LAKE",   "HILL",    "RIDGE",  "VALLEY",
                              "MILL",   "SPRING",  "FOREST", "PRAIRIE", "CANYON", "ORCHARD"};
const char *const kStreetSeconds[] = {"HOLLOW", "CREEK",    "VIEW",  "RIDGE", "GROVE", "PARK",
                                      "POINT",  "CROSSING", "TRACE", "GLEN",  "RUN",   "BEND"};

std::string StreetWord(Random &random) {
  if (random.Percent(30)) {
    std::string word = random.Pick(kTrees);
    return word + " " + random.Pick(kStreetSeconds);
  }
  std::string word = Word(random, random.Percent(30) ? 2 : 1, kPlaceEnds);
  if (random.Percent(65)) word += std::string(" ") + random.Pick(kStreetSeconds);
  return word;
}

Names MakeNames(Random &random) {
  Names names;
  names.last = DistinctWords(random, 40000, 4, 14,
                             [](Random &r) { return Word(r, SomeMiddles(r), kSurnameEnds); });
  names.first = DistinctWords(random, 4000, 3, 12,
                              [](Random &r) { return Word(r, r.Percent(50) ? 1 : 0, kFirstEnds); });
  names.street = DistinctWords(random, 6000, 4, 24, StreetWord);
  names.lastChoice = WeightedChoice(RankWeights(names.last.size(), 50));
  names.firstChoice = WeightedChoice(RankWeights(names.first.size(), 30));
  names.streetChoice = WeightedChoice(RankWeights(names.street.size(), 100));
  for (size_t i = 0; i < kCommonPairs; ++i) {
    const size_t last = names.lastChoice.Draw(random);
    names.pairs.emplace_back(last, names.firstChoice.Draw(random));
  }
  names.pairChoice = WeightedChoice(RankWeights(kCommonPairs, 20));
  return names;
}

const char *const kSuffixes[] = {"JR", "SR", "II", "III"};
const char *const kDirections[] = {"N",  "S",  "E",     "W",     "NE",   "NW",
                                   "SE", "SW", "NORTH", "SOUTH", "EAST", "WEST"};
const char *const kStreetTypes[] = {"ST", "AVE",  "RD",  "DR",  "LN",   "CT",  "WAY",
                                    "PL", "BLVD", "CIR", "TER", "PKWY", "HWY", "TRL"};
const char *const kStreetTypeWords[] = {"STREET", "AVENUE",    "ROAD",    "DRIVE",   "LANE",
                                        "COURT",  "CIRCLE",    "TERRACE", "PARKWAY", "TRAIL",
                                        "PLACE",  "BOULEVARD", "HIGHWAY", "LOOP",    "PIKE"};
const char *const kUnits[] = {"APT", "APT", "APT", "UNIT", "STE", "#", "LOT", "BLDG"};
const char *const kClasses[] = {"E", "E", "A", "G", "G", "G", "T", "T", "N", "P"};

std::string Ordinal(int n) {
  int tens = n % 100, ones = n % 10;
  const char *suffix = (tens >= 11 && tens <= 13) ? "TH"
                       : ones == 1                ? "ST"
                       : ones == 2                ? "ND"
                       : ones == 3                ? "RD"
                                                  : "TH";
  return std::to_string(n) + suffix;
}

std::string HouseNumber(Random &random) {
  int roll = random.Below(100);
  return std::to_string(roll < 8    ? random.Between(1, 99)
                        : roll < 70 ? random.Between(100, 9999)
                                    : random.Between(10000, 39999));
}

std::string Unit(Random &random) {
  std::string unit = std::string(random.Pick(kUnits)) + " ";
  unit += std::to_string(random.Between(1, 1999));
  if (random.Percent(15)) unit += (char)('A' + random.Below(6));
  return unit;
}

std::string Street(Random &random, const Names &names) {
  int roll = random.Below(100);
  if (roll < 5) return "PO BOX " + std::to_string(random.Between(1, 29999));
  if (roll < 8) {
    std::string route = "RR " + std::to_string(random.Between(1, 12));
    return route + " BOX " + std::to_string(random.Between(1, 999));
  }
  std::string street = HouseNumber(random) + " ";
  bool directed = random.Percent(45);
  if (directed) street += std::string(random.Pick(kDirections)) + " ";
  street += random.Percent(12) ? Ordinal(random.Between(1, 120))
                               : names.street[names.streetChoice.Draw(random)];
  street += " ";
  street += random.Percent(65) ? random.Pick(kStreetTypeWords) : random.Pick(kStreetTypes);
  if (!directed && random.Percent(15)) street += std::string(" ") + random.Pick(kDirections);
  if (random.Percent(65)) street += " " + Unit(random);
  return street;
}

// ---------------------------------------------------------------------------
// Callsigns.

// Callsign shapes: prefix letters x suffix letters.
struct Shape {
  int prefix, suffix;
};
const Shape kShapes[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
// How often each shape is drawn, in percent, in kShapes order.
const int kShapeWeights[] = {2, 8, 30, 5, 15, 40};

char Letter(Random &random) { return (char)('A' + random.Below(26)); }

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

// ---------------------------------------------------------------------------
// Records.

// Two names as one, cut to the 16 characters a name keeps.
std::string TwoWords(const std::string &first, const std::string &second) {
  std::string both = (first + " " + second).substr(0, 16);
  return both.substr(0, both.find_last_not_of(' ') + 1);
}

std::string Capitalised(const std::string &upper) {
  std::string text = upper;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = (char)(text[i] - 'A' + 'a');
  return text;
}

std::string Date(int year, Random &random) {
  char text[32];
  int month = random.Between(1, 12);
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, random.Between(1, 28));
  return text;
}

// A city's first codes are its busiest: the share of code i falls off as the
// cube of a uniform draw does, so a big city's main code serves hundreds.
std::string Zip(const City &city, Random &random) {
  char text[32];
  const double u = random.Unit();
  const size_t index = (size_t)((double)city.zips.size() * u * u * u);
  int zip = city.zips[std::min(index, city.zips.size() - 1)];
  if (random.Percent(30))
    std::snprintf(text, sizeof text, "%05d-%04d", zip, random.Between(1, 9999));
  else
    std::snprintf(text, sizeof text, "%05d", zip);
  return text;
}

// Field 2, which the engine does not read: a middle name or initial.
std::string Middle(Random &random, const Names &names) {
  int roll = random.Below(100);
  if (roll < 65) return names.first[names.firstChoice.Draw(random)];
  if (roll < 85) return std::string(1, Letter(random));
  return "";
}

void AppendRecord(std::string &out, Random &random, const Country &country, const Names &names,
                  const std::string &call) {
  std::string last, first;
  if (random.Percent(kCommonPairPercent)) {
    const auto &pair = names.pairs[names.pairChoice.Draw(random)];
    last = names.last[pair.first];
    first = names.first[pair.second];
  } else {
    last = names.last[names.lastChoice.Draw(random)];
    first = names.first[names.firstChoice.Draw(random)];
  }
  // Some people carry two last names or two first names (as GARCIA LOPEZ or
  // MARY ANN would), which the name order sorts among the names of one word
  // that begin them.
  if (random.Percent(3)) last = TwoWords(last, names.last[names.lastChoice.Draw(random)]);
  if (random.Percent(4)) first = TwoWords(first, names.first[names.firstChoice.Draw(random)]);
  // A few names are written in mixed case, which the searches fold.
  if (random.Percent(5)) {
    last = Capitalised(last);
    first = Capitalised(first);
  }
  const State &state = country.states[country.stateChoice.Draw(random)];
  const City &city = state.cities[state.cityChoice.Draw(random)];
  int licensed = random.Between(1995, 2023);
  std::string efdate = Date(licensed, random);
  std::string expdate = std::to_string(licensed + 10) + efdate.substr(4);
  std::string priorCall, priorClass;
  if (random.Percent(60)) {
    priorCall = Callsign(random, kShapes[random.Below(6)]);
    priorClass = random.Pick(kClasses);
  }
  const std::string fields[] = {call,
                                last,
                                Middle(random, names),
                                first,
                                random.Percent(4) ? random.Pick(kSuffixes) : "",
                                Date(licensed - random.Between(14, 74), random),
                                efdate,
                                expdate,
                                Street(random, names),
                                city.name,
                                state.facts->code,
                                Zip(city, random),
                                random.Pick(kClasses),
                                priorCall,
                                priorClass};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
    if (i) out += ',';
    out += fields[i];
  }
  out += '\n';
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
  const Country country = MakeCountry(random);
  const Names names = MakeNames(random);
  CallsignPool pool;
  std::vector<std::string> calls;
  calls.reserve((size_t)count);
  std::string out;
  long xrefsLeft = xrefs;
  for (long i = 0; i < count; ++i) {
    const Shape &shape = i < 6 ? kShapes[i] : RandomShape(random);
    calls.push_back(pool.Fresh(random, shape));
    AppendRecord(out, random, country, names, calls.back());
    // Spread the cross-references evenly over the records; each refers to a
    // record already written. With no records there is nothing to refer to.
    while (xrefsLeft > 0 && random.Below((int)(count - i)) < xrefsLeft) {
      out += pool.Fresh(random, kShapes[random.Below(6)]);
      out += "," + calls[random.Below((int)i + 1)] + "\n";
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
