// The call list: its searches against a plain reading of generated lists, its
// writer's order and folding, MASTER.SCP-style text, the checks of queries,
// where a callbook's list is found, and damaged files.
#include "call_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "call_generator.h"
#include "call_list_format.h"
#include "call_list_writer.h"
#include "fixture.h"
#include "oracle.h"

namespace {

using jovcalls::CallList;
using jovcalls::Query;

// Builds call lists in memory with the writer and holds CallList to the answers of a plain scan.
// Image turns calls into the bytes of a list file, ListOf opens them, and Texts turns the ids of a
// search back into calls, so that results compare with the oracle's in content and order. Further
// tests feed text lines and queries to their checks, open lists from disk by name or path, and cut
// or alter an image before opening it. The disk tests share the name cb.calls, so their fixture
// clears it before each test.
std::string Image(const std::vector<std::string> &calls) {
  std::string image, error;
  EXPECT_TRUE(jovcalls::BuildCallList(calls, &image, &error)) << error;
  return image;
}

// Gives back a null list, after a failure that does not end the test, when the image is refused:
// ASSERT_ macros cannot be used in a function that returns a value.
std::unique_ptr<CallList> ListOf(const std::vector<std::string> &calls) {
  std::string error;
  auto list = CallList::FromImage(Image(calls), "test", &error);
  EXPECT_TRUE(list) << error;
  return list;
}

std::vector<std::string> Texts(const CallList &list, const std::vector<uint32_t> &ids) {
  std::vector<std::string> out;
  for (uint32_t id : ids) out.emplace_back(list.Call(id));
  return out;
}

std::string Upper(const std::string &text, Query kind = Query::kFragment) {
  std::string upper;
  std::string problem = jovcalls::CheckQuery(kind, text, &upper);
  EXPECT_EQ(problem, "") << text;
  return upper;
}

// Every search of `list` against the plain reading of `calls`, for queries
// drawn from the list, their fragments and busted forms, and calls absent
// from it; the whole result list, then its first few.
void CheckAgainstOracle(const std::vector<std::string> &input, unsigned seed, int rounds) {
  callgen::Generator gen(seed);
  const std::vector<std::string> calls = oracle::Normal(input);
  auto list = ListOf(input);
  // ASSERT_ leaves only this function; the calling test goes on with its next case.
  ASSERT_TRUE(list);
  ASSERT_EQ(list->Size(), calls.size());
  // Ids are positions in the sorted list, so ids in rising order read as calls in the oracle's
  // order.
  for (uint32_t id = 0; id < list->Size(); ++id) ASSERT_EQ(list->Call(id), calls[id]);

  auto pick = [&] { return calls[(size_t)gen.Below((int)calls.size())]; };
  for (int round = 0; round < rounds; ++round) {
    const std::string drawn = pick();
    // Seldom in the list, but it can be: K1A gives K1AQ, which the generator may also draw. The
    // comparison holds either way, as the oracle scans the same calls.
    const std::string absent = gen.Call() + "Q";
    const size_t limit = 1 + (size_t)gen.Below(4);

    for (const std::string &fragment :
         {gen.Fragment(drawn), gen.Fragment(drawn, std::min<size_t>(3, drawn.size())),
          gen.Fragment(drawn, 2).substr(0, 2), drawn, gen.Fragment(absent), absent}) {
      SCOPED_TRACE("partial " + fragment);
      EXPECT_EQ(Texts(*list, list->Partial(fragment, 0)), oracle::Partial(calls, fragment));
      EXPECT_EQ(Texts(*list, list->Partial(fragment, limit)),
                oracle::Partial(calls, fragment, limit));
    }
    // From W1AW the last two patterns are W1* and *AW. The size() - 2 needs calls of at least two
    // characters; generated ones have three or more.
    for (const std::string &pattern :
         {gen.PatternOf(drawn), gen.PatternOf(drawn), "*" + gen.Fragment(drawn, 2) + "*",
          gen.PatternOf(absent), drawn.substr(0, 2) + "*", "*" + drawn.substr(drawn.size() - 2)}) {
      std::string upper;
      // PatternOf can leave nothing but wildcards, which CheckQuery refuses, so such a pattern is
      // passed over.
      if (!jovcalls::CheckQuery(Query::kPattern, pattern, &upper).empty()) continue;
      SCOPED_TRACE("match " + pattern);
      EXPECT_EQ(Texts(*list, list->Match(pattern, 0)), oracle::Match(calls, pattern));
      EXPECT_EQ(Texts(*list, list->Match(pattern, limit)), oracle::Match(calls, pattern, limit));
    }
    // The oracle counts a call as near at exactly one edit, so the drawn call must not find
    // itself. Busting twice can put it two edits away, where it must be left out again.
    for (const std::string &call : {drawn, gen.Busted(drawn), gen.Busted(gen.Busted(drawn)),
                                    absent, drawn.substr(0, 1)}) {
      SCOPED_TRACE("near " + call);
      EXPECT_EQ(Texts(*list, list->Near(call, 0)), oracle::Near(calls, call));
      EXPECT_EQ(Texts(*list, list->Near(call, limit)), oracle::Near(calls, call, limit));
    }
  }
}

TEST(CallListSearches, GeneratedListsAgreeWithAPlainReading) {
  struct Case {
    size_t calls;
    unsigned seed;
    int rounds;
  };
  // One call; a few; enough that a near search meets prefixes shared by more
  // calls than it reads through, and two characters meet long postings.
  const Case cases[] = {{1, 1, 20}, {40, 2, 60}, {6000, 3, 120}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.calls) + " calls");
    callgen::Generator gen(c.seed);
    // The factor gives the queries a random sequence of their own; with the list's seed they would
    // start by repeating the draws that built it.
    CheckAgainstOracle(gen.Calls(c.calls), c.seed * 7, c.rounds);
  }
}

