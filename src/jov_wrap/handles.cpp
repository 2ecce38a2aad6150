// Handle strings and the type-equivalence registry.
//
// The decoder lies on the path of every command, so the common case (a handle
// carrying exactly the expected tag) never touches the registry. Only a
// differing tag sorts and indexes the table (once per change), probes the
// cache of recent matches and, on a cache miss, searches the one group of
// elements that share the expected tag's second character.
#include "handles.h"

#include <cstdlib>
#include <cstring>

HandlePtrEntry *HandlePtrTable = nullptr;
int32_t HandlePtrN = 0;
int32_t HandlePtrMax = 64;
int32_t HandlePtrSort = 0;
int32_t HandleStart[kHandleStartSlots];
HandleCacheSlot HandleCache[kHandleCacheSlots];
int32_t HandleCacheIndex = 0;
int32_t HandleLastCache = 0;

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Longest text kept in a cache slot or built as a candidate name.
constexpr size_t kNameLimit = 255;

// Only second characters below this code select a group: the group of code k
// ends at slot k + 1, which must stay inside HandleStart.
constexpr unsigned kIndexedCodes = 128;

// The code that places a name in HandleStart. A name of one character (or none)
// has its terminator there.
unsigned SecondCode(const char *name, int32_t length) {
  return length >= 1 ? static_cast<unsigned char>(name[1]) : 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void CopyCacheName(char *out, const char *text) {
  std::strncpy(out, text, kNameLimit);
  out[kNameLimit] = '\0';
}

void *Converted(const HandlePtrEntry *link, uintptr_t value) {
  void *pointer = reinterpret_cast<void *>(value);
  return link->convert ? link->convert(pointer) : pointer;
}

// ---------------------------------------------------------------------------
// Sorting and indexing.

void SortAndIndex() {
  if (HandlePtrN > 0) {
    std::qsort(HandlePtrTable, static_cast<size_t>(HandlePtrN), sizeof(HandlePtrEntry), handlesort);
  }
  for (int32_t &slot : HandleStart) slot = HandlePtrN;
  for (int32_t i = HandlePtrN - 1; i >= 0; --i) {
    const HandlePtrEntry &element = HandlePtrTable[i];
    HandleStart[SecondCode(element.name, element.length)] = i;
  }
  // Each slot now names the first element with exactly its code; carry the
  // next higher group's start down so that slot k is the first element whose
  // code is at least k, and groups are the spans between adjacent slots.
  for (int i = kHandleStartSlots - 1; i >= 1; --i) {
    if (HandleStart[i - 1] > HandleStart[i]) HandleStart[i - 1] = HandleStart[i];
  }
  HandlePtrSort = 1;
  for (HandleCacheSlot &slot : HandleCache) slot.useCount = 0;
}

// ---------------------------------------------------------------------------
// The cache of recent matches.

const HandlePtrEntry *ProbeCache(const char *expected, const char *tag) {
  for (int probed = 0; probed < kHandleCacheSlots; ++probed) {
    HandleCacheSlot &slot = HandleCache[HandleLastCache];
    if (slot.useCount != 0 && std::strcmp(slot.expected, expected) == 0 &&
        std::strcmp(slot.tag, tag) == 0) {
      ++slot.useCount;
      return slot.link;
    }
    HandleLastCache = (HandleLastCache + 1) % kHandleCacheSlots;
  }
  return nullptr;
}

// Slots are overwritten in turn, oldest fill first, whatever their use counts.
void FillCache(const char *expected, const char *tag, HandlePtrEntry *link) {
  HandleCacheSlot &slot = HandleCache[HandleCacheIndex];
  CopyCacheName(slot.tag, tag);
  CopyCacheName(slot.expected, expected);
  slot.useCount = 1;
  slot.link = link;
  HandleCacheIndex = (HandleCacheIndex + 1) % kHandleCacheSlots;
}

// ---------------------------------------------------------------------------
// The table search.

enum class Search { Match, NoMatch };

// Looks for a link whose name, followed by what the expected tag has after the
// element's name, spells the handle's tag. An equivalent name of 255
// characters or more ends the search as a mismatch.
Search SearchTable(const char *expected, const char *tag, HandlePtrEntry **match) {
  // Names outside the indexed range, or not beginning with "_", never match
  // through the registry.
  if (expected[0] != '_') return Search::NoMatch;
  unsigned code = static_cast<unsigned char>(expected[1]);
  if (code >= kIndexedCodes) return Search::NoMatch;

  for (int32_t i = HandleStart[code]; i < HandleStart[code + 1]; ++i) {
    const HandlePtrEntry &element = HandlePtrTable[i];
    if (handlecmp(expected, &element) != 0) continue;
    const char *remainder = expected + element.length;
    for (HandlePtrEntry *link = element.next; link; link = link->next) {
      if (static_cast<size_t>(link->length) >= kNameLimit) return Search::NoMatch;
      char candidate[kNameLimit + 1];
      std::memcpy(candidate, link->name, static_cast<size_t>(link->length));
      std::strncpy(candidate + link->length, remainder, kNameLimit - link->length);
      candidate[kNameLimit] = '\0';
      if (std::strcmp(candidate, tag) == 0) {
        *match = link;
        return Search::Match;
      }
    }
  }
  return Search::NoMatch;
}

// ---------------------------------------------------------------------------
// Registration helpers. Exhausted memory drops the registration and leaves
// the registry exactly as it was.

bool MakeRoom() {
  if (!HandlePtrTable) {
    void *table = std::malloc(sizeof(HandlePtrEntry) * static_cast<size_t>(HandlePtrMax));
    if (!table) return false;
    HandlePtrTable = static_cast<HandlePtrEntry *>(table);
    HandlePtrN = 0;
  }
  if (HandlePtrN < HandlePtrMax) return true;
  if (HandlePtrMax > INT32_MAX / 2) return false;
  int32_t grown = HandlePtrMax * 2;
  void *table = std::realloc(HandlePtrTable, sizeof(HandlePtrEntry) * static_cast<size_t>(grown));
  if (!table) return false;
  HandlePtrTable = static_cast<HandlePtrEntry *>(table);
  HandlePtrMax = grown;
  return true;
}

HandlePtrEntry *FindElement(const char *type) {
  for (int32_t i = 0; i < HandlePtrN; ++i) {
    if (std::strcmp(HandlePtrTable[i].name, type) == 0) return &HandlePtrTable[i];
  }
  return nullptr;
}

HandlePtrEntry *FindLink(HandlePtrEntry *element, const char *equivalent) {
  for (HandlePtrEntry *link = element->next; link; link = link->next) {
    if (std::strcmp(link->name, equivalent) == 0) return link;
  }
  return nullptr;
}

HandlePtrEntry *AppendElement(const char *type) {
  HandlePtrEntry &element = HandlePtrTable[HandlePtrN++];
  element = {type, static_cast<int32_t>(std::strlen(type)), nullptr, nullptr};
  return &element;
}

void AppendLink(HandlePtrEntry *element, HandlePtrEntry *link) {
  HandlePtrEntry **end = &element->next;
  while (*end) end = &(*end)->next;
  *end = link;
}

}  // namespace

