// Handle strings and the type-equivalence registry, tested through the
// binding's internals (the shared library hides them).
#include "handles.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

// Checks how pointers turn into handle text and back, and how a handle with a different but
// equivalent tag is accepted through a registry of type names. Most tests register name pairs,
// decode a writable text, then read the table, start index and cache directly. All of that is
// global state, so the fixtures empty it around each test. Order matters within a test: a
// registration that adds a pair marks the table unsorted, and the next decode that gets as far as
// the registry sorts it, rebuilds the index and empties the cache.
extern "C" int Jov_Init(Tcl_Interp *interp);

namespace {

// A writable array, not a pointer to a literal, so that it can be handed as it is to the char *
// parameters.
char kTag[] = "_JOV_p";

// The equivalences that Jov_Init registers, in its order.
const char *const kStartupPairs[][2] = {
    {"_signed_long", "_long"}, {"_JOV", "_class_JOV"},        {"_long", "_unsigned_long"},
    {"_long", "_signed_long"}, {"_class_JOV", "_JOV"},        {"_unsigned_long", "_long"},
    {"_signed_int", "_int"},   {"_unsigned_short", "_short"}, {"_signed_short", "_short"},
    {"_unsigned_int", "_int"}, {"_short", "_unsigned_short"}, {"_short", "_signed_short"},
    {"_int", "_unsigned_int"}, {"_int", "_signed_int"},
};

// Drops const so that literals fit the char * parameters. This holds only while the callee leaves
// the text alone, as writing to a literal is undefined.
char *Text(const char *text) { return const_cast<char *>(text); }

// A pair works one way: after Register("_T", "_U") a handle tagged "_U_p" decodes where "_T_p" is
// expected. The reverse needs a pair of its own, which is why the startup list names both
// directions.
void Register(const char *type, const char *equivalent, void *(*convert)(void *) = nullptr) {
  Handle_RegisterMapping(Text(type), Text(equivalent), convert);
}

void RegisterStartupPairs() {
  for (const auto &pair : kStartupPairs) Register(pair[0], pair[1]);
}

// Names that the registry keeps by pointer must outlive it.
const char *Keep(const std::string &name) {
  // A deque's push_back leaves the existing elements where they are, so every pointer handed out
  // earlier stays good. In a vector, growth would move the strings, and short ones hold their
  // characters inside themselves.
  static std::deque<std::string> names;
  names.push_back(name);
  return names.back().c_str();
}

// Frees each element's links, then the table, and puts every global back to its starting value.
// The names are left alone: they are literals or belong to Keep.
void FreeRegistry() {
  for (int32_t i = 0; i < HandlePtrN; ++i) {
    for (HandlePtrEntry *link = HandlePtrTable[i].next; link;) {
      // Read before the link is freed, since the loop still needs it afterwards.
      HandlePtrEntry *next = link->next;
      std::free(link);
      link = next;
    }
  }
  std::free(HandlePtrTable);
  HandlePtrTable = nullptr;
  HandlePtrN = 0;
  // The capacity without a table is already 64, the size expected after the first registrations.
  HandlePtrMax = 64;
  HandlePtrSort = 0;
  for (int32_t &slot : HandleStart) slot = 0;
  for (HandleCacheSlot &slot : HandleCache) slot = HandleCacheSlot{};
  // A sort empties the slots but keeps these two positions, so they are reset here; the cache
  // tests count slots from 0.
  HandleCacheIndex = 0;
  HandleLastCache = 0;
}

// The names an element accepts, in link order. The walk starts at element.next, so the element's
// own name is not among them.
std::vector<std::string> Chain(const HandlePtrEntry &element) {
  std::vector<std::string> names;
  for (const HandlePtrEntry *link = element.next; link; link = link->next) {
    names.push_back(link->name);
  }
  return names;
}

// A plain scan, so it works whether or not the table is sorted. The result points into the table,
// which sorting reorders: fetch it anew after a registration or a decode. Null when the name is
// not registered, which the callers dereferencing it at once rule out.
const HandlePtrEntry *Element(const char *name) {
  for (int32_t i = 0; i < HandlePtrN; ++i) {
    if (std::string(HandlePtrTable[i].name) == name) return &HandlePtrTable[i];
  }
  return nullptr;
}

// The returned pointer points into the text that was decoded, so that buffer must outlive this
// result.
struct Decoded {
  bool ok;
  void *pointer;
  const char *returned;
};

Decoded Decode(char *text, const char *expected = kTag) {
  // A recognisable value to start from, so that a decode that stored nothing would not pass for
  // one that stored null.
  void *pointer = reinterpret_cast<void *>(0xdead);
  char *returned = Handle_GetPtr(text, &pointer, Text(expected));
  return {returned == nullptr, pointer, returned};
}

std::string Encode(uintptr_t value, const char *tag = kTag) {
  // Room for the longest handle made here: with 64-bit pointers an underscore, 16 digits, the 12
  // characters of "_class_JOV_p" and the terminator come to 30.
  char out[64];
  Handle_MakePtr(out, reinterpret_cast<void *>(value), Text(tag));
  return out;
}

// Empties the registry on both sides of a test: before, so that counts and slots start from 0, and
// after, so that tests without this fixture meet no equivalences left behind.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { FreeRegistry(); }
  void TearDown() override { FreeRegistry(); }
};

