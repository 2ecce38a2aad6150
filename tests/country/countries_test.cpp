// Callsign to entity: the resolution rules on a small file that shows each
// one, the real country file's known answers, every real entity reached, and
// the prefix tree against a scan of the aliases over generated calls.
#include "countries.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using country::Answer;
using country::Countries;
using country::kDxcc;
using country::kEveryEntity;

// The exact call =IT9DUP stands under the WAE entity and under its parent,
// the parent first as in the real file; W6 is a call area of Alpha.
const char kFixture[] =
    "Alpha:   05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
    "    K,W,W6(3)[6],=K1XX(4)[7],=N2NL/MM(7),=KH6ZZ;\n"
    "Isle:    31:  61:  OC:   21.12:   157.48:    10.0:  KH6:\n"
    "    KH6,=W1ISL;\n"
    "Snow:    01:  01:  NA:   61.40:   148.87:     8.0:  KL:\n"
    "    KL;\n"
    "Parent:  15:  28:  EU:   42.82:   -12.58:    -1.0:  I:\n"
    "    I,=IT9DUP;\n"
    "Waeland: 15:  28:  EU:   37.50:   -14.00:    -1.0:  *IT9:\n"
    "    IT9,=IT9DUP,=IT9ONLY;\n"
    "Gaul:    14:  27:  EU:   46.00:    -2.00:    -1.0:  F:\n"
    "    F,EA8;\n";

// The file, read as the caller asks; an error fails the test.
country::CountryFile Read(const char *text) {
  country::CountryFile file;
  std::string error;
  EXPECT_TRUE(country::ReadCtyDat(text, "fixture", file, error)) << error;
  return file;
}
country::CountryFile Load(const std::string &path) {
  country::CountryFile file;
  std::string error;
  EXPECT_TRUE(country::LoadCountryFile(path, file, error)) << error;
  return file;
}

std::string Name(const Answer &answer) { return answer.entity ? answer.entity->name : "(none)"; }

class Fixture : public ::testing::Test {
 protected:
  Fixture() : countries_(Read(kFixture)) {}
  Countries countries_;
};

