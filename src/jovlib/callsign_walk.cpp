// The callsign search's pass over the lines of the window, in three widths.
// Each width is one entry point that has the whole pass inlined into it
// (flatten), so that its vector instructions stay within the function that
// is compiled for them; which one runs is decided once, from what the
// processor reports.
#include "callsign_walk.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define JOV_WIDE_WALKS 1
#endif

#include "bytes.h"
#include "callsign_key.h"
#include "format.h"

namespace jovcallwalk {

namespace {

using HeadRanker = uint64_t (*)(uint64_t head);

// The newlines are found 64 bytes at a time in order, and the line that each
// one ends is ranked as it is met: most lines are longer than 64 bytes, so a
// line costs about two masks and one rank. What the walk gives is kept in
// locals until the end, so that nothing is stored per line.
template <jovbytes::Mask64 Full, HeadRanker Rank>
inline Walk Pass(char *cursor, char *end, uint64_t rank) {
  char *line = cursor;
  char *passedEol = nullptr;
  uint64_t head = 0;
  bool ranked = false;
  for (char *chunk = cursor; chunk < end; chunk += 64) {
    uint64_t newlines = jovbytes::ByteMask<Full>(chunk, end, '\n');
    while (newlines != 0) {
      char *const eol = chunk + __builtin_ctzll(newlines);
      newlines &= newlines - 1;
      if (end - line < jovformat::kCallKeyLength) break;
      head = jovcallkey::SixBytes(line);
      ranked = true;
      if (Rank(head) >= rank) return Walk{line, eol, passedEol, head, ranked};
      passedEol = eol;
      line = eol + 1;
    }
    if (end - line < jovformat::kCallKeyLength) break;
  }
  return Walk{line, nullptr, passedEol, head, ranked};
}

#if JOV_WIDE_WALKS
__attribute__((target("avx2"))) inline uint64_t Avx2Mask64(const char *at, char c) {
  const __m256i wanted = _mm256_set1_epi8(c);
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32));
  const uint32_t lowBits = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted));
  const uint32_t highBits = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted));
  return (uint64_t)lowBits | (uint64_t)highBits << 32;
}

__attribute__((target("avx512bw"))) inline uint64_t Avx512Mask64(const char *at, char c) {
  return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), _mm512_set1_epi8(c));
}

// jovcallkey::HeadRank with one byte shuffle: the head is folded to lower
// case in a vector register, a blank is put in byte 6 for a one-letter
// prefix to take, and the shuffle both makes the key and orders its bytes as
// the rank does (3 4 5 2 0 1, most significant first). A head that holds a
// NUL is left to HeadRank.
__attribute__((target("ssse3"))) inline uint64_t ShuffledHeadRank(uint64_t head) {
  if (jovcallkey::ZeroBytes(head) != 0) return jovcallkey::ShortHeadRank(head);
  // From the rank's least significant byte up: key bytes 1 0 2 5 4 3, then none.
  const uint64_t kTwoLetters = 0x8080030405020001ull;
  // A one-letter prefix: key bytes 0, blank, 1, 2, 3, 4 are head bytes 0, 6, 1, 2, 3, 4.
  const uint64_t kOneLetter = 0x8080020304010006ull;
  const unsigned char third = (unsigned char)(head >> 16);
  const uint64_t order = (unsigned)(third - '0') <= 9 ? kTwoLetters : kOneLetter;
  const __m128i bytes = _mm_cvtsi64_si128((long long)(head | (uint64_t)' ' << 48));
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                      _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
  const __m128i folded = _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
  return (uint64_t)_mm_cvtsi128_si64(_mm_shuffle_epi8(folded, _mm_cvtsi64_si128((long long)order)));
}

__attribute__((target("avx2"), flatten)) Walk Avx2Pass(char *cursor, char *end, uint64_t rank) {
  return Pass<Avx2Mask64, ShuffledHeadRank>(cursor, end, rank);
}

__attribute__((target("avx512bw"), flatten)) Walk Avx512Pass(char *cursor, char *end,
                                                             uint64_t rank) {
  return Pass<Avx512Mask64, ShuffledHeadRank>(cursor, end, rank);
}
#endif

__attribute__((flatten)) Walk PlainPass(char *cursor, char *end, uint64_t rank) {
  return Pass<jovbytes::ByteMask64, jovcallkey::HeadRank>(cursor, end, rank);
}

using PassFunction = Walk (*)(char *, char *, uint64_t);

PassFunction PassOf(Width width) {
  switch (width) {
#if JOV_WIDE_WALKS
    case Width::kAvx512:
      return Avx512Pass;
    case Width::kAvx2:
      return Avx2Pass;
#endif
    default:
      return PlainPass;
  }
}

bool Supports(Width width) {
#if JOV_WIDE_WALKS
  switch (width) {
    case Width::kAvx512:
      return __builtin_cpu_supports("avx512bw");
    case Width::kAvx2:
      return __builtin_cpu_supports("avx2");
    case Width::kPlain:
      return true;
  }
#endif
  return width == Width::kPlain;
}

PassFunction WidestPass() {
  for (Width width : {Width::kAvx512, Width::kAvx2})
    if (Supports(width)) return PassOf(width);
  return PlainPass;
}

}  // namespace

bool Runs(Width width) {
  // Asked once per process; a function's static is made once, whatever the threads.
  static const bool runs[] = {Supports(Width::kPlain), Supports(Width::kAvx2),
                              Supports(Width::kAvx512)};
  return runs[(int)width];
}

Walk FirstNotBelow(char *cursor, char *end, uint64_t rank) {
  static const PassFunction pass = WidestPass();
  return pass(cursor, end, rank);
}

Walk FirstNotBelowWith(Width width, char *cursor, char *end, uint64_t rank) {
  return PassOf(width)(cursor, end, rank);
}

}  // namespace jovcallwalk