int handlesort(const void *a, const void *b) {
  return std::strcmp(static_cast<const HandlePtrEntry *>(a)->name,
                     static_cast<const HandlePtrEntry *>(b)->name);
}

int handlecmp(const void *expected, const void *element) {
  const auto *entry = static_cast<const HandlePtrEntry *>(element);
  return std::strncmp(static_cast<const char *>(expected), entry->name,
                      static_cast<size_t>(entry->length));
}

void Handle_MakePtr(char *out, const void *pointer, char *type) {
  if (!pointer) {
    std::strcpy(out, "NULL");
    return;
  }
  char digits[20];
  int count = 0;
  for (uintptr_t value = reinterpret_cast<uintptr_t>(pointer); value != 0; value >>= 4) {
    digits[count++] = kHexDigits[value & 0xf];
  }
  *out++ = '_';
  while (count > 0) *out++ = digits[--count];
  std::strcpy(out, type ? type : "");
}

bool HandleCarriesOwnTag(const char *text) {
  if (text[0] != '_') return false;
  const char *tag = text + 1;
  while (HexValue(*tag) >= 0) ++tag;
  return std::strcmp(tag, kTag) == 0;
}

namespace {

// The last handle text decoded with the binding's own tag, and the pointer it
// gave. Scripts pass one handle to command after command, and a comparison
// costs less than decoding it again. Only such a text is kept: decoding it
// reads nothing of the registry (an equivalent tag would consult and update
// its cache), so its pointer depends on the text alone. Held under the lock.
struct LastDecoded {
  static constexpr size_t kTextMax = 64;
  char text[kTextMax];
  void *pointer;
  bool held;
};
LastDecoded lastDecoded;

}  // namespace

bool HandleDecode(const char *text, void **pointer) {
  if (lastDecoded.held && std::strcmp(text, lastDecoded.text) == 0) {
    *pointer = lastDecoded.pointer;
    return true;
  }
  if (Handle_GetPtr(const_cast<char *>(text), pointer, kTag) != nullptr) return false;
  if (std::strlen(text) < LastDecoded::kTextMax && HandleCarriesOwnTag(text)) {
    std::strcpy(lastDecoded.text, text);
    lastDecoded.pointer = *pointer;
    lastDecoded.held = true;
  }
  return true;
}

char *Handle_GetPtr(char *text, void **out, char *expected) {
  if (text[0] != '_') {
    *out = nullptr;
    return std::strcmp(text, "NULL") == 0 ? nullptr : text;
  }
  uintptr_t value = 0;
  char *tag = text + 1;
  for (int digit; (digit = HexValue(*tag)) >= 0; ++tag) {
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  *out = reinterpret_cast<void *>(value);
  if (!expected || std::strcmp(tag, expected) == 0) return nullptr;

  if (HandlePtrSort == 0) SortAndIndex();
  if (const HandlePtrEntry *link = ProbeCache(expected, tag)) {
    *out = Converted(link, value);
    return nullptr;
  }
  HandlePtrEntry *link = nullptr;
  if (SearchTable(expected, tag, &link) == Search::Match) {
    FillCache(expected, tag, link);
    *out = Converted(link, value);
    return nullptr;
  }
  return tag;
}

void Handle_RegisterMapping(char *type, char *equivalent, void *(*convert)(void *)) {
  if (!MakeRoom()) return;
  HandlePtrEntry *element = FindElement(type);
  if (element) {
    if (HandlePtrEntry *link = FindLink(element, equivalent)) {
      if (convert) link->convert = convert;
      return;
    }
  }
  // Allocated before anything changes, so a failure leaves no half-made entry.
  auto *link = static_cast<HandlePtrEntry *>(std::malloc(sizeof(HandlePtrEntry)));
  if (!link) return;
  *link = {equivalent, static_cast<int32_t>(std::strlen(equivalent)), convert, nullptr};
  if (!element) element = AppendElement(type);
  AppendLink(element, link);
  HandlePtrSort = 0;
}