// ---------------------------------------------------------------------------
// Encoding and decoding.

TEST(HandleString, EncodesLowerCaseDigitsWithoutLeadingZeros) {
  // Zero gives the bare word, with neither underscore nor tag.
  EXPECT_EQ(Encode(0), "NULL");
  EXPECT_EQ(Encode(0x80a1c38), "_80a1c38_JOV_p");
  EXPECT_EQ(Encode(0x1), "_1_JOV_p");
  EXPECT_EQ(Encode(0x10), "_10_JOV_p");
  EXPECT_EQ(Encode(0xabcdef, "_other"), "_abcdef_other");
  // Two hex digits a byte: an eight-byte pointer gives sixteen f's.
  EXPECT_EQ(Encode(UINTPTR_MAX), "_" + std::string(2 * sizeof(void *), 'f') + "_JOV_p");
}

TEST(HandleString, RoundTripsEveryDigitPosition) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200; ++i) {
    // The growing shift gives values of every length, from all 64 bits down to a single one where
    // pointers have eight bytes. The fixed seed repeats the same values on each run.
    uintptr_t value = static_cast<uintptr_t>(random()) >> (i % (8 * sizeof(void *)));
    // Zero encodes as "NULL", which has no digit at position 1 to check.
    if (value == 0) continue;
    std::string handle = Encode(value);
    ASSERT_NE(handle[1], '0') << handle;
    ASSERT_EQ(handle.find_first_of("ABCDEF"), std::string::npos) << handle;
    Decoded decoded = Decode(&handle[0]);
    ASSERT_TRUE(decoded.ok) << handle;
    ASSERT_EQ(decoded.pointer, reinterpret_cast<void *>(value)) << handle;
  }
}

TEST(HandleString, NullDecodesWhateverTheExpectedTag) {
  for (const char *expected : {"_JOV_p", "_int_p", static_cast<const char *>(nullptr)}) {
    char text[] = "NULL";
    // Starts out non-null, so a null afterwards must have been stored by the decoder.
    void *pointer = &pointer;
    EXPECT_EQ(Handle_GetPtr(text, &pointer, Text(expected)), nullptr);
    EXPECT_EQ(pointer, nullptr);
  }
}

// Here the whole text comes back and the pointer is cleared, unlike a tag mismatch, which returns
// only the tag and keeps the decoded value.
TEST(HandleString, TextNotBeginningWithUnderscoreFailsWhole) {
  for (std::string text : {"", "NULLx", "NULL_JOV_p", "null", "abc", " _1_JOV_p", "1_JOV_p"}) {
    void *pointer = &pointer;
    char *returned = Handle_GetPtr(&text[0], &pointer, kTag);
    EXPECT_EQ(returned, &text[0]) << '"' << text << '"';
    EXPECT_EQ(pointer, nullptr) << '"' << text << '"';
  }
}

