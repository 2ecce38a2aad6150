// The home call of a stroked callsign.
#include "basecall.h"

namespace jovcalls {

namespace {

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

}  // namespace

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
    if (LooksLikeCallsign(part) && (!found || part.size() > best.size())) {
      best = part;
      found = true;
    }
    if (part.size() > longest.size()) longest = part;
    if (stroke == std::string_view::npos) break;
    rest.remove_prefix(stroke + 1);
  }
  return std::string(found ? best : longest);
}

}  // namespace jovcalls
