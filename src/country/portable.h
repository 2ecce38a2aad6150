// The parts of a callsign as operators write it: PREFIX/CALL and CALL/PREFIX
// (a prefix part beside the home call), /P /M /QRP /A (changing nothing),
// /MM /AM (maritime and aeronautical mobile), /digit (a call area), as the
// country of a call reads them (countries.h). The home call that finds a
// callbook record is jov::basecall's (src/calls/basecall.h).
#ifndef JOV_COUNTRY_PORTABLE_H
#define JOV_COUNTRY_PORTABLE_H

#include <string_view>

namespace country {

struct PortableCall {
  static constexpr int kMostParts = 8;
  std::string_view parts[kMostParts];  // between '/', empty ones and modifiers left out
  int count = 0;
  int home = 0;         // the part that is the home call
  int prefixPart = -1;  // the part whose prefix decides the country, or -1
  char area = 0;        // the digit of a last part of one digit (taken out of parts), or 0
  bool mobile = false;  // a part after the first reads MM or AM
};

// call: upper case, without blanks around it. With more parts than
// kMostParts, count is 0. Of two or more parts, the prefix part is the one
// shaped like a prefix (no letter after its last digit: KH6, EA8, F), else
// the shorter, else the first; the home call is the first other part shaped
// like a call, else the first other part.
PortableCall ReadPortable(std::string_view call);

}  // namespace country

#endif  // JOV_COUNTRY_PORTABLE_H
