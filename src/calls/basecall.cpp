// The home call of a stroked callsign.
#include "basecall.h"

namespace jovcalls {

namespace {

// Takes upper-cased text only: a lower-case letter fails like any other character. Bare prefixes
// pass too (KH6 has three characters, a letter and a digit), so BaseCall has to decide by length.
bool LooksLikeCallsign(std::string_view part) {
  bool letter = false, digit = false;
  for (char c : part) {
    if (c >= 'A' && c <= 'Z')
      letter = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else
      return false;
  }
  return part.size() >= 3 && letter && digit;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsPlainCallsign(std::string_view text) {
  if (text.size() < 3 || text.size() > 6 || !IsLetter(text[0])) return false;
  // When the second character is no digit, the digit must be the third; the minimum size of 3
  // keeps that index in range.
  const size_t digit = IsDigit(text[1]) ? 1 : 2;
  if (!IsDigit(text[digit]) || (digit == 2 && !IsLetter(text[1]))) return false;
  // K1ABCD gives 6 - 1 - 1 = 4 and is refused; KA1 gives 0.
  const size_t suffix = text.size() - digit - 1;
  if (suffix < 1 || suffix > 3) return false;
  for (size_t i = digit + 1; i < text.size(); ++i)
    if (!IsLetter(text[i])) return false;
  return true;
}

std::string BaseCall(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  if (upper.find('/') == std::string::npos) return upper;
  std::string_view rest = upper, best, longest;
  bool found = false;
  while (true) {
    size_t stroke = rest.find('/');
    std::string_view part = rest.substr(0, stroke);
    // The strict comparison keeps the first of two equally long parts.
    if (LooksLikeCallsign(part) && (!found || part.size() > best.size())) {
      best = part;
      found = true;
    }
    if (part.size() > longest.size()) longest = part;
    if (stroke == std::string_view::npos) break;
    rest.remove_prefix(stroke + 1);
  }
  // Both views point into the local upper, so the result is copied out.
  return std::string(found ? best : longest);
}

}  // namespace jovcalls