TEST(HandleString, DigitRunAndTagBoundary) {
  struct Case {
    std::string text;
    const char *expected;
    bool ok;
    uintptr_t value;  // when ok
    size_t tagAt;     // when not ok: where the returned tag begins
  };
  // The digit run takes 0-9 and a-f only, so "_80A1c38_JOV_p" ends its run at the A, offset 3. In
  // the last case 17 digits go into a 64-bit pointer: the leading 1 is shifted out and 0 remains.
  const std::vector<Case> cases = {
      {"__JOV_p", kTag, true, 0, 0},                 // no digits: value 0
      {"_80a1c38_JOV_p", kTag, true, 0x80a1c38, 0},  //
      {"_80A1c38_JOV_p", kTag, false, 0, 3},         // upper case begins the tag
      {"_ff_JOV_pp", kTag, false, 0, 3},             //
      {"_ff_JOV", kTag, false, 0, 3},                //
      {"_ff_class_JOV", kTag, false, 0, 3},          //
      {"_ff_int_p", kTag, false, 0, 3},              //
      {"_ff", kTag, false, 0, 3},                    // no tag: empty text returned
      {"_12xyz", nullptr, true, 0x12, 0},            // no expected tag: anything goes
      {"_", nullptr, true, 0, 0},                    //
      {"_1" + std::string(2 * sizeof(void *), '0') + "_JOV_p", kTag, true, 0, 0},  // falls off
  };
  // Taken by value, because the decoder wants writable text; the returned tag is then compared
  // with an address inside this same copy.
  for (Case c : cases) {
    Decoded decoded = Decode(&c.text[0], c.expected);
    EXPECT_EQ(decoded.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(decoded.pointer, reinterpret_cast<void *>(c.value)) << c.text;
    } else {
      EXPECT_EQ(decoded.returned, &c.text[c.tagAt]) << c.text;
    }
  }
}

TEST_F(Registry, ExactTagNeverTouchesTheRegistry) {
  RegisterStartupPairs();
  char text[] = "_1_JOV_p";
  EXPECT_TRUE(Decode(text).ok);
  // Still 0 shows that the decode ended before the registry, as a lookup there would have sorted
  // the table.
  EXPECT_EQ(HandlePtrSort, 0);
  EXPECT_EQ(std::string(HandlePtrTable[0].name), "_signed_long");  // still unsorted
}

TEST_F(Registry, ClassTagAcceptedWhereJovExpected) {
  RegisterStartupPairs();
  char text[] = "_1f_class_JOV_p";
  // "_JOV" is a prefix of the expected "_JOV_p", and the rest, "_p", is put after each equivalent:
  // "_class_JOV" gives "_class_JOV_p", which is the handle's tag.
  Decoded decoded = Decode(text);
  EXPECT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.pointer, reinterpret_cast<void *>(0x1f));

  char reverse[] = "_2_JOV_p";
  EXPECT_TRUE(Decode(reverse, "_class_JOV_p").ok);
  char unsignedLong[] = "_3_unsigned_long_p";
  EXPECT_TRUE(Decode(unsignedLong, "_long_p").ok);
  char plainInt[] = "_4_int_p";
  EXPECT_TRUE(Decode(plainInt, "_signed_int_p").ok);
  // Both types are registered, but neither is in the other's chain.
  char notEquivalent[] = "_5_short_p";
  EXPECT_FALSE(Decode(notEquivalent, "_int_p").ok);
}

TEST_F(Registry, MismatchReturnsTagAndLeavesValue) {
  RegisterStartupPairs();
  char text[] = "_ab_int_p";
  Decoded decoded = Decode(text);
  EXPECT_FALSE(decoded.ok);
  EXPECT_EQ(decoded.returned, text + 3);
  // The digits are stored before the tag is judged, so a caller must go by the return value and
  // not by the pointer.
  EXPECT_EQ(decoded.pointer, reinterpret_cast<void *>(0xab));
}

// ---------------------------------------------------------------------------
// Registration, sorting and indexing.

