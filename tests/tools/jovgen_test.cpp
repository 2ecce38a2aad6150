// The sample generator jovgen, run as a command: the same seed gives the
// same records, and the records hold together as a real callbook's do.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixture.h"
#include "workspace.h"

using namespace tooltest;

TEST(Jovgen, SameSeedSameRecordsOfEveryShape) {
  Workspace ws;
  std::string a = ReadFile(ws.Generate("a.txt", "-n 300 -s 5 -x 7"));
  std::string b = ReadFile(ws.Generate("b.txt", "-n 300 -s 5 -x 7"));
  std::string c = ReadFile(ws.Generate("c.txt", "-n 300 -s 6 -x 7"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);

  std::vector<std::string> lines = Lines(a);
  long records = 0, xrefs = 0, twoWordNames = 0;
  size_t characters = 0;
  std::set<std::string> shapes;
  for (const std::string &line : lines) {
    if (line.size() <= 14) {
      ++xrefs;
      EXPECT_NE(line.find(','), std::string::npos) << line;
      continue;
    }
    ++records;
    characters += line.size();
    EXPECT_LE(line.size(), 200u) << line;
    auto fields = fixture::Fields(line);
    ASSERT_EQ(fields.size(), 15u) << line;
    for (int name : {1, 3}) {
      twoWordNames += fields[name].find(' ') != std::string::npos;
      EXPECT_NE(fields[name].front(), ' ') << line;
      EXPECT_NE(fields[name].back(), ' ') << line;
    }
    EXPECT_LE(fields[1].size(), 16u) << line;
    EXPECT_LE(fields[3].size(), 16u) << line;
    const std::string &call = fields[0];
    size_t digit = call.find_first_of("0123456789");
    shapes.insert(std::to_string(digit) + "x" + std::to_string(call.size() - digit - 1));
  }
  EXPECT_EQ(records, 300);
  EXPECT_EQ(xrefs, 7);
  EXPECT_GT(twoWordNames, 5);  // GARCIA LOPEZ, MARY ANN
  // A national callbook's record lines average 120 to 145 characters.
  EXPECT_GE(characters / 300, 118u);
  EXPECT_LE(characters / 300, 145u);
  EXPECT_EQ(shapes, (std::set<std::string>{"1x1", "1x2", "1x3", "2x1", "2x2", "2x3"}));
  // Unique keys: the builder takes it.
  EXPECT_EQ(ws.Jovmkdb(Args("", ws.In() + "/a.txt", ws, "g")).status, 0);
  EXPECT_EQ(ws.Run(Quote(JOVGEN_PATH) + " -n many >/dev/null").status, 2);
}

// The places of a larger sample hold together as a country's do: all 50
// states and DC; thousands of cities; ZIP codes of five digits, 30% of them
// followed by "-" and four more, each code belonging to one city and each
// three-digit prefix to one state. And the runs are a real callbook's: in
// many states one city's name begins another's (SAN and SAN TOVER, PORT and
// PORTLAND), the largest city holds hundreds of the 20,000 records, a last
// and first name pair repeats a dozen times, and a ZIP code serves dozens.
TEST(Jovgen, PlacesHoldTogether) {
  Workspace ws;
  std::vector<std::string> lines = Lines(ReadFile(ws.Generate("big.txt", "-n 20000 -s 9 -x 0")));
  ASSERT_EQ(lines.size(), 20000u);
  std::set<std::string> states, cities;
  std::map<std::string, std::string> placeOfZip, stateOfPrefix;
  std::map<std::string, int> recordsOfCity, recordsOfName, recordsOfZip;
  std::vector<std::string> faults;
  auto expectOne = [&](std::map<std::string, std::string> &owner, const std::string &key,
                       const std::string &value, const char *what) {
    auto it = owner.emplace(key, value).first;
    if (it->second != value)
      faults.push_back(std::string(what) + " " + key + ": " + it->second + " and " + value);
  };
  long plusFour = 0;
  for (const std::string &line : lines) {
    auto fields = fixture::Fields(line);
    ASSERT_EQ(fields.size(), 15u) << line;
    const std::string &city = fields[9], &state = fields[10], &zip = fields[11];
    bool digits5 = zip.size() >= 5 && zip.find_first_not_of("0123456789") >= 5;
    bool plus4 = zip.size() == 10 && zip[5] == '-' &&
                 zip.find_first_not_of("0123456789", 6) == std::string::npos;
    if (!digits5 || (zip.size() != 5 && !plus4)) faults.push_back("ZIP code " + zip);
    plusFour += plus4;
    if (state.size() != 2 || city.size() < 3) faults.push_back("place " + state + " " + city);
    states.insert(state);
    cities.insert(state + " " + city);
    expectOne(placeOfZip, zip.substr(0, 5), state + " " + city, "ZIP code");
    expectOne(stateOfPrefix, zip.substr(0, 3), state, "ZIP prefix");
    ++recordsOfCity[state + " " + city];
    ++recordsOfName[fields[1] + "," + fields[3]];
    ++recordsOfZip[zip.substr(0, 5)];
  }
  EXPECT_TRUE(faults.empty()) << faults.size()
                              << " faults, first: " << (faults.empty() ? "" : faults[0]);
  EXPECT_EQ(states.size(), 51u);
  EXPECT_GT(cities.size(), 2000u);
  EXPECT_GT(placeOfZip.size(), 10000u);
  EXPECT_NEAR((double)plusFour / 20000, 0.3, 0.02);

  // Cities are in state and name order: one that begins the next begins
  // another city of its state.
  std::set<std::string> statesWithPrefixCities;
  for (auto it = cities.begin(); std::next(it) != cities.end(); ++it)
    if (std::next(it)->rfind(*it, 0) == 0) statesWithPrefixCities.insert(it->substr(0, 2));
  EXPECT_GE(statesWithPrefixCities.size(), 10u);
  auto most = [](const std::map<std::string, int> &counts) {
    int top = 0;
    for (const auto &entry : counts) top = std::max(top, entry.second);
    return top;
  };
  EXPECT_GE(most(recordsOfCity), 200);
  EXPECT_GE(most(recordsOfName), 10);
  EXPECT_GE(most(recordsOfZip), 30);
}
