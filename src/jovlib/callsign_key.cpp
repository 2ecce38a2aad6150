// Callsign keys: normalising a text into a key, comparing two keys, and the
// process-wide key buffers that Composite and CallComp hand out.
#include "callsign_key.h"

#include <cstring>

#include "format.h"
#include "jovlib.h"

namespace jovcallkey {

namespace {

using jovformat::kCallKeyLength;

// The key Composite returns, and CallComp's copies of its two arguments.
// Programs that link the engine see newstr through Composite's result, so the
// search, which compares ranks instead, leaves all three once at its end as
// comparing through them would have. One set per thread.
struct KeyBuffers {
  char newstr[kCallKeyLength + 1];
  char sa[kCallKeyLength + 1];
  char sb[kCallKeyLength + 1];
};
thread_local KeyBuffers keyBuffers;

// In a loaded library every access to a thread's variable is a call to find
// it, and the compiler repeats that call in a loop rather than keep its
// address: a function finds the thread's buffers once, and the loops then
// write plain memory.
__attribute__((noinline)) KeyBuffers &ThreadKeyBuffers() { return keyBuffers; }

// isdigit's test, which no locale changes, without its call through the locale's table.
bool IsDigit(char c) { return (unsigned)((unsigned char)c - '0') <= 9; }

// Copies at most kCallKeyLength characters of text, stopping at its NUL, and
// pads with NUL: the end of a text then sorts below every character.
void CopyKey(char *out, const char *text) {
  int i = 0;
  for (; i < kCallKeyLength && text[i] != '\0'; ++i) out[i] = text[i];
  for (; i <= kCallKeyLength; ++i) out[i] = '\0';
}

// The six characters of the key of the first `length` characters of text
// (no NUL among them), not terminated.
void ComposeKey(char *out, const char *text, size_t length) {
  std::memset(out, ' ', kCallKeyLength);
  if (length >= 3 && IsDigit(text[2])) {
    std::memcpy(out, text, length < kCallKeyLength ? length : kCallKeyLength);
  } else if (length > 0) {
    // A one-letter prefix: a blank in position 2 moves the digit to position 3.
    out[0] = text[0];
    std::memcpy(out + 2, text + 1, length - 1 < 4 ? length - 1 : 4);
  }
}

// The six bytes of a line's head, the first in the lowest byte of `bytes`.
void UnpackHead(char *out, uint64_t bytes) {
  for (int i = 0; i < kCallKeyLength; ++i) out[i] = (char)(bytes >> (8 * i));
  out[kCallKeyLength] = '\0';
}

int Order(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

uint64_t ShortHeadRank(uint64_t bytes) {
  char head[kCallKeyLength + 1], key[kCallKeyLength];
  UnpackHead(head, bytes);
  ComposeKey(key, head, std::strlen(head));
  return RankOfKey(SixBytes(key));
}

bool Searchable(const char *callsign) {
  size_t length = strnlen(callsign, 3);
  return length > 2 && (IsDigit(callsign[1]) || IsDigit(callsign[2]));
}

void KeyOf(char *out, const char *callsign) {
  // A copy: Composite's buffer belongs to whoever calls it next.
  std::memcpy(out, Composite(callsign), kCallKeyLength + 1);
}

void LeaveLineCompared(const char *key, uint64_t head) {
  KeyBuffers &buffers = ThreadKeyBuffers();
  char text[kCallKeyLength + 1];
  UnpackHead(text, head);
  ComposeKey(buffers.newstr, text, std::strlen(text));
  CopyKey(buffers.sa, key);
  CopyKey(buffers.sb, buffers.newstr);
}

void LeaveEntryCompared(const char *key, const char *entry) {
  KeyBuffers &buffers = ThreadKeyBuffers();
  CopyKey(buffers.sa, key);
  CopyKey(buffers.sb, entry);
}

}  // namespace jovcallkey

char *Composite(const char *callsign) {
  using jovformat::kCallKeyLength;
  char *const newstr = jovcallkey::ThreadKeyBuffers().newstr;
  jovcallkey::ComposeKey(newstr, callsign ? callsign : "",
                         callsign ? strnlen(callsign, kCallKeyLength) : 0);
  newstr[kCallKeyLength] = '\0';
  return newstr;
}

int JOV::CallComp(const char *key, const char *other) {
  using namespace jovcallkey;
  KeyBuffers &buffers = ThreadKeyBuffers();
  CopyKey(buffers.sa, key);
  CopyKey(buffers.sb, other);
  return Order(CallRank(buffers.sa), CallRank(buffers.sb));
}