TEST_F(Registry, StartupPairsBuildElevenElementsInRegistrationOrder) {
  EXPECT_EQ(HandlePtrTable, nullptr);
  RegisterStartupPairs();
  ASSERT_NE(HandlePtrTable, nullptr);
  EXPECT_EQ(HandlePtrN, 11);
  EXPECT_EQ(HandlePtrMax, 64);
  EXPECT_EQ(HandlePtrSort, 0);
  const std::vector<std::string> order = {"_signed_long",
                                          "_JOV",
                                          "_long",
                                          "_class_JOV",
                                          "_unsigned_long",
                                          "_signed_int",
                                          "_unsigned_short",
                                          "_signed_short",
                                          "_unsigned_int",
                                          "_short",
                                          "_int"};
  for (int32_t i = 0; i < HandlePtrN; ++i) {
    EXPECT_EQ(HandlePtrTable[i].name, order[static_cast<size_t>(i)]);
    EXPECT_EQ(HandlePtrTable[i].length, static_cast<int32_t>(order[static_cast<size_t>(i)].size()));
    EXPECT_EQ(HandlePtrTable[i].convert, nullptr);
  }
}

TEST_F(Registry, SortingOrdersElementsAndIndexesSecondCharacters) {
  RegisterStartupPairs();
  // Any tag other than the exact one will do here: it forces a registry lookup, and with it the
  // sort.
  char text[] = "_1_class_JOV_p";
  ASSERT_TRUE(Decode(text).ok);
  EXPECT_EQ(HandlePtrSort, 1);

  // Elements go by character code, so upper-case J precedes the lower-case names. Sorting leaves
  // each chain in registration order, as "_unsigned_int" before "_signed_int" shows.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sorted = {
      {"_JOV", {"_class_JOV"}},
      {"_class_JOV", {"_JOV"}},
      {"_int", {"_unsigned_int", "_signed_int"}},
      {"_long", {"_unsigned_long", "_signed_long"}},
      {"_short", {"_unsigned_short", "_signed_short"}},
      {"_signed_int", {"_int"}},
      {"_signed_long", {"_long"}},
      {"_signed_short", {"_short"}},
      {"_unsigned_int", {"_int"}},
      {"_unsigned_long", {"_long"}},
      {"_unsigned_short", {"_short"}},
  };
  ASSERT_EQ(HandlePtrN, 11);
  for (int32_t i = 0; i < HandlePtrN; ++i) {
    EXPECT_EQ(HandlePtrTable[i].name, sorted[static_cast<size_t>(i)].first);
    EXPECT_EQ(Chain(HandlePtrTable[i]), sorted[static_cast<size_t>(i)].second);
  }
  // Slot k: the number of elements whose second character is below k.
  for (int k = 0; k < kHandleStartSlots; ++k) {
    // A group runs from its own slot up to the next: slot 's' holds 4 and slot 't' holds 8, so the
    // names beginning "_s" are elements 4 to 7.
    int32_t below = 0;
    for (int32_t i = 0; i < HandlePtrN; ++i) {
      if (static_cast<unsigned char>(HandlePtrTable[i].name[1]) < k) ++below;
    }
    EXPECT_EQ(HandleStart[k], below) << "slot " << k;
  }
}

TEST_F(Registry, IndexHandlesShortNamesAndHighCodes) {
  Register("_", "_x");      // second character: the terminator, code 0
  Register("_\xc3", "_y");  // code 195: indexed, but never looked up
  Register("_b", "_z");
  // This lookup is what triggers the sort and fills the index.
  char text[] = "_1_z_p";
  ASSERT_TRUE(Decode(text, "_b_p").ok);
  EXPECT_EQ(HandleStart[0], 0);
  // A name counts only from the slot after its own code: "_" from slot 1, "_b" from 'c', "_\xc3"
  // from 0xc4.
  for (int k = 1; k <= 'b'; ++k) EXPECT_EQ(HandleStart[k], 1) << k;
  for (int k = 'b' + 1; k <= 0xc3; ++k) EXPECT_EQ(HandleStart[k], 2) << k;
  for (int k = 0xc4; k < kHandleStartSlots; ++k) EXPECT_EQ(HandleStart[k], 3) << k;
}

