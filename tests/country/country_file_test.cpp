// The country file readers: fields, signs, overrides, the DXCC numbers of
// cty.csv, and damaged files named with their line.
#include "country_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using country::CountryFile;

// The readers, as the caller asks: a file, or the error message.
CountryFile Dat(const char *text) {
  // The check is non-fatal, so a failed read prints its error and still returns whatever the file
  // holds. Tests therefore assert the sizes before they index into it.
  CountryFile file;
  std::string error;
  EXPECT_TRUE(country::ReadCtyDat(text, "cty.dat", file, error)) << error;
  return file;
}
CountryFile Csv(const char *text) {
  CountryFile file;
  std::string error;
  EXPECT_TRUE(country::ReadCtyCsv(text, "cty.csv", file, error)) << error;
  return file;
}
// Unlike Dat and Csv, which take text in memory, this goes through the disk, so a cty.csv beside
// the path can change the result.
CountryFile Load(const std::string &path) {
  CountryFile file;
  std::string error;
  EXPECT_TRUE(country::LoadCountryFile(path, file, error)) << error;
  return file;
}
// The message of a read that must fail; "(read)" when it did not.
template <typename ReadFn>
std::string ErrorOf(ReadFn read) {
  CountryFile file;
  std::string error;
  // The condition is evaluated first, so the read has already filled the error by the time it is
  // copied out.
  return read(file, error) ? std::string("(read)") : error;
}

const char kDat[] =
    "United States:  05:  08:  NA:   37.60:    91.87:     5.0:  K:\n"
    "    K,W,W6(3)[6],=K1XX(4)[7]<40.50/100.25>{SA}~6.0~;\n"
    "Sicily:  15:  28:  EU:   37.50:   -14.00:    -1.0:  *IT9:\n"
    "    IT9,\n"
    "    =IT9ONLY;\n";

TEST(CountryFile, ReadsEntitiesWithTheSignsTurned) {
  CountryFile file = Dat(kDat);
  ASSERT_EQ(file.entities.size(), 2u);
  const country::Entity &us = file.entities[0];
  EXPECT_EQ(us.name, "United States");
  EXPECT_EQ(us.prefix, "K");
  EXPECT_FALSE(us.wae);
  // The cty.dat text has no DXCC number, and -1 stands for that.
  EXPECT_EQ(us.dxcc, -1);
  EXPECT_EQ(us.place.cq, 5);
  EXPECT_EQ(us.place.itu, 8);
  EXPECT_STREQ(us.place.continent, "NA");
  EXPECT_DOUBLE_EQ(us.place.lat, 37.60);
  // The text counts west as positive, the reader east: 91.87 becomes -91.87 and the offset 5.0
  // becomes -5.0. Latitude keeps its sign.
  EXPECT_DOUBLE_EQ(us.place.lon, -91.87);
  EXPECT_DOUBLE_EQ(us.place.utc, -5.0);
  const country::Entity &sicily = file.entities[1];
  // The leading '*' of "*IT9" is taken off the prefix and kept as the wae flag instead.
  EXPECT_EQ(sicily.prefix, "IT9");
  EXPECT_TRUE(sicily.wae);
  EXPECT_DOUBLE_EQ(sicily.place.lon, 14.0);
  EXPECT_DOUBLE_EQ(sicily.place.utc, 1.0);
}

TEST(CountryFile, AliasesCarryTheirOverrides) {
  CountryFile file = Dat(kDat);
  // Four aliases come from the first entity and two from the second, in file order. The '=' and
  // the override brackets are stripped from the text; '=' survives as the exact flag.
  ASSERT_EQ(file.aliases.size(), 6u);
  const char *texts[] = {"K", "W", "W6", "K1XX", "IT9", "IT9ONLY"};
  const bool exact[] = {false, false, false, true, false, true};
  const int entity[] = {0, 0, 0, 0, 1, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(file.aliases[i].text, texts[i]);
    EXPECT_EQ(file.aliases[i].exact, exact[i]) << texts[i];
    // The entity is an index into file.entities, so both Sicily aliases hold 1.
    EXPECT_EQ(file.aliases[i].entity, entity[i]) << texts[i];
  }
  // In W6(3)[6] the round brackets replace the CQ zone and the square ones the ITU zone.
  const country::Place &w6 = file.aliases[2].place;
  EXPECT_EQ(w6.cq, 3);
  EXPECT_EQ(w6.itu, 6);
  EXPECT_DOUBLE_EQ(w6.lat, 37.60);  // the rest is the entity's
  // This alias uses every kind of override. Signs turn here too: <40.50/100.25> gives longitude
  // -100.25, and ~6.0~ gives -6.0.
  const country::Place &k1xx = file.aliases[3].place;
  EXPECT_EQ(k1xx.cq, 4);
  EXPECT_EQ(k1xx.itu, 7);
  EXPECT_DOUBLE_EQ(k1xx.lat, 40.50);
  EXPECT_DOUBLE_EQ(k1xx.lon, -100.25);
  EXPECT_STREQ(k1xx.continent, "SA");
  EXPECT_DOUBLE_EQ(k1xx.utc, -6.0);
}