TEST_F(Fixture, ResolutionRules) {
  struct Case {
    const char *call;
    country::Count count;
    const char *entity;
    int cq, itu;
  } cases[] = {
      // Longest alias; exact entries, with their overrides, before it.
      {"W1AW", kEveryEntity, "Alpha", 5, 8},
      {"w1aw", kEveryEntity, "Alpha", 5, 8},
      {" W1AW ", kEveryEntity, "Alpha", 5, 8},
      {"W6XYZ", kEveryEntity, "Alpha", 3, 6},
      {"K1XX", kEveryEntity, "Alpha", 4, 7},
      {"K1XXA", kEveryEntity, "Alpha", 5, 8},
      {"KH6ZZ", kEveryEntity, "Alpha", 5, 8},
      {"KH6ZY", kEveryEntity, "Isle", 31, 61},
      {"W1ISL", kEveryEntity, "Isle", 31, 61},
      // Portable forms: the prefix part decides, on either side.
      {"KH6/W1AW", kEveryEntity, "Isle", 31, 61},
      {"W1AW/KH6", kEveryEntity, "Isle", 31, 61},
      {"F/W1AW", kEveryEntity, "Gaul", 14, 27},
      {"W1AW/EA8", kEveryEntity, "Gaul", 14, 27},
      {"KH6/W1AW/P", kEveryEntity, "Isle", 31, 61},
      // Modifiers change nothing; an exact home call stays exact.
      {"W1AW/P", kEveryEntity, "Alpha", 5, 8},
      {"W1AW/M", kEveryEntity, "Alpha", 5, 8},
      {"W1AW/QRP", kEveryEntity, "Alpha", 5, 8},
      {"W1AW/A", kEveryEntity, "Alpha", 5, 8},
      {"W1ISL/P", kEveryEntity, "Isle", 31, 61},
      {"K1XX/M", kEveryEntity, "Alpha", 4, 7},
      // Call areas: the entity stays; the area's zones where it has an alias.
      {"W1AW/6", kEveryEntity, "Alpha", 3, 6},
      {"W1AW/6/P", kEveryEntity, "Alpha", 3, 6},
      {"W6XYZ/1", kEveryEntity, "Alpha", 5, 8},
      {"K1XX/6", kEveryEntity, "Alpha", 5, 8},
      {"KH6ABC/1", kEveryEntity, "Isle", 31, 61},
      // WAE entities, and the same exact call under an entity and its parent.
      {"IT9ABC", kEveryEntity, "Waeland", 15, 28},
      {"IT9ABC", kDxcc, "Parent", 15, 28},
      {"IT9DUP", kEveryEntity, "Waeland", 15, 28},
      {"IT9DUP", kDxcc, "Parent", 15, 28},
      {"IT9ONLY", kEveryEntity, "Waeland", 15, 28},
      {"IT9ONLY", kDxcc, "Parent", 15, 28},
      {"IT9/W1AW", kEveryEntity, "Waeland", 15, 28},
      {"IT9/W1AW", kDxcc, "Parent", 15, 28},
      // Maritime and aeronautical mobile: no entity, unless an exact entry.
      {"W1AW/MM", kEveryEntity, "(none)", 0, 0},
      {"W1AW/AM", kEveryEntity, "(none)", 0, 0},
      {"N2NL/MM", kEveryEntity, "Alpha", 7, 8},
      // Nothing to find.
      {"", kEveryEntity, "(none)", 0, 0},
      {"/", kEveryEntity, "(none)", 0, 0},
      {"ZZ1ZZ", kEveryEntity, "(none)", 0, 0},
      {"-W1AW", kEveryEntity, "(none)", 0, 0},
      {"W1AW/ZZ", kEveryEntity, "(none)", 0, 0},
      {"A/B/C/D/E/F/G/H/I/J", kEveryEntity, "(none)", 0, 0},
  };
  for (const Case &c : cases) {
    Answer answer = countries_.Lookup(c.call, c.count);
    EXPECT_EQ(Name(answer), c.entity) << c.call << " " << c.count;
    if (!answer.entity) continue;
    EXPECT_EQ(answer.place.cq, c.cq) << c.call;
    EXPECT_EQ(answer.place.itu, c.itu) << c.call;
  }
  EXPECT_EQ(countries_.Lookup(std::string(64, 'W'), kEveryEntity).entity, nullptr);
  EXPECT_EQ(Name(countries_.Lookup(std::string(63, 'W'), kEveryEntity)), "Alpha");
}

