// Callsigns as call lists hold them, for the call-list tests: home calls of
// the US and abroad, portables and specials with "/", 3 to 10 characters.
#ifndef JOV_TESTS_CALLS_CALL_GENERATOR_H
#define JOV_TESTS_CALLS_CALL_GENERATOR_H

#include <random>
#include <string>
#include <vector>

namespace callgen {

// Draws callsigns from a seeded engine and derives search queries from them. HomeCall joins a
// prefix, a digit and one to three letters; Call may add a portable prefix or suffix, and Calls
// collects the results, repeats included. Busted, Fragment and PatternOf turn a given call into a
// near miss, a substring or a wildcard pattern. All draws go through the one engine in random_, so
// each result depends on the draws before it, and an added draw shifts those that follow.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // Both ends of the distribution are included, hence n - 1; n must be at least 1.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  char Letter() { return (char)('A' + Below(26)); }
  char Digit() { return (char)('0' + Below(10)); }

  std::string HomeCall() {
    static const char *const kUsPrefixes[] = {"K", "N", "W", "KA", "KB", "KC", "KD", "KE",
                                              "KF", "KG", "KI", "KJ", "KK", "KM", "WA", "WB",
                                              "AA", "AB", "AC", "AD", "AE", "AF", "AG", "KH"};
    static const char *const kForeign[] = {"DL", "G",  "F",  "I",  "JA", "VE", "VK", "PY",
                                           "LU", "EA", "OH", "SM", "ON", "PA", "UA", "9A",
                                           "S5", "4X", "OK", "SP", "YO", "HA", "ZL", "3D"};
    std::string call = Below(3) ? kUsPrefixes[Below(24)] : kForeign[Below(24)];
    call += Digit();
    int letters = 1 + Below(3);
    for (int i = 0; i < letters; ++i) call += Letter();
    return call;
  }

  std::string Call() {
    for (;;) {
      std::string call = HomeCall();
      switch (Below(10)) {
        case 0: {
          static const char *const kSuffixes[] = {"P", "M", "MM", "AM", "QRP", "0", "7", "A"};
          call += "/" + std::string(kSuffixes[Below(8)]);
          break;
        }
        case 1: {
          static const char *const kPrefixes[] = {"KH6", "VE3", "DL", "EA8", "VP2E", "F", "KL7"};
          call = std::string(kPrefixes[Below(7)]) + "/" + call;
          break;
        }
        default:
          break;
      }
      // A home call has 3 to 6 characters, so only VP2E/ before one of six, 11 in all, is drawn
      // again; KH6/ or /QRP reaches 10 at most.
      if (call.size() >= 3 && call.size() <= 10) return call;
    }
  }

  std::vector<std::string> Calls(size_t count) {
    std::vector<std::string> calls;
    for (size_t i = 0; i < count; ++i) calls.push_back(Call());
    return calls;
  }

  // One random edit: a change, an insertion, a deletion or a swap.
  std::string Busted(std::string call) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/";
    size_t at = (size_t)Below((int)call.size());
    switch (Below(4)) {
      case 0:
        // The draw may pick the character already there, so the result can equal the original.
        call[at] = kAlphabet[Below(37)];
        break;
      case 1:
        call.insert(call.begin() + (long)Below((int)call.size() + 1), kAlphabet[Below(37)]);
        break;
      case 2:
        if (call.size() > 1) call.erase(at, 1);
        break;
      default:
        if (at + 1 < call.size()) std::swap(call[at], call[at + 1]);
        break;
    }
    return call;
  }

  std::string Fragment(const std::string &call, size_t least = 1) {
    // least must not exceed the call's length, or the unsigned difference wraps. For W1AW and
    // least 3, a length of 3 gives W1A or 1AW.
    size_t length = least + (size_t)Below((int)(call.size() - least + 1));
    return call.substr((size_t)Below((int)(call.size() - length + 1)), length);
  }

  // A pattern that the call matches: some characters made "?", some runs "*".
  std::string PatternOf(const std::string &call) {
    std::string pattern;
    for (size_t i = 0; i < call.size(); ++i) {
      int choice = Below(8);
      if (choice == 0) {
        pattern += '?';
      } else if (choice == 1) {
        pattern += '*';
        // The star stands for this character and up to two more: at the 1 of K1ABC a draw of 2
        // leaves K*C.
        i += (size_t)Below(3);
      } else {
        pattern += call[i];
      }
    }
    return pattern;
  }

 private:
  std::mt19937 random_;
};

}  // namespace callgen

#endif  // JOV_TESTS_CALLS_CALL_GENERATOR_H