TEST_F(Registry, ExpectedTagWithHighSecondCodeNeverMatchesThroughRegistry) {
  Register("_\xc3", "_y");
  Register("_\xff", "_y");
  char high[] = "_1_y_p";
  EXPECT_FALSE(Decode(high, "_\xc3_p").ok);
  char highest[] = "_1_y_p";
  EXPECT_FALSE(Decode(highest, "_\xff_p").ok);
  char exact[] = "_1_\xff_p";
  EXPECT_TRUE(Decode(exact, "_\xff_p").ok);  // the exact path still works
}

TEST_F(Registry, OnlyTheExpectedTagsGroupIsSearched) {
  // "_" is a prefix of every tag, but its second character puts it in group 0.
  Register("_", "_Z");
  RegisterStartupPairs();
  // Were "_" searched, this would match: taking it off "_JOV_p" leaves "JOV_p", and "_Z" before
  // that is exactly this tag.
  char text[] = "_1_ZJOV_p";
  EXPECT_FALSE(Decode(text).ok);
}

// Both names lie in the same 'J' group, so only the prefix test keeps the longer one out.
TEST_F(Registry, ElementMustBeAPrefixOfTheExpectedTag) {
  Register("_JOVX", "_k");
  Register("_JOV", "_m");
  char viaShorter[] = "_1_m_p";
  EXPECT_TRUE(Decode(viaShorter).ok);
  char viaLonger[] = "_1_k_p";  // "_JOVX" is no prefix of "_JOV_p"
  EXPECT_FALSE(Decode(viaLonger).ok);
}

TEST_F(Registry, HandlecmpAndHandlesort) {
  HandlePtrEntry jov = {"_JOV", 4, nullptr, nullptr};
  // Only the element's length is compared, so the key may go on after it; a key shorter than the
  // element does not match.
  EXPECT_EQ(handlecmp("_JOV_p", &jov), 0);
  EXPECT_EQ(handlecmp("_JOV", &jov), 0);
  EXPECT_NE(handlecmp("_JO", &jov), 0);
  EXPECT_NE(handlecmp("_JOW_p", &jov), 0);

  HandlePtrEntry high = {"_\xe9", 2, nullptr, nullptr};
  HandlePtrEntry z = {"_z", 2, nullptr, nullptr};
  EXPECT_GT(handlesort(&high, &z), 0);  // unsigned codes
  EXPECT_LT(handlesort(&z, &high), 0);
  EXPECT_EQ(handlesort(&z, &z), 0);
  HandlePtrEntry shorter = {"_in", 3, nullptr, nullptr};
  HandlePtrEntry longer = {"_int", 4, nullptr, nullptr};
  // A prefix sorts before the longer name, so within a group the shorter element is met first.
  EXPECT_LT(handlesort(&shorter, &longer), 0);
}

TEST_F(Registry, RepeatedStartupPairsChangeNothingAndKeepTheSort) {
  RegisterStartupPairs();
  char text[] = "_1_class_JOV_p";
  ASSERT_TRUE(Decode(text).ok);  // sorts and fills slot 0
  ASSERT_EQ(HandleCache[0].useCount, 1);

  RegisterStartupPairs();
  EXPECT_EQ(HandlePtrN, 11);
  // Every pair was already there, so the table stays marked as sorted.
  EXPECT_EQ(HandlePtrSort, 1);
  EXPECT_EQ(Chain(*Element("_int")), (std::vector<std::string>{"_unsigned_int", "_signed_int"}));
  EXPECT_EQ(Chain(*Element("_JOV")), (std::vector<std::string>{"_class_JOV"}));

  char again[] = "_2_class_JOV_p";
  ASSERT_TRUE(Decode(again).ok);
  EXPECT_EQ(HandleCache[0].useCount, 2);  // not sorted again: the cache survived
}

// The two conversions add different amounts, so the result tells which one ran: 0x10 becomes 0x11
// or 0x12.
void *AddOne(void *pointer) { return static_cast<char *>(pointer) + 1; }
void *AddTwo(void *pointer) { return static_cast<char *>(pointer) + 2; }

