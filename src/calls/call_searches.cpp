// The searches of a call list: partial (calls that hold a fragment), match
// (calls that a pattern of "?" and "*" matches whole) and near (calls one edit
// from a callsign). Each reads as few calls as its index allows and checks
// every call it gives against the query itself.
#include <algorithm>

#include "call_list.h"
#include "call_list_format.h"

namespace jovcalls {

namespace {

using namespace format;

// The characters a near search puts in or changes to.
const char kAlphabet[] = "/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A range of calls this small is read through rather than searched.
const uint32_t kScanMax = 128;

bool Contains(std::string_view call, std::string_view fragment) {
  return call.find(fragment) != std::string_view::npos;
}

// Whether the whole of text matches pattern: "?" one character, "*" any run.
bool GlobMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether b is one edit from a: one character changed, inserted or deleted,
// or two neighbouring characters swapped.
bool OneEdit(std::string_view a, std::string_view b) {
  if (a == b || a.size() > b.size() + 1 || b.size() > a.size() + 1) return false;
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) {
    if (a.substr(i + 1) == b.substr(i + 1)) return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.substr(i + 2) == b.substr(i + 2);
  }
  return a.size() > b.size() ? a.substr(i + 1) == b.substr(i) : a.substr(i) == b.substr(i + 1);
}

bool Full(const std::vector<uint32_t> &found, size_t limit) {
  return limit != 0 && found.size() >= limit;
}

}  // namespace

std::vector<uint32_t> CallList::Partial(std::string_view fragment, size_t limit) const {
  std::vector<uint32_t> found;
  auto take = [&](uint32_t id) {
    if (Contains(Call(id), fragment)) found.push_back(id);
    return !Full(found, limit);
  };
  uint32_t id;
  if (fragment.size() >= 3) {
    // The rarest trigram of the fragment: every call that holds the fragment
    // holds it.
    uint32_t best = 0;
    size_t bestBytes = SIZE_MAX;
    for (size_t i = 0; i + 3 <= fragment.size(); ++i) {
      uint32_t slot = Slot(Code(fragment[i]), Code(fragment[i + 1]), Code(fragment[i + 2]));
      if (PostingsBytes(slot) < bestBytes) bestBytes = PostingsBytes(slot), best = slot;
    }
    for (Postings list = PostingsOf(best); list.Next(&id) && take(id);) {
    }
  } else if (fragment.size() == 2) {
    // Two characters are followed by a third or by the end: the union of
    // those trigrams' postings, merged in order.
    std::vector<Postings> lists;
    std::vector<uint32_t> heads;
    const unsigned a = Code(fragment[0]), b = Code(fragment[1]);
    for (unsigned c = 0; c < kCodes; ++c) {
      Postings list = PostingsOf(Slot(a, b, c));
      if (list.Next(&id)) lists.push_back(list), heads.push_back(id);
    }
    int64_t last = -1;
    while (!lists.empty()) {
      size_t least = std::min_element(heads.begin(), heads.end()) - heads.begin();
      uint32_t next = heads[least];
      if ((int64_t)next > last) {
        last = next;
        if (!take(next)) break;
      }
      if (!lists[least].Next(&heads[least])) {
        lists.erase(lists.begin() + (long)least);
        heads.erase(heads.begin() + (long)least);
      }
    }
  } else {
    for (id = 0; id < count_ && take(id); ++id) {
    }
  }
  return found;
}

std::vector<uint32_t> CallList::Match(std::string_view pattern, size_t limit) const {
  std::vector<uint32_t> found;
  auto take = [&](uint32_t id) {
    if (GlobMatch(Call(id), pattern)) found.push_back(id);
    return !Full(found, limit);
  };
  // The rarest trigram of the pattern's runs of known characters, the
  // markers of an anchored end included.
  std::vector<int> codes;  // -1 for a wildcard
  if (pattern.front() != '*') codes.push_back(kStart);
  for (char c : pattern) codes.push_back(c == '?' || c == '*' ? -1 : (int)Code((unsigned char)c));
  if (pattern.back() != '*') codes.push_back(kEnd);
  size_t bestBytes = SIZE_MAX;
  uint32_t best = 0;
  for (size_t i = 0; i + 3 <= codes.size(); ++i) {
    if (codes[i] < 0 || codes[i + 1] < 0 || codes[i + 2] < 0) continue;
    uint32_t slot = Slot(codes[i], codes[i + 1], codes[i + 2]);
    if (PostingsBytes(slot) < bestBytes) bestBytes = PostingsBytes(slot), best = slot;
  }
  // The calls that begin with the known characters before the first
  // wildcard lie together: read them when they are fewer.
  std::string_view prefix = pattern.substr(0, pattern.find_first_of("?*"));
  std::pair<uint32_t, uint32_t> range{0, count_};
  if (!prefix.empty()) range = PrefixRange(prefix, 0, count_);
  uint32_t id;
  if (bestBytes != SIZE_MAX && (prefix.empty() || range.second - range.first > bestBytes)) {
    for (Postings list = PostingsOf(best); list.Next(&id) && take(id);) {
    }
  } else {
    for (id = range.first; id < range.second && take(id); ++id) {
    }
  }
  return found;
}

// Each call one edit from `call` either shares a prefix with it up to the
// edit or is the call with that edit. While the calls that share the prefix
// read so far are many, each edit at the next position is looked up in them;
// once they are few, they are read through.
std::vector<uint32_t> CallList::Near(std::string_view call, size_t limit) const {
  std::vector<uint32_t> found;
  uint32_t lo = 0, hi = count_;
  auto lookUp = [&](const std::string &variant) {
    if (variant.empty()) return;
    uint32_t id = LowerBound(variant, lo, hi);
    if (id < hi && Call(id) == variant) found.push_back(id);
  };
  const size_t length = call.size();
  for (size_t at = 0;; ++at) {
    if (hi - lo <= kScanMax) {
      for (uint32_t id = lo; id < hi; ++id)
        if (OneEdit(Call(id), call)) found.push_back(id);
      break;
    }
    const std::string prefix(call.substr(0, at));
    if (at == length) {
      for (const char *c = kAlphabet; *c; ++c) lookUp(prefix + *c);
      break;
    }
    const std::string_view rest = call.substr(at + 1);
    for (const char *c = kAlphabet; *c; ++c) {
      if (*c == call[at]) continue;  // the insertion of call[at] is looked up further on
      std::string variant = prefix + *c;
      lookUp(variant + std::string(rest));
      lookUp(variant + call[at] + std::string(rest));
    }
    lookUp(prefix + std::string(rest));
    if (at + 1 < length && call[at] != call[at + 1])
      lookUp(prefix + call[at + 1] + call[at] + std::string(call.substr(at + 2)));
    std::tie(lo, hi) = PrefixRange(call.substr(0, at + 1), lo, hi);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  if (limit != 0 && found.size() > limit) found.resize(limit);
  return found;
}

}  // namespace jovcalls
