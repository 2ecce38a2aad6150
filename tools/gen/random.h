// The generators' random numbers: splitmix64, small, fast and the same
// sequence on every machine, so that a seed names its output. So that the
// output does not depend on the compiler either, a generator never makes two
// draws in one expression whose order the language leaves open (function
// arguments, operands of +).
#ifndef JOV_TOOLS_RANDOM_H
#define JOV_TOOLS_RANDOM_H

#include <cstddef>
#include <cstdint>

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return (int)(Next() % (uint64_t)n); }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Percent(int p) { return Below(100) < p; }
  bool PerMille(int p) { return Below(1000) < p; }
  // In [0, 1), from the top 53 bits: exact in every IEEE double arithmetic.
  double Unit() { return (double)(Next() >> 11) * (1.0 / 9007199254740992.0); }
  template <size_t N>
  const char *Pick(const char *const (&table)[N]) {
    return table[Below((int)N)];
  }

 private:
  uint64_t state_;
};

#endif  // JOV_TOOLS_RANDOM_H