TEST_F(Registry, ConversionAppliesAndRepeatedPairReplacesIt) {
  Register("_T", "_U", AddOne);
  char text[] = "_10_U_p";
  Decoded first = Decode(text, "_T_p");  // through the table
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.pointer, reinterpret_cast<void *>(0x11));
  Decoded cached = Decode(text, "_T_p");  // through the cache
  ASSERT_TRUE(cached.ok);
  EXPECT_EQ(cached.pointer, reinterpret_cast<void *>(0x11));
  // The first decode filled the slot with a count of 1 and the second found it there.
  EXPECT_EQ(HandleCache[0].useCount, 2);

  Register("_T", "_U", nullptr);  // keeps the conversion
  EXPECT_EQ(Element("_T")->next->convert, AddOne);
  Register("_T", "_U", AddTwo);  // replaces it, adds no link, keeps the sort
  EXPECT_EQ(Element("_T")->next->convert, AddTwo);
  EXPECT_EQ(Element("_T")->next->next, nullptr);
  EXPECT_EQ(HandlePtrSort, 1);
  // The new conversion shows although the cache was not emptied, because it was replaced in the
  // link itself.
  EXPECT_EQ(Decode(text, "_T_p").pointer, reinterpret_cast<void *>(0x12));
}

TEST_F(Registry, ChainsKeepFirstRegistrationOrder) {
  Register("_T", "_c");
  Register("_T", "_a");
  Register("_T", "_b");
  Register("_T", "_a");
  EXPECT_EQ(HandlePtrN, 1);
  EXPECT_EQ(Chain(*Element("_T")), (std::vector<std::string>{"_c", "_a", "_b"}));
}

TEST_F(Registry, ArrayGrowsFrom64To128WhenARegistrationFindsItFull) {
  for (int i = 0; i < 64; ++i) Register(Keep("_t" + std::to_string(i)), "_e");
  EXPECT_EQ(HandlePtrN, 64);
  EXPECT_EQ(HandlePtrMax, 64);
  Register("_t0", "_e");  // adds nothing, but finds the array full
  EXPECT_EQ(HandlePtrN, 64);
  EXPECT_EQ(HandlePtrMax, 128);
  Register("_t64", "_e");
  EXPECT_EQ(HandlePtrN, 65);
  EXPECT_EQ(HandlePtrMax, 128);
  // All 65 must still be found after the growth. For "_t10_p" the shorter "_t1" is met first and
  // offers "_e0_p", which does not match, so the search has to go on to "_t10".
  for (int i = 0; i <= 64; ++i) {
    std::string text = "_1_e_p";
    std::string expected = "_t" + std::to_string(i) + "_p";
    EXPECT_TRUE(Decode(&text[0], expected.c_str()).ok) << expected;
  }
}

// ---------------------------------------------------------------------------
// The cache.

class Cache : public Registry {
 protected:
  // Nine equivalents of "_T": matches "_T_p" <- "_Ai_p" go to slots in turn.
  void SetUp() override {
    // The override must call the base itself, or the pairs would be added to whatever the registry
    // already held.
    Registry::SetUp();
    for (int i = 0; i < 9; ++i) Register("_T", Keep("_A" + std::to_string(i)));
  }
  // Each i gives a tag of its own and so a cache entry of its own; only 0 to 8 are registered, so
  // 9 finds nothing.
  bool Match(int i) {
    std::string text = "_1_A" + std::to_string(i) + "_p";
    return Decode(&text[0], "_T_p").ok;
  }
};

TEST_F(Cache, NineMatchesFillSlotsInTurnThenSlotZeroAgain) {
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(Match(i));
    EXPECT_EQ(HandleCacheIndex, (i + 1) % 8);
    EXPECT_EQ(HandleLastCache, 0);  // eight misses bring the probe back
  }
  for (int i = 0; i < 8; ++i) {
    const HandleCacheSlot &slot = HandleCache[i];
    EXPECT_EQ(slot.useCount, 1);
    EXPECT_STREQ(slot.expected, "_T_p");
    EXPECT_EQ(std::string(slot.tag), "_A" + std::to_string(i) + "_p");
    EXPECT_EQ(std::string(slot.link->name), "_A" + std::to_string(i));
  }
  ASSERT_TRUE(Match(0));  // a hit, not a fill
  EXPECT_EQ(HandleCache[0].useCount, 2);
  ASSERT_TRUE(Match(8));  // overwrites slot 0 whatever its use count
  EXPECT_EQ(HandleCacheIndex, 1);
  EXPECT_EQ(HandleCache[0].useCount, 1);
  EXPECT_STREQ(HandleCache[0].tag, "_A8_p");
  EXPECT_FALSE(Match(9));
}

