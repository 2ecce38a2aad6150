// The call-list file, in one place for its writer and its reader: a header,
// the calls' text, where each call begins, and the postings of every
// three-character run (trigram) of every call.
//
//   header    64 bytes: kMagic, then little-endian 32-bit words (below)
//   text      the calls in byte order, each once, each ended by a newline
//   offsets   count + 1 words: where call i begins; the last is the text size
//   slots     kSlots + 1 words: where each trigram's postings begin in postings
//   postings  per trigram, the numbers of the calls that hold it, ascending,
//             each as its distance from the one before (the first from -1)
//             in 7-bit groups, least significant first, high bit "more"
//
// A trigram is read from "^" CALL "$": the markers let a search anchor a
// pattern at either end and find every call that holds two characters.
#ifndef JOV_CALLS_CALL_LIST_FORMAT_H
#define JOV_CALLS_CALL_LIST_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace jovcalls {

// The call list of callbook BASE is BASE + kFileSuffix, beside its databases.
constexpr char kFileSuffix[] = ".calls";

namespace format {

constexpr char kMagic[8] = {'J', 'O', 'V', 'C', 'A', 'L', 'L', 'S'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 64;
// Header words, by byte offset.
constexpr size_t kVersionAt = 8;
constexpr size_t kCountAt = 12;
constexpr size_t kTextSizeAt = 16;
constexpr size_t kPostingsSizeAt = 20;
constexpr size_t kSlotsAt = 24;

// Character codes of a trigram: 0 for any character a query cannot hold.
constexpr unsigned kStart = 38;  // "^"
constexpr unsigned kEnd = 39;    // "$"
constexpr unsigned kCodes = 40;
constexpr uint32_t kSlots = kCodes * kCodes * kCodes;

constexpr unsigned Code(unsigned char c) {
  return c >= '0' && c <= '9'   ? 1 + (c - '0')
         : c >= 'A' && c <= 'Z' ? 11 + (c - 'A')
         : c == '/'             ? 37
                                : 0;
}

constexpr uint32_t Slot(unsigned a, unsigned b, unsigned c) { return (a * kCodes + b) * kCodes + c; }

inline uint32_t ReadWord(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace format
}  // namespace jovcalls

#endif  // JOV_CALLS_CALL_LIST_FORMAT_H