// Lists where one prefix or one call's neighbours are many: a near search
// reads through ranges, then looks edits up within them, at every position.
TEST(CallListSearches, CrowdedNeighbourhoodsAgreeWithAPlainReading) {
  std::vector<std::string> calls;
  const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/";
  for (const char *base : {"W1AW", "K1A", "AA", "W1AWW", "W11AW"}) {
    std::string b = base;
    calls.push_back(b);
    // The end of the base counts as a place for insertion too. K1A has 4 such places and 3
    // characters to change, so it yields 148 single insertions, 111 changes and 148 doubled
    // insertions before repeats are folded.
    for (size_t at = 0; at <= b.size(); ++at)
      for (const char *c = kAlphabet; *c; ++c) {
        calls.push_back(b.substr(0, at) + *c + b.substr(at));
        // At the end there is no character to replace, and substr(at + 1) would throw.
        if (at < b.size()) calls.push_back(b.substr(0, at) + *c + b.substr(at + 1));
        // Two characters longer than the base and so two edits from it: it crowds the same
        // prefixes but must not come up as near the base.
        calls.push_back(b.substr(0, at) + *c + *c + b.substr(at));
      }
  }
  callgen::Generator gen(9);
  for (int i = 0; i < 3000; ++i) calls.push_back("W1" + gen.Call());
  const std::vector<std::string> normal = oracle::Normal(calls);
  auto list = ListOf(calls);
  for (const char *near :
       {"W1AW", "K1A", "AA", "A", "W1", "W1AWW", "W11AW", "WW1AW", "1WAW", "W1AW/", "/"}) {
    SCOPED_TRACE(near);
    EXPECT_EQ(Texts(*list, list->Near(near, 0)), oracle::Near(normal, near));
  }
  for (const char *fragment : {"W1", "AW", "1", "/", "WW", "W1A"}) {
    SCOPED_TRACE(fragment);
    EXPECT_EQ(Texts(*list, list->Partial(fragment, 0)), oracle::Partial(normal, fragment));
    EXPECT_EQ(Texts(*list, list->Partial(fragment, 25)), oracle::Partial(normal, fragment, 25));
  }
  for (const char *pattern : {"W1*", "*AW", "W?AW", "*1*", "?1A?", "W1AW*W", "*/*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(Texts(*list, list->Match(pattern, 0)), oracle::Match(normal, pattern));
  }
}

TEST(CallListWriter, CallsAreUpperCasedSortedAndKeptOnce) {
  // Eight inputs become five: the empty one is dropped, w1aw folds into W1AW, and K1ABC is kept
  // once.
  auto list = ListOf({"w1aw", "K1ABC", "W1AW", "", "kh6/w1aw", "K1ABC", "9A1A", "W1AW/P"});
  ASSERT_TRUE(list);
  // Byte order puts digits before letters, so 9A1A leads and K1ABC precedes KH6/W1AW; a call comes
  // before its own extensions, as W1AW before W1AW/P.
  EXPECT_EQ(Texts(*list, {0, 1, 2, 3, 4}),
            (std::vector<std::string>{"9A1A", "K1ABC", "KH6/W1AW", "W1AW", "W1AW/P"}));
  EXPECT_EQ(list->Size(), 5u);
  EXPECT_EQ(list->Call(5), "");  // past the end: nothing
  // Calls alike in their first sixteen bytes are ordered by the rest.
  auto longer = ListOf({"VE3ABCDEFGHIJKLMNOZ", "VE3ABCDEFGHIJKLMNOA", "VE3ABCDEFGHIJKLMNO"});
  // All three share eighteen characters, VE3 and A to O. The one that ends there comes first; the
  // other two are decided by their nineteenth.
  EXPECT_EQ(Texts(*longer, {0, 1, 2}),
            (std::vector<std::string>{"VE3ABCDEFGHIJKLMNO", "VE3ABCDEFGHIJKLMNOA",
                                      "VE3ABCDEFGHIJKLMNOZ"}));
}

TEST(CallListWriter, AnEmptyListIsAListOfNone) {
  auto list = ListOf({});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Size(), 0u);
  // Fragments of three characters and of one must both come back empty from a list that has
  // nothing to look up.
  EXPECT_TRUE(list->Partial("W1A", 0).empty());
  EXPECT_TRUE(list->Partial("W", 0).empty());
  EXPECT_TRUE(list->Match("W*", 0).empty());
  EXPECT_TRUE(list->Near("W1AW", 0).empty());
}