TEST_F(Cache, ProbeStartsAtTheLastHitAndStaysThere) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Match(i));
  ASSERT_TRUE(Match(3));
  EXPECT_EQ(HandleLastCache, 3);
  EXPECT_EQ(HandleCache[3].useCount, 2);
  ASSERT_TRUE(Match(5));
  EXPECT_EQ(HandleLastCache, 5);
  ASSERT_TRUE(Match(2));  // wraps 5, 6, 7, 0, 1, 2
  EXPECT_EQ(HandleLastCache, 2);
  ASSERT_TRUE(Match(8));  // misses all eight, then fills
  EXPECT_EQ(HandleLastCache, 2);

  // Two slots answering the same pair: the one the probe meets first wins.
  HandleCache[6] = HandleCache[2];
  // Slot 6 now answers for "_A2_p" like slot 2, but through the link of "_A1".
  HandleCache[6].link = HandleCache[1].link;
  // Repeating a known pair keeps the table sorted, so the slots set up by hand survive. Only the
  // "_A1" link now adds one, so 0x11 means slot 6 answered and 0x10 means slot 2 did.
  Register("_T", "_A1", AddOne);
  HandleLastCache = 6;
  std::string text = "_10_A2_p";
  EXPECT_EQ(Decode(&text[0], "_T_p").pointer, reinterpret_cast<void *>(0x11));
  EXPECT_EQ(HandleLastCache, 6);
  HandleLastCache = 0;
  EXPECT_EQ(Decode(&text[0], "_T_p").pointer, reinterpret_cast<void *>(0x10));
  EXPECT_EQ(HandleLastCache, 2);
}

