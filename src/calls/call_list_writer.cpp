// The call-list writer: sorts and folds the calls, then lays out their text,
// where each begins, and the postings of their trigrams.
#include "call_list_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "call_list_format.h"

namespace jovcalls {

namespace {

using namespace format;

// Overwrites four bytes already in the string, least significant first, the order ReadWord
// expects, so the string must be at least at + 4 long beforehand. It works a byte at a time
// because the text before the offsets can have any length, which leaves the words unaligned.
void PutWord(std::string *out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = (char)(value >> (8 * i) & 0xff);
}

// Zero still takes one byte. 300 becomes 0xAC 0x02: its low seven bits 0x2C with the "more" bit,
// then 300 >> 7 = 2.
void AppendVarint(std::string *out, uint32_t value) {
  while (value >= 0x80) {
    *out += (char)((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *out += (char)value;
}

// Upper-cased, sorted and each once. The sort compares the first sixteen
// bytes as two numbers, which decides nearly every pair of calls at once.
std::vector<std::string> SortedCalls(std::vector<std::string> calls) {
  struct Key {
    uint64_t high, low;
    uint32_t index;
  };
  // The first byte goes in the highest place, so comparing numbers gives byte order. A short call
  // is padded with zeros and sorts before its extensions: "W1" packs to 0x5731000000000000.
  auto packed = [](const std::string &s, size_t from) {
    uint64_t v = 0;
    for (size_t i = from; i < from + 8; ++i) v = v << 8 | (i < s.size() ? (unsigned char)s[i] : 0);
    return v;
  };
  std::vector<Key> keys;
  keys.reserve(calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    std::string &call = calls[i];
    // Folded in place before packing, because the tie-break and the duplicate test below read the
    // same string again.
    for (char &c : call)
      if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (call.empty()) continue;
    keys.push_back({packed(call, 0), packed(call, 8), (uint32_t)i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  // Calls alike in their first sixteen bytes, in their own order.
  for (size_t i = 0; i + 1 < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && keys[j].high == keys[i].high && keys[j].low == keys[i].low) ++j;
    if (j - i > 1)
      std::sort(keys.begin() + (long)i, keys.begin() + (long)j,
                [&](const Key &a, const Key &b) { return calls[a.index] < calls[b.index]; });
    i = j;
  }
  std::vector<std::string> sorted;
  sorted.reserve(keys.size());
  for (const Key &key : keys) {
    std::string &call = calls[key.index];
    // Equal calls are neighbours by now, so looking at the last one kept is enough. Each index
    // occurs once, so a moved string is not read again.
    if (sorted.empty() || sorted.back() != call) sorted.push_back(std::move(call));
  }
  return sorted;
}

// Appends the distinct trigram slots of one call, read from "^" call "$".
void AppendSlots(const std::string &call, std::vector<uint32_t> *slots) {
  // The vector holds the slots of all calls so far; only the part from here on belongs to this
  // one. A call of n characters gives n trigrams before folding: "W1A" gives ^W1, W1A and 1A$, and
  // "W" gives ^W$.
  const size_t first = slots->size();
  unsigned a = kStart, b = call.empty() ? kEnd : Code((unsigned char)call[0]);
  for (size_t i = 1; i <= call.size(); ++i) {
    unsigned c = i < call.size() ? Code((unsigned char)call[i]) : kEnd;
    slots->push_back(Slot(a, b, c));
    a = b;
    b = c;
  }
  // Calls are short: a trigram seen before in the same call is found by looking back.
  size_t kept = first;
  // A repeat would list the call twice in one trigram's postings, with a distance of 0. "AAAAA"
  // gives five trigrams and keeps three.
  for (size_t i = first; i < slots->size(); ++i) {
    bool seen = false;
    for (size_t j = first; j < kept && !seen; ++j) seen = (*slots)[j] == (*slots)[i];
    if (!seen) (*slots)[kept++] = (*slots)[i];
  }
  slots->resize(kept);
}

}  // namespace

bool BuildCallList(std::vector<std::string> input, std::string *image, std::string *error) {
  std::vector<std::string> calls = SortedCalls(std::move(input));
  uint64_t textSize = 0;
  // The extra byte is the newline. A call has no more trigrams than characters, so the limit on
  // the text also keeps the slot counts below within 32 bits.
  for (const std::string &call : calls) textSize += call.size() + 1;
  if (calls.size() >= UINT32_MAX || textSize > UINT32_MAX) {
    *error = "the call list would hold " + std::to_string(calls.size()) + " calls in " +
             std::to_string(textSize) + " bytes; at most 4294967295 bytes fit";
    return false;
  }
  const uint32_t count = (uint32_t)calls.size();

  // Each slot's calls, by counting first: one array for all of them.
  std::vector<uint32_t> slots, slotsEnd;
  slots.reserve(textSize);
  slotsEnd.reserve(count);
  for (const std::string &call : calls) {
    AppendSlots(call, &slots);
    slotsEnd.push_back((uint32_t)slots.size());
  }
  std::vector<uint32_t> start(kSlots + 1, 0);
  // Counted one place up, so that the running sum leaves start[s] at the beginning of slot s:
  // counts 2, 0, 1 become starts 0, 2, 2, 3.
  for (uint32_t slot : slots) ++start[slot + 1];
  for (uint32_t s = 0; s < kSlots; ++s) start[s + 1] += start[s];
  std::vector<uint32_t> ids(slots.size());
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  // Calls are taken in ascending number, so each slot's run comes out ascending without a sort.
  // fill moves along as runs grow, while start keeps the boundaries for the encoding.
  for (uint32_t id = 0, i = 0; id < count; ++id)
    for (; i < slotsEnd[id]; ++i) ids[fill[slots[i]]++] = id;
  std::string postings;
  postings.reserve(ids.size() * 2);
  std::vector<uint32_t> slotStart(kSlots + 1);
  for (uint32_t s = 0; s < kSlots; ++s) {
    slotStart[s] = (uint32_t)postings.size();
    // Starting from -1 makes the first distance id + 1: calls 0, 5, 6 are stored as 1, 5, 1. The
    // 64-bit type keeps the subtraction signed.
    int64_t last = -1;
    for (uint32_t i = start[s]; i < start[s + 1]; ++i) {
      AppendVarint(&postings, (uint32_t)(ids[i] - last));
      last = ids[i];
    }
    // Tested before the next slot's start is narrowed to 32 bits, where a larger size would wrap.
    if (postings.size() > UINT32_MAX) {
      *error = "the call list's postings would pass 4294967295 bytes";
      return false;
    }
  }
  slotStart[kSlots] = (uint32_t)postings.size();

  std::string &out = *image;
  // Sized once, since everything after this writes in place. The zero fill also supplies the
  // header bytes after the last word.
  out.assign(kHeaderSize + textSize + 4 * ((size_t)count + 1) + 4 * ((size_t)kSlots + 1) +
                 postings.size(),
             '\0');
  std::memcpy(&out[0], kMagic, sizeof kMagic);
  PutWord(&out, kVersionAt, kVersion);
  PutWord(&out, kCountAt, count);
  PutWord(&out, kTextSizeAt, (uint32_t)textSize);
  PutWord(&out, kPostingsSizeAt, (uint32_t)postings.size());
  PutWord(&out, kSlotsAt, kSlots);
  // Two cursors advance together, one through the text and one through the offsets. "K1A" and
  // "W1AW" get offsets 0 and 4, and the closing word is 9.
  size_t text = kHeaderSize, offsets = kHeaderSize + textSize;
  for (const std::string &call : calls) {
    PutWord(&out, offsets, (uint32_t)(text - kHeaderSize));
    offsets += 4;
    std::memcpy(&out[text], call.data(), call.size());
    text += call.size();
    out[text++] = '\n';
  }
  // The closing word gives the last call an end, just as the next call's offset does for the
  // others. An empty list has this word alone, holding 0.
  PutWord(&out, offsets, (uint32_t)textSize);
  offsets += 4;
  for (uint32_t start : slotStart) {
    PutWord(&out, offsets, start);
    offsets += 4;
  }
  std::memcpy(&out[offsets], postings.data(), postings.size());
  return true;
}

}  // namespace jovcalls