TEST(CallListText, MasterScpLinesAreRead) {
  // Both kinds of line end, blanks around a call, a line of only a tab and an indented comment;
  // the last line has no newline and must still be read.
  const std::string text =
      "# comment\r\n#another\n\n  w1aw \r\nK1ABC\n\t\nKH6/W1AW\r\nK1ABC\n   # indented comment\n"
      "9A1A";
  std::vector<std::string> calls;
  std::string error;
  ASSERT_TRUE(jovcalls::ParseCallLines(text, "scp", &calls, &error)) << error;
  // Normal folds the parsed calls first, so this test leaves open whether the parser itself
  // upper-cases, sorts or drops repeats.
  EXPECT_EQ(oracle::Normal(calls),
            (std::vector<std::string>{"9A1A", "K1ABC", "KH6/W1AW", "W1AW"}));
}

TEST(CallListText, ALineThatIsNoCallsignRefusesTheFile) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"W1AW\nK1 ABC\n", "\"scp\" is not a call list: line 2 holds \"K1 ABC\", which is not a callsign"},
      {"W1AW\n\nroot:x:0:0\n", "line 3 holds \"root:x:0:0\""},
      {std::string("W1AW\nK1\0AB\n", 11), "line 2 holds \"K1?AB\""},
      {"W1AW\n" + std::string(65, 'A') + "\n", "line 2 holds \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\""},
      {"\xef\xbb\xbfW1AW\n", "line 1 holds \"???W1AW\""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> calls;
    std::string error;
    EXPECT_FALSE(jovcalls::ParseCallLines(c.text, "scp", &calls, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(CallListQueries, EachBadQueryHasItsMessage) {
  struct Case {
    Query kind;
    std::string text, message;
  };
  // "*" is refused in a fragment but allowed in a pattern, which still needs one character that is
  // no wildcard. A space is refused, not trimmed, and 65 characters are one too many.
  const Case cases[] = {
      {Query::kFragment, "", "empty fragment: give at least one letter, digit or \"/\""},
      {Query::kFragment, "W1-", "bad fragment \"W1-\": it may hold only letters, digits and \"/\""},
      {Query::kFragment, "W1*", "bad fragment \"W1*\": it may hold only letters, digits and \"/\""},
      {Query::kPattern, "", "empty pattern: give at least one letter, digit or \"/\""},
      {Query::kPattern, "*?*",
       "bad pattern \"*?*\": it needs at least one letter, digit or \"/\" besides \"?\" and \"*\""},
      {Query::kPattern, "W1 *",
       "bad pattern \"W1 *\": it may hold only letters, digits, \"/\", \"?\" and \"*\""},
      {Query::kCall, "", "empty callsign: give at least one letter, digit or \"/\""},
      {Query::kCall, "W1A?", "bad callsign \"W1A?\": it may hold only letters, digits and \"/\""},
      {Query::kCall, std::string(65, 'W'), "it is longer than 64 characters"},
  };
  for (const Case &c : cases) {
    std::string upper;
    std::string problem = jovcalls::CheckQuery(c.kind, c.text, &upper);
    EXPECT_NE(problem.find(c.message), std::string::npos) << c.text << ": " << problem;
  }
  EXPECT_EQ(Upper("kh6/w1aw"), "KH6/W1AW");
  EXPECT_EQ(Upper("w?a*", Query::kPattern), "W?A*");
}

// ---------------------------------------------------------------------------
// Where lists are found.

class CallListSources : public ::testing::Test {
 protected:
  // Each test starts without cb.calls in either folder. The failure test needs that for its first
  // case, and the list that the test before it may leave under the second folder would otherwise
  // be found.
  void SetUp() override {
    fixture::Remove("cb");
    std::remove((fixture::Folder() + "/cb.calls").c_str());
    if (fixture::CdromMapped()) std::remove((fixture::Folder(fixture::Where::Cdrom) + "/cb.calls").c_str());
  }
};

TEST_F(CallListSources, ACallbookListIsFoundUnderEitherFolder) {
  std::string error;
  fixture::WriteFile(fixture::Folder() + "/cb.calls", Image({"W1AW", "K1ABC"}));
  auto list = jovcalls::OpenSource("cb", &error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->Size(), 2u);
  // With the first copy gone only the other folder can answer, and the sizes, 2 and then 1, tell
  // the two lists apart.
  std::remove((fixture::Folder() + "/cb.calls").c_str());
  // The skip ends the test here, after the checks of the first folder have run.
  if (!fixture::CdromMapped()) GTEST_SKIP() << "/cdrom/callbk/ could not be mapped";
  fixture::WriteFile(fixture::Folder(fixture::Where::Cdrom) + "/cb.calls", Image({"N1A"}));
  list = jovcalls::OpenSource("cb", &error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->Size(), 1u);
}

TEST_F(CallListSources, EachFailureHasItsMessage) {
  const std::string dir = fixture::Folder();
  fixture::WriteFile(dir + "/text.scp", "W1AW\nnot a call\n");
  fixture::WriteFile(dir + "/short.calls", Image({"W1AW"}).substr(0, 40));
  struct Case {
    std::string source, message;
  };
  // A bare name such as cb is looked up as a callbook's list, while a path is opened as it stands.
  // In the last case the message must quote the path just as the caller gave it.
  const Case cases[] = {
      {"cb",
       "no call list for callbook \"cb\": cb.calls is in neither /mnt/cdrom/callbk/ nor "
       "/cdrom/callbk/"},
      {"", "no call list named"},
      {dir + "/missing.scp", "cannot open call list \"" + dir + "/missing.scp" +
                                 "\": No such file or directory"},
      {dir, "is not a call list: it is a folder"},
      {dir + "/text.scp", "is not a call list: line 2 holds \"not a call\""},
      {"/mnt/cdrom/callbk/short.calls", "\"/mnt/cdrom/callbk/short.calls\" is not a call list"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(jovcalls::OpenSource(c.source, &error)) << c.source;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.source << ": " << error;
  }
}

TEST_F(CallListSources, ACompactFileNamedAsASourceIsReadAsOne) {
  const std::string path = fixture::Folder() + "/copy.calls";
  fixture::WriteFile(path, Image({"W1AW", "K1ABC"}));
  std::string error;
  auto list = jovcalls::OpenSource(path, &error);
  ASSERT_TRUE(list) << error;
  // Both calls contain 1A, and they come back in list order, not in the order they were written
  // in.
  EXPECT_EQ(Texts(*list, list->Partial("1A", 0)), (std::vector<std::string>{"K1ABC", "W1AW"}));
  list = CallList::OpenFile(path, &error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(list->Size(), 2u);
}

// ---------------------------------------------------------------------------
// Damaged files.

// The searches over bytes held in an allocation of exactly their size, so that
// AddressSanitizer reports any read past them.
void SearchEverything(const std::string &bytes) {
  // Declared before the list, the buffer is freed after it, so the bytes stay valid for all the
  // searches below.
  std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(exact.get(), bytes.data(), bytes.size());
  std::string error;
  auto list = CallList::OverBytes(exact.get(), bytes.size(), "damaged", &error);
  // Refusing damaged bytes is a good outcome, provided that it comes with a message.
  if (!list) {
    EXPECT_FALSE(error.empty());
    return;
  }
  for (const char *q : {"W", "1A", "W1A", "W1AW", "/P"}) {
    // Altered bytes may change which calls are found, so nothing is compared with the oracle; an
    // id must only stay below Size().
    for (uint32_t id : list->Partial(q, 0)) EXPECT_LT(id, list->Size());
    for (uint32_t id : list->Near(q, 0)) EXPECT_LT(id, list->Size());
  }
  for (const char *p : {"W*", "*AW", "W?A*", "*1*"})
    for (uint32_t id : list->Match(p, 0)) EXPECT_LT(id, list->Size());
  // The text of each call is read for the sake of the reading alone. The bound of 1000 keeps the
  // loop short whatever size a damaged list reports.
  for (uint32_t id = 0; id < list->Size() && id < 1000; ++id) list->Call(id);
}

TEST(CallListDamage, TruncatedOrResizedFilesAreRefused) {
  callgen::Generator gen(4);
  const std::string image = Image(gen.Calls(300));
  for (size_t size : {size_t(0), size_t(7), size_t(8), size_t(63), size_t(64), image.size() / 2,
                      image.size() - 1}) {
    std::string error;
    std::string cut = image.substr(0, size);
    EXPECT_FALSE(CallList::OverBytes((const unsigned char *)cut.data(), cut.size(), "f", &error))
        << size;
    EXPECT_NE(error.find("\"f\" is"), std::string::npos) << error;
    // Run again over an exact allocation, since a std::string keeps a terminator after its last
    // byte and could hide a read past the end.
    SearchEverything(cut);
  }
  std::string error;
  std::string longer = image + "x";
  // One byte too many is refused like one too few: the size worked out from the header must equal
  // the file's.
  EXPECT_FALSE(CallList::FromImage(longer, "f", &error));
  EXPECT_NE(error.find("its header gives " + std::to_string(image.size()) +
                       " bytes, the file has " + std::to_string(longer.size())),
            std::string::npos)
      << error;
}

TEST(CallListDamage, AlteredHeadersAreRefusedWithWhatIsWrong) {
  const std::string image = Image({"W1AW", "K1ABC", "N0Q"});
  struct Case {
    size_t at;
    char value;
    std::string message;
  };
  // Each case changes one byte. The image holds three calls, so a count of 9 calls for more bytes
  // than there are. The last case lies beyond the header, in the data that follows, and breaks the
  // agreement between the two.
  const Case cases[] = {
      {0, 'X', "\"f\" is not a call list"},
      {jovcalls::format::kVersionAt, 2, "its format version is 2; this library reads version 1"},
      {jovcalls::format::kSlotsAt, 1, "it has the wrong number of trigrams"},
      {jovcalls::format::kCountAt, 9, "its header gives"},
      {jovcalls::format::kTextSizeAt + 3, 1, "its header gives"},
      {jovcalls::format::kHeaderSize + 15, 0x7f, "its tables do not end where its header says"},
  };
  for (const Case &c : cases) {
    std::string altered = image;
    altered[c.at] = c.value;
    std::string error;
    EXPECT_FALSE(CallList::FromImage(altered, "f", &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Any byte of the text, the offsets, the slot table or the postings altered:
// answered, never read past.
TEST(CallListDamage, AlteredBytesAreAnsweredWithinTheFile) {
  callgen::Generator gen(5);
  const std::string image = Image(gen.Calls(400));
  for (int round = 0; round < 400; ++round) {
    std::string altered = image;
    int flips = 1 + gen.Below(8);
    for (int i = 0; i < flips; ++i) {
      // Positions start after the header, because an altered header tends to be refused on opening
      // and the searches would then not run.
      size_t at = jovcalls::format::kHeaderSize +
                  (size_t)gen.Below((int)(image.size() - jovcalls::format::kHeaderSize));
      // About half the bytes become 0xff, which makes offsets and ids far out of range common; the
      // others take a random value.
      altered[at] = (char)(gen.Below(2) ? 0xff : gen.Below(256));
    }
    SearchEverything(altered);
  }
}

}  // namespace