TEST_F(Fixture, StateOfARecordDecidesWhereThereIsNoPrefixPart) {
  struct Case {
    const char *call, *state, *entity;
    int cq;
  } cases[] = {
      {"W1AW", "HI", "Isle", 31},  // the state's entity, with its own zones
      {"W6XYZ", "hi", "Isle", 31},    {"KH6ZY", "CA", "Alpha", 5},  // back to the United States
      {"KH6ZY", "HI", "Isle", 31},  // the entity stays: the call's answer
      {"W6XYZ", "CA", "Alpha", 3},    {"K1XX", "NY", "Alpha", 4},     {"W1AW/6", "CT", "Alpha", 3},
      {"W1AW/P", "AK", "Snow", 1},    {"W1AW", "", "Alpha", 5},  // no record: no say
      {"KH6/W1AW", "AK", "Isle", 31},                            // the operating prefix decides
      {"W1AW/KH6", "AK", "Isle", 31}, {"W1AW/MM", "HI", "(none)", 0}, {"ZZ1ZZ", "AK", "Snow", 1},
      {"W1AW", "GU", "Alpha", 5},  // no Guam in this file: the call's answer
  };
  for (const Case &c : cases) {
    for (country::Count count : {kEveryEntity, kDxcc}) {
      Answer answer = countries_.Lookup(c.call, count, c.state);
      EXPECT_EQ(Name(answer), c.entity) << c.call << " " << c.state;
      if (answer.entity) {
        EXPECT_EQ(answer.place.cq, c.cq) << c.call << " " << c.state;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The real country file.

const char kRealDat[] = "/usr/share/hamradio-files/cty.dat";

class RealFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    country::CountryFile file;
    if (country::LoadCountryFile(kRealDat, file, missing_))
      countries_ = new Countries(std::move(file));
  }
  static void TearDownTestSuite() {
    delete countries_;
    countries_ = nullptr;
  }
  void SetUp() override {
    if (!countries_) GTEST_SKIP() << "no real country file (Debian: hamradio-files): " << missing_;
  }
  static Countries *countries_;
  static std::string missing_;
};
Countries *RealFile::countries_ = nullptr;
std::string RealFile::missing_;

TEST_F(RealFile, KnownResolutions) {
  struct Case {
    const char *call;
    country::Count count;
    const char *entity;
    int dxcc, cq, itu;
    const char *continent;
    bool wae;
  } cases[] = {
      {"W1AW", kEveryEntity, "United States of America", 291, 5, 8, "NA", false},
      {"K0ABC", kEveryEntity, "United States of America", 291, 4, 7, "NA", false},
      {"W6ABC", kEveryEntity, "United States of America", 291, 3, 6, "NA", false},
      {"KH6ABC", kEveryEntity, "Hawaii", 110, 31, 61, "OC", false},
      {"KL7ABC", kEveryEntity, "Alaska", 6, 1, 1, "NA", false},
      {"KP4ABC", kEveryEntity, "Puerto Rico", 202, 8, 11, "NA", false},
      {"DL1ABC", kEveryEntity, "Fed. Rep. of Germany", 230, 14, 28, "EU", false},
      {"JA1ABC", kEveryEntity, "Japan", 339, 25, 45, "AS", false},
      // Exact calls with their overrides, also over /MM.
      {"BA4DC/0", kEveryEntity, "China", 318, 23, 42, "AS", false},
      {"N2NL/MM", kEveryEntity, "United States of America", 291, 7, 8, "NA", false},
      {"3D2AG/P", kEveryEntity, "Rotuma Island", 460, 32, 56, "OC", false},
      // Portable forms.
      {"KH6/W1AW", kEveryEntity, "Hawaii", 110, 31, 61, "OC", false},
      {"W1AW/KH6", kEveryEntity, "Hawaii", 110, 31, 61, "OC", false},
      {"W1AW/P", kEveryEntity, "United States of America", 291, 5, 8, "NA", false},
      {"W1AW/QRP", kEveryEntity, "United States of America", 291, 5, 8, "NA", false},
      {"W1AW/6", kEveryEntity, "United States of America", 291, 3, 6, "NA", false},
      {"W1AW/0", kEveryEntity, "United States of America", 291, 4, 7, "NA", false},
      {"F/G3ABC", kEveryEntity, "France", 227, 14, 27, "EU", false},
      // WAE entities, with and without -dxcc; IS labels Sardinia.
      {"IT9ABC", kEveryEntity, "Sicily", 248, 15, 28, "EU", true},
      {"IT9ABC", kDxcc, "Italy", 248, 15, 28, "EU", false},
      {"G0FBJ", kEveryEntity, "Shetland Islands", 279, 14, 27, "EU", true},
      {"G0FBJ", kDxcc, "Scotland", 279, 14, 27, "EU", false},
      {"4U1VIC", kEveryEntity, "Vienna Intl Ctr", 206, 15, 28, "EU", true},
      {"4U1VIC", kDxcc, "Austria", 206, 15, 28, "EU", false},
      {"IS0ABC", kEveryEntity, "Sardinia", 225, 15, 28, "EU", false},
      {"ISABC", kEveryEntity, "Italy", 248, 15, 28, "EU", false},
  };
  for (const Case &c : cases) {
    Answer answer = countries_->Lookup(c.call, c.count);
    ASSERT_EQ(Name(answer), c.entity) << c.call << " " << c.count;
    EXPECT_EQ(answer.entity->dxcc, c.dxcc) << c.call;
    EXPECT_EQ(answer.place.cq, c.cq) << c.call;
    EXPECT_EQ(answer.place.itu, c.itu) << c.call;
    EXPECT_STREQ(answer.place.continent, c.continent) << c.call;
    EXPECT_EQ(answer.entity->wae, c.wae) << c.call;
  }
  for (const char *none : {"W1AW/MM", "W1AW/AM", "QQ1ABC", ""})
    EXPECT_EQ(countries_->Lookup(none, kEveryEntity).entity, nullptr) << none;
  Answer us = countries_->Lookup("W1AW", kEveryEntity);
  EXPECT_DOUBLE_EQ(us.place.lat, 37.60);
  EXPECT_DOUBLE_EQ(us.place.lon, -91.87);
  EXPECT_DOUBLE_EQ(us.place.utc, -5.0);
}

TEST_F(RealFile, UsRecordsDecideTheirOwnEntity) {
  struct Case {
    const char *state, *entity;
    int dxcc;
  } cases[] = {
      {"HI", "Hawaii", 110},
      {"AK", "Alaska", 6},
      {"PR", "Puerto Rico", 202},
      {"VI", "US Virgin Islands", 285},
      {"GU", "Guam", 103},
      {"AS", "American Samoa", 9},
      {"MP", "Mariana Islands", 166},
      {"CT", "United States of America", 291},
      {"ZZ", "United States of America", 291},
  };
  for (const Case &c : cases) {
    for (const char *call : {"W1AW", "KH6ABC", "KL7ABC/P"}) {
      Answer answer = countries_->Lookup(call, kDxcc, c.state);
      ASSERT_EQ(Name(answer), c.entity) << call << " " << c.state;
      EXPECT_EQ(answer.entity->dxcc, c.dxcc);
      const Answer plain = countries_->Lookup(call, kDxcc);
      // Zones: the call's where the entity stays, the entity line's elsewhere.
      const country::Place &zones =
          plain.entity == answer.entity ? plain.place : answer.entity->place;
      EXPECT_EQ(answer.place.cq, zones.cq) << call << " " << c.state;
      EXPECT_EQ(answer.place.itu, zones.itu) << call << " " << c.state;
    }
  }
  EXPECT_EQ(countries_->Lookup("W6ABC", kDxcc, "CA").place.cq, 3);
  EXPECT_EQ(Name(countries_->Lookup("KH6/W1AW", kDxcc, "AK")), "Hawaii");
}

// Every entity is reached by one of its own aliases or exact calls (a
// primary prefix alone need not: IS is Sardinia's label and Italy's alias).
TEST_F(RealFile, EveryEntityIsReachedByAnAliasOfItsOwn) {
  const auto &entities = countries_->entities();
  std::vector<bool> reached(entities.size()), reachedDxcc(entities.size());
  for (const country::Alias &alias : countries_->aliases()) {
    if (countries_->Lookup(alias.text, kEveryEntity).entity == &entities[alias.entity])
      reached[alias.entity] = true;
    if (countries_->Lookup(alias.text, kDxcc).entity == &entities[alias.entity])
      reachedDxcc[alias.entity] = true;
  }
  for (size_t i = 0; i < entities.size(); ++i) {
    EXPECT_TRUE(reached[i]) << entities[i].name;
    EXPECT_EQ(reachedDxcc[i], !entities[i].wae) << entities[i].name;
    EXPECT_GE(entities[i].dxcc, 0) << entities[i].name << ": no DXCC number from cty.csv";
  }
  EXPECT_GT(entities.size(), 300u);
}

// The real cty.csv read alone: its entities are the cty.dat's, with the
// same numbers, zones and places, and each of its own aliases leads to the
// same entity as through the cty.dat (the two files need not list the same
// exact calls: Debian's differ by a few hundred).
TEST_F(RealFile, CsvAloneAnswersAsTheDatDoes) {
  const Countries csv(Load("/usr/share/hamradio-files/cty.csv"));
  ASSERT_EQ(csv.entities().size(), countries_->entities().size());
  for (size_t i = 0; i < csv.entities().size(); ++i) {
    const country::Entity &a = csv.entities()[i], &b = countries_->entities()[i];
    EXPECT_EQ(a.prefix, b.prefix);
    EXPECT_EQ(a.dxcc, b.dxcc) << a.prefix;
    EXPECT_EQ(a.wae, b.wae) << a.prefix;
    EXPECT_EQ(a.place.cq, b.place.cq) << a.prefix;
    EXPECT_EQ(a.place.itu, b.place.itu) << a.prefix;
    EXPECT_STREQ(a.place.continent, b.place.continent) << a.prefix;
    EXPECT_DOUBLE_EQ(a.place.lat, b.place.lat) << a.prefix;
    EXPECT_DOUBLE_EQ(a.place.lon, b.place.lon) << a.prefix;
    EXPECT_DOUBLE_EQ(a.place.utc, b.place.utc) << a.prefix;
  }
  int differ = 0;
  for (const country::Alias &alias : csv.aliases()) {
    const Answer fromCsv = csv.Lookup(alias.text, kEveryEntity);
    const Answer fromDat = countries_->Lookup(alias.text, kEveryEntity);
    if (!fromCsv.entity || !fromDat.entity || fromDat.entity->prefix != fromCsv.entity->prefix)
      ++differ;
  }
  EXPECT_EQ(differ, 0);
}

// The oracle: the whole call's exact entry, else the longest prefix alias,
// found by scanning every alias in file order; of equal texts, an entity
// counted only in some contests first when every entity counts, else the
// first; with kDxcc such entities do not exist.
Answer Scan(const Countries &countries, const std::string &call, country::Count count) {
  const auto &aliases = countries.aliases();
  const auto &entities = countries.entities();
  int best = -1;
  auto better = [&](int candidate) {
    if (best < 0) return true;
    if (aliases[candidate].text.size() != aliases[best].text.size())
      return aliases[candidate].text.size() > aliases[best].text.size();
    return count == kEveryEntity && entities[aliases[candidate].entity].wae &&
           !entities[aliases[best].entity].wae;
  };
  for (bool exact : {true, false}) {
    for (int i = 0; i < (int)aliases.size(); ++i) {
      const country::Alias &alias = aliases[i];
      if (alias.exact != exact || (count == kDxcc && entities[alias.entity].wae)) continue;
      const bool matches =
          exact ? alias.text == call : call.compare(0, alias.text.size(), alias.text) == 0;
      if (matches && better(i)) best = i;
    }
    if (best >= 0) break;
  }
  if (best < 0) return {};
  return {&entities[aliases[best].entity], aliases[best].place};
}

TEST_F(RealFile, PrefixTreeAgreesWithAScanOverGeneratedCalls) {
  std::mt19937 random(20261225);
  std::vector<const country::Alias *> prefixes, exacts;
  for (const country::Alias &alias : countries_->aliases())
    if (alias.text.find('/') == std::string::npos)
      (alias.exact ? exacts : prefixes).push_back(&alias);
  auto pick = [&](const std::vector<const country::Alias *> &from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)]->text;
  };
  auto letters = [&](int least, int most) {
    std::string text;
    int n = std::uniform_int_distribution<int>(least, most)(random);
    for (int i = 0; i < n; ++i) text += (char)('A' + random() % 26);
    return text;
  };
  const int kCalls = 2000;
  for (int i = 0; i < kCalls; ++i) {
    std::string call;
    switch (random() % 10) {
      case 0:
      case 1:  // a listed call, or one that differs from it in its last letter
        call = pick(exacts);
        if (random() % 2) call.back() = (char)('A' + random() % 26);
        break;
      case 2:  // a call of letters and digits that may be no one's
        call = letters(1, 2) + (char)('0' + random() % 10) + letters(1, 3);
        break;
      default:  // a prefix of the file, a digit where it has none, a suffix
        call = pick(prefixes);
        if (call.find_first_of("0123456789") == std::string::npos || random() % 3 == 0)
          call += (char)('0' + random() % 10);
        call += letters(1, 3);
    }
    for (country::Count count : {kEveryEntity, kDxcc}) {
      const Answer tree = countries_->Lookup(call, count);
      const Answer scan = Scan(*countries_, call, count);
      ASSERT_EQ(tree.entity, scan.entity) << call << " " << count;
      if (!tree.entity) continue;
      EXPECT_EQ(tree.place.cq, scan.place.cq) << call;
      EXPECT_EQ(tree.place.itu, scan.place.itu) << call;
      EXPECT_STREQ(tree.place.continent, scan.place.continent) << call;
      EXPECT_EQ(tree.place.lat, scan.place.lat) << call;
      EXPECT_EQ(tree.place.lon, scan.place.lon) << call;
      EXPECT_EQ(tree.place.utc, scan.place.utc) << call;
    }
  }
}

}  // namespace
