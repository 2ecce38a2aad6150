// Record text as scripts get it (see tcl_text.h).
#include "tcl_text.h"

#include <cstring>

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The range the second byte of a sequence must fall in, given the first:
// narrower than any continuation byte where the first byte alone would allow
// an overlong form, a surrogate or a code point above U+10FFFF.
struct Lead {
  int length;
  unsigned char low, high;
};

Lead LeadOf(unsigned char first) {
  if (first >= 0xC2 && first <= 0xDF) return {2, 0x80, 0xBF};
  if (first == 0xE0) return {3, 0xA0, 0xBF};
  if (first == 0xED) return {3, 0x80, 0x9F};
  if (first >= 0xE1 && first <= 0xEF) return {3, 0x80, 0xBF};
  if (first == 0xF0) return {4, 0x90, 0xBF};
  if (first >= 0xF1 && first <= 0xF3) return {4, 0x80, 0xBF};
  if (first == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

void AppendLatin1(std::string &out, unsigned char byte) {
  out += static_cast<char>(0xC0 | byte >> 6);
  out += static_cast<char>(0x80 | (byte & 0x3F));
}

}  // namespace

int Utf8CharacterLength(const unsigned char *at, const unsigned char *end) {
  if (at >= end) return 0;
  const unsigned char first = *at;
  if (first >= 0x01 && first < 0x80) return 1;
  const Lead lead = LeadOf(first);
  if (lead.length == 0 || end - at < lead.length) return 0;
  if (at[1] < lead.low || at[1] > lead.high) return 0;
  for (int i = 2; i < lead.length; ++i)
    if (!IsContinuation(at[i])) return 0;
  return lead.length;
}

bool IsValidUtf8(const char *text, size_t length) {
  auto *at = reinterpret_cast<const unsigned char *>(text);
  auto *end = at + length;
  while (at < end) {
    if (*at >= 0x01 && *at < 0x80) {
      ++at;
      continue;
    }
    const int n = Utf8CharacterLength(at, end);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string ValidUtf8Of(const char *text, size_t length) {
  std::string out;
  out.reserve(length * 2);
  auto *at = reinterpret_cast<const unsigned char *>(text);
  auto *end = at + length;
  while (at < end) {
    const int n = Utf8CharacterLength(at, end);
    if (n == 0) {
      AppendLatin1(out, *at++);
    } else {
      out.append(reinterpret_cast<const char *>(at), (size_t)n);
      at += n;
    }
  }
  return out;
}

Tcl_Obj *NewRecordTextObj(const char *text, int length) {
  if (IsValidUtf8(text, (size_t)length)) return Tcl_NewStringObj(text, length);
  const std::string valid = ValidUtf8Of(text, (size_t)length);
  return Tcl_NewStringObj(valid.data(), (int)valid.size());
}

void SetRecordTextResult(Tcl_Interp *interp, const char *text) {
  const size_t length = std::strlen(text);
  if (IsValidUtf8(text, length)) {
    Tcl_SetResult(interp, const_cast<char *>(text), TCL_VOLATILE);
    return;
  }
  Tcl_SetObjResult(interp, NewRecordTextObj(text, (int)length));
}
