// Reading the portable forms of a call (see portable.h).
#include "portable.h"

namespace country {

namespace {

bool IsModifier(std::string_view part) {
  return part == "P" || part == "M" || part == "QRP" || part == "A";
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A prefix has no letter after its last digit (KH6, EA8, F); a call has.
bool PrefixShaped(std::string_view part) {
  const size_t digit = part.find_last_of("0123456789");
  if (digit == std::string_view::npos) return true;
  for (size_t i = digit + 1; i < part.size(); ++i)
    if (IsLetter(part[i])) return false;
  return true;
}

// Whether part a rather than b is the prefix part.
bool BetterPrefixPart(std::string_view a, std::string_view b) {
  const bool shapedA = PrefixShaped(a), shapedB = PrefixShaped(b);
  if (shapedA != shapedB) return shapedA;
  // Strictly shorter, so on a tie the part already chosen, the earlier one, stays.
  return a.size() < b.size();
}

}  // namespace

PortableCall ReadPortable(std::string_view call) {
  PortableCall portable;
  size_t start = 0;
  while (start <= call.size()) {
    size_t slash = call.find('/', start);
    if (slash == std::string_view::npos) slash = call.size();
    const std::string_view part = call.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    // The first part is never read as a modifier or as mobile, so in M/W1AW the M stays a part and
    // can be the prefix.
    if (portable.count > 0 && (part == "MM" || part == "AM")) {
      portable.mobile = true;
      continue;
    }
    if (portable.count > 0 && IsModifier(part)) continue;
    // The limit is met only by one more part than fits; modifiers were skipped before and take no
    // room.
    if (portable.count == PortableCall::kMostParts) {
      portable.count = 0;
      return portable;
    }
    portable.parts[portable.count++] = part;
  }
  const int n = portable.count;
  // W1AW/6 has two parts; the 6 is taken out as the area and one part remains, the home call at
  // index 0. A lone digit stays a part because n must exceed 1.
  if (n > 1 && portable.parts[n - 1].size() == 1 && portable.parts[n - 1][0] >= '0' &&
      portable.parts[n - 1][0] <= '9')
    portable.area = portable.parts[--portable.count][0];
  if (portable.count < 2) return portable;
  int prefixPart = 0;
  for (int i = 1; i < portable.count; ++i)
    if (BetterPrefixPart(portable.parts[i], portable.parts[prefixPart])) prefixPart = i;
  portable.prefixPart = prefixPart;
  portable.home = -1;
  for (int i = 0; i < portable.count; ++i) {
    if (i == prefixPart) continue;
    // In KH6/W1AW, KH6 is the prefix part and W1AW, with letters after its last digit, becomes
    // home at index 1. If no other part has that shape, the first of them stays.
    if (!PrefixShaped(portable.parts[i])) {
      portable.home = i;
      break;
    }
    if (portable.home < 0) portable.home = i;
  }
  return portable;
}

}  // namespace country