TEST_F(Cache, RegistrationEmptiesTheCacheAtTheNextRegistryLookup) {
  // Fills slots 0 to 2 and leaves the fill position at 3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Match(i));
  ASSERT_TRUE(Match(1));
  ASSERT_EQ(HandleLastCache, 1);
  Register("_T", "_B");
  EXPECT_EQ(HandlePtrSort, 0);
  EXPECT_EQ(HandleCache[0].useCount, 1);  // not yet

  // An exact tag does not reach the registry, so the pending sort stays pending.
  std::string exact = "_1_T_p";
  ASSERT_TRUE(Decode(&exact[0], "_T_p").ok);  // ends before the registry
  EXPECT_EQ(HandlePtrSort, 0);

  ASSERT_TRUE(Match(0));  // sorts, empties, then misses and refills
  EXPECT_EQ(HandlePtrSort, 1);
  EXPECT_EQ(HandleCache[3].useCount, 1);  // the refill, at the kept fill position
  EXPECT_STREQ(HandleCache[3].tag, "_A0_p");
  for (int i : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(HandleCache[i].useCount, 0) << i;
  EXPECT_EQ(HandleCacheIndex, 4);
  // Eight misses starting from slot 1 bring the probe round to slot 1 again.
  EXPECT_EQ(HandleLastCache, 1);
}

// ---------------------------------------------------------------------------
// The 255-character rules.

TEST_F(Registry, CandidateIsCutAt255Characters) {
  // 254 characters and "_p" make 256, one more than is kept, so the candidate loses its final p
  // and matches only a tag without it.
  std::string name(254, 'n');
  name[0] = '_';
  Register("_Q", Keep(name));
  std::string cut = "_1" + name + "_";  // the candidate name + "_p", cut to 255
  EXPECT_TRUE(Decode(&cut[0], "_Q_p").ok);
  std::string whole = "_1" + name + "_p";
  EXPECT_FALSE(Decode(&whole[0], "_Q_p").ok);
}

TEST_F(Registry, LongEquivalentEndsTheSearchEvenBeforeALaterMatch) {
  std::string name(255, 'n');
  name[0] = '_';
  Register("_Q", Keep(name));
  Register("_Q", "_R");   // a later link that would match
  Register("_Qx", "_R");  // a later element of the group that would match
  std::string text = "_1_R_p";
  Decoded decoded = Decode(&text[0], "_Q_p");
  EXPECT_FALSE(decoded.ok);
  EXPECT_EQ(decoded.returned, &text[2]);
  // The "_R" link of "_Q" would offer "_Rx_p", this very tag, if the search went on past the long
  // name.
  std::string other = "_1_Rx_p";
  EXPECT_FALSE(Decode(&other[0], "_Qx_p").ok);  // "_Q" is met first in the group

  std::string shorter(254, 'm');
  shorter[0] = '_';
  Register("_P", Keep(shorter));
  Register("_P", "_R");
  EXPECT_TRUE(Decode(&text[0], "_P_p").ok);  // 254 characters do not stop it
}

TEST_F(Registry, LongExpectedTagIsCutInTheCacheAndNeverMisanswers) {
  Register("_T", "_U");
  std::string expected = "_T" + std::string(300, 'r');
  // Taking "_T" off the expected tag leaves 300 r's; "_U" and those make 302 characters, and the
  // cut to 255 leaves 253 of them.
  std::string tag = "_U" + std::string(253, 'r');  // candidate cut to 255
  std::string text = "_1" + tag;
  EXPECT_TRUE(Decode(&text[0], expected.c_str()).ok);
  EXPECT_EQ(std::string(HandleCache[0].expected).size(), 255u);
  EXPECT_TRUE(Decode(&text[0], expected.c_str()).ok);  // the table again, not the cut slot
  // The slot holds the expected tag cut to 255, which differs from the full 302, so the second
  // decode misses it and fills slot 1; hence the fill position of 2.
  EXPECT_EQ(HandleCache[0].useCount, 1);
  EXPECT_EQ(HandleCacheIndex, 2);
}

// The remembered last handle against the plain decoder, over a run of texts
// that repeat and alternate as scripts pass them: handles of the binding's
// own tag, of the equivalent class tag (decoded through the registry), of a
// tag that is not equivalent, "NULL", texts that do not decode, and own-tag
// texts too long to be remembered.
TEST_F(Registry, RememberedDecodingAgreesWithThePlainDecoder) {
  RegisterStartupPairs();
  std::mt19937_64 random(23);
  std::vector<std::string> pool = {
      "NULL", "", "abc", "_", "_g1_JOV_p", "_12_JOV_px", "_" + std::string(70, '0') + "1_JOV_p"};
  for (int i = 0; i < 40; ++i) {
    const uintptr_t value = static_cast<uintptr_t>(random()) >> (i % 40);
    pool.push_back(Encode(value));
    pool.push_back(Encode(value, "_class_JOV_p"));
    pool.push_back(Encode(value, "_int_p"));
  }
  for (int step = 0; step < 5000; ++step) {
    std::string text = pool[random() % pool.size()];
    // Uses the same text one to three times in a row, so that it is also decoded right after
    // itself.
    for (int again = (int)(random() % 3); again >= 0; --again) {
      // Each starts as its own address, so the two differ unless both decoders store a value.
      void *plain = &plain, *remembered = &remembered;
      const bool decodes = Handle_GetPtr(&text[0], &plain, kTag) == nullptr;
      // The two report success in opposite ways: a null return from the plain decoder, true from
      // the remembering one.
      ASSERT_EQ(HandleDecode(text.c_str(), &remembered), decodes) << text << ", step " << step;
      if (decodes) {
        ASSERT_EQ(remembered, plain) << text << ", step " << step;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Entry point.

TEST_F(Registry, InitWithoutInterpreterReturnsOneAndRegistersNothing) {
  // 1 is Tcl's TCL_ERROR. The empty table afterwards shows that the interpreter is checked before
  // anything is registered.
  EXPECT_EQ(Jov_Init(nullptr), 1);
  EXPECT_EQ(HandlePtrTable, nullptr);
  EXPECT_EQ(HandlePtrN, 0);
}

}  // namespace