TEST(CountryFile, CsvGivesTheSameAndTheDxccNumber) {
  // Here the prefix comes first, the number third and the continent before the zones, while
  // aliases are parted by blanks instead of commas. The CRLF line ends must not upset the reading.
  const char csv[] =
      "K,United States,291,NA,5,8,37.60,91.87,5.0,K W W6(3)[6] =K1XX(4)[7];\r\n"
      "*IT9,Sicily,248,EU,15,28,37.50,-14.00,-1.0,IT9 =IT9ONLY;\r\n";
  CountryFile file = Csv(csv);
  ASSERT_EQ(file.entities.size(), 2u);
  EXPECT_EQ(file.entities[0].dxcc, 291);
  EXPECT_EQ(file.entities[1].dxcc, 248);
  EXPECT_TRUE(file.entities[1].wae);
  EXPECT_STREQ(file.entities[1].place.continent, "EU");
  EXPECT_EQ(file.entities[1].place.cq, 15);
  ASSERT_EQ(file.aliases.size(), 6u);
  EXPECT_EQ(file.aliases[3].text, "K1XX");
  EXPECT_TRUE(file.aliases[3].exact);
  EXPECT_EQ(file.aliases[3].place.itu, 7);
}

// Each fault, with the line the message must name.
TEST(CountryFile, DamagedTextsAreNamedWithTheirLine) {
  struct Case {
    const char *text;
    int line;
    const char *says;
  } cases[] = {
      {"", 1, "no entity"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0:\n  K;\n", 1, "eight fields"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,W\n", 1, "no closing ';'"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K;\nSea: 99: 08: NA: 1: 1: 1: S:\n S;", 3,
       "CQ zone"},
      {"Land: 05: 0x: NA: 37.60: 91.87: 5.0: K:\n  K;\n", 1, "ITU zone"},
      {"Land: 05: 08: XX: 37.60: 91.87: 5.0: K:\n  K;\n", 1, "continent"},
      {"Land: 05: 08: NA: 97.60: 91.87: 5.0: K:\n  K;\n", 1, "latitude"},
      {"Land: 05: 08: NA: 37.60: east: 5.0: K:\n  K;\n", 1, "longitude"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,\n  W(3;\n", 3, "closing ')'"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,\n  W<3>;\n", 3, "without '/'"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,(3);\n", 2, "without a prefix"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,=(3);\n", 2, "without a prefix"},
      {"Land: 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K,W6(3)x;\n", 2, "text after"},
      {"   : 05: 08: NA: 37.60: 91.87: 5.0: K:\n  K;\n", 1, "without a name"},
  };
  for (const Case &c : cases) {
    const std::string message = ErrorOf([&](CountryFile &file, std::string &error) {
      return country::ReadCtyDat(c.text, "cty.dat", file, error);
    });
    const std::string expected =
        "country file \"cty.dat\" is damaged at line " + std::to_string(c.line) + ": ";
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
  // In turn: too few columns, an alias list without its ';', and a DXCC number that is not
  // numeric.
  const char *csvs[] = {
      "K,United States,291,NA,5,8,37.60\n",
      "K,United States,291,NA,5,8,37.60,91.87,5.0,K W\n",
      "K,United States,two,NA,5,8,37.60,91.87,5.0,K W;\n",
  };
  for (const char *text : csvs) {
    const std::string message = ErrorOf([&](CountryFile &file, std::string &error) {
      return country::ReadCtyCsv(text, "cty.csv", file, error);
    });
    EXPECT_EQ(message.rfind("country file \"cty.csv\" is damaged at line 1: ", 0), 0u) << message;
  }
}

class CountryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/jov-country.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string Write(const std::string &name, const std::string &text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Writing the same name again replaces the old content.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    return dir_ + "/" + name;
  }
  std::string dir_;
};

TEST_F(CountryFolder, DatTakesTheNumbersOfTheCsvBesideIt) {
  const std::string dat = Write("cty.dat", kDat);
  // This load must come before the csv is written, to show that the numbers are absent without it.
  EXPECT_EQ(Load(dat).entities[0].dxcc, -1);
  // The csv names the WAE entity and its parent apart by the '*'.
  Write("cty.csv",
        "K,United States,291,NA,5,8,37.60,91.87,5.0,K W;\n"
        "IT9,Not Sicily,1,EU,15,28,37.50,-14.00,-1.0,IT9;\n"
        "*IT9,Sicily,248,EU,15,28,37.50,-14.00,-1.0,IT9;\n");
  CountryFile file = Load(dat);
  EXPECT_EQ(file.entities[0].dxcc, 291);
  // The plain IT9 row comes first and carries 1, so matching on the prefix alone could pick the
  // wrong row; 248 shows that the '*' counts too.
  EXPECT_EQ(file.entities[1].dxcc, 248);
  EXPECT_EQ(Load(dir_ + "/cty.csv").entities.size(), 3u);
  // A damaged csv fails the whole load even though the dat is good, and the message names the csv,
  // not the path asked for.
  Write("cty.csv", "K,United States,291,NA,5,8\n");
  EXPECT_NE(ErrorOf([&](CountryFile &file, std::string &error) {
              return country::LoadCountryFile(dat, file, error);
            }).find("\"" + dir_ + "/cty.csv\" is damaged at line 1"),
            std::string::npos);
}

TEST_F(CountryFolder, MissingOrUnreadableFilesAreClearErrors) {
  struct Case {
    std::string path, message;
  } cases[] = {
      {dir_ + "/none.dat",
       "cannot read country file \"" + dir_ + "/none.dat\": no such file or directory"},
      {dir_, "cannot read country file \"" + dir_ + "\": not a regular file"},
  };
  for (const Case &c : cases) {
    // The whole message is compared, so any change of wording in the loader must be made here as
    // well.
    EXPECT_EQ(ErrorOf([&](CountryFile &file, std::string &error) {
                return country::LoadCountryFile(c.path, file, error);
              }),
              c.message);
  }
}

}  // namespace
