// Real call lists: Debian's MASTER.SCP and the call list that jovfcc writes
// for the real FCC rows in ../shared/uls/, each against a plain reading of the
// same calls for a table of fragments, patterns and busted calls, and for
// queries drawn from the list. Read where they lie; skipped, saying why, when
// missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_generator.h"
#include "call_list.h"
#include "fixture.h"
#include "oracle.h"

namespace {

namespace fs = std::filesystem;

// Runs the searches over two large lists of real calls and compares them with a plain scan. Each
// test reads its calls from the source text itself with ReadFile, Lines and Trim, folds them with
// oracle::Normal, opens the same list through OpenSource and hands both to CompareSearches. That
// function adds 40 drawn queries of each kind to the test's own table. The second test must first
// run the converter, which writes both the records and the list that are then compared.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline is kept, and a final newline adds no empty line after it.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string &text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  // For " W1AW" and a carriage return, first is 1 and the last kept position 4, which gives a
  // length of 4.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Texts(const jovcalls::CallList &list, const std::vector<uint32_t> &ids) {
  std::vector<std::string> out;
  for (uint32_t id : ids) out.emplace_back(list.Call(id));
  return out;
}

// The table, then queries drawn from the calls themselves.
void CompareSearches(const jovcalls::CallList &list, const std::vector<std::string> &calls,
                     std::vector<std::string> fragments, std::vector<std::string> patterns,
                     std::vector<std::string> busted) {
  // Equal sizes come first, since the next loop indexes calls by the list's ids.
  ASSERT_EQ(list.Size(), calls.size());
  for (uint32_t id = 0; id < list.Size(); ++id) ASSERT_EQ(list.Call(id), calls[id]);
  callgen::Generator gen(11);
  for (int i = 0; i < 40; ++i) {
    // calls must not be empty here, as Below needs at least 1.
    const std::string &call = calls[(size_t)gen.Below((int)calls.size())];
    fragments.push_back(gen.Fragment(call, std::min<size_t>(3, call.size())));
    patterns.push_back(gen.PatternOf(call));
    busted.push_back(gen.Busted(call));
  }
  for (const std::string &fragment : fragments) {
    SCOPED_TRACE("partial " + fragment);
    EXPECT_EQ(Texts(list, list.Partial(fragment, 0)), oracle::Partial(calls, fragment));
    EXPECT_EQ(Texts(list, list.Partial(fragment, 25)), oracle::Partial(calls, fragment, 25));
  }
  for (const std::string &pattern : patterns) {
    std::string upper;
    if (!jovcalls::CheckQuery(jovcalls::Query::kPattern, pattern, &upper).empty()) continue;
    SCOPED_TRACE("match " + pattern);
    EXPECT_EQ(Texts(list, list.Match(pattern, 0)), oracle::Match(calls, pattern));
  }
  for (const std::string &call : busted) {
    SCOPED_TRACE("near " + call);
    EXPECT_EQ(Texts(list, list.Near(call, 0)), oracle::Near(calls, call));
  }
}

TEST(RealCallLists, MasterScpAgreesWithAPlainReading) {
  const std::string path = MASTER_SCP;
  if (!fs::exists(path))
    GTEST_SKIP() << path << " is missing: install Debian's hamradio-files for this test";
  std::vector<std::string> calls;
  // The file is read here without the library's own parser, so that a call which the parser drops
  // or alters shows up as a difference.
  for (const std::string &line : Lines(ReadFile(path))) {
    std::string call = Trim(line);
    if (!call.empty() && call[0] != '#') calls.push_back(call);
  }
  calls = oracle::Normal(calls);
  // A cut or nearly empty file would agree with itself and prove little; the lower bound catches
  // that.
  EXPECT_GT(calls.size(), 80000u);
  std::string error;
  auto list = jovcalls::OpenSource(path, &error);
  ASSERT_TRUE(list) << error;
  CompareSearches(*list, calls, {"1AW", "W1", "DL1", "/P", "AA", "K", "/", "ZZZ", "9A1", "QQQQ"},
                  {"W1A?", "*/P", "DL?ABC", "K?1*", "VE3*", "*1AW*", "??", "W*W", "*/?"},
                  {"W1AW", "W1AX", "DL1ABD", "K1ABCC", "1WAW", "W1WA", "VE3/W1AW", "G4", "A"});
}

TEST(RealCallLists, TheCallListOfTheRealFccRowsAgreesWithAPlainReading) {
  const std::string uls = ULS_DIR;
  if (!fs::exists(uls + "/EN.dat"))
    GTEST_SKIP() << uls << " is missing: the real FCC rows are read from there";
  const std::string command = std::string(JOVFCC_PATH) + " '" + uls + "' '" + fixture::Folder() +
                              "' ulsreal 2>/dev/null";
  int rc = std::system(command.c_str());
  // The exit status means something only when the process ended by itself, so WIFEXITED is asked
  // first.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
  // The callsign of every record line (a cross-reference line has one comma).
  std::vector<std::string> calls;
  // The callsign is the text before the first comma; with two commas or more on the line, find
  // cannot fail.
  for (const std::string &line : Lines(ReadFile(fixture::Folder() + "/ulsrealc.dat")))
    if (std::count(line.begin(), line.end(), ',') > 1) calls.push_back(Trim(line.substr(0, line.find(','))));
  calls = oracle::Normal(calls);
  EXPECT_GT(calls.size(), 1700u);
  std::string error;
  // Opened by its bare name, as a callbook's list is, so the command above must have written it
  // already.
  auto list = jovcalls::OpenSource("ulsreal", &error);
  ASSERT_TRUE(list) << error;
  CompareSearches(*list, calls, {"1A", "KD", "K", "W1", "ABC", "ZZ", "7"},
                  {"K*", "*A", "?D?A*", "W?A*", "N*Z"},
                  {"W1AW", "KD2ABC", "K1A", "N", "KK4"});
}

}  // namespace
