// Record text as scripts get it (see tcl_text.h).
#include "tcl_text.h"

#include <cstring>

#include "utf8.h"

namespace {

// ISO-8859-1 values equal their Unicode code points, so the byte itself is the code point: 0xE9
// becomes C3 A9.
void AppendLatin1(std::string &out, unsigned char byte) { jovtext::AppendUtf8(out, byte); }

}  // namespace

std::string ValidUtf8Of(const char *text, size_t length) {
  std::string out;
  // The worst case: a byte taken alone grows to at most two, a valid character keeps its length.
  out.reserve(length * 2);
  auto *at = reinterpret_cast<const unsigned char *>(text);
  auto *end = at + length;
  while (at < end) {
    const int n = jovtext::Utf8CharacterLength(at, end);
    if (n == 0) {
      // Only one byte is consumed, so a valid character starting at the very next byte is still
      // recognised.
      AppendLatin1(out, *at++);
    } else {
      out.append(reinterpret_cast<const char *>(at), (size_t)n);
      at += n;
    }
  }
  return out;
}

Tcl_Obj *NewRecordTextObj(const char *text, int length) {
  if (jovtext::IsValidUtf8(text, (size_t)length)) return Tcl_NewStringObj(text, length);
  const std::string valid = ValidUtf8Of(text, (size_t)length);
  return Tcl_NewStringObj(valid.data(), (int)valid.size());
}

void SetRecordTextResult(Tcl_Interp *interp, const char *text) {
  const size_t length = std::strlen(text);
  if (jovtext::IsValidUtf8(text, length)) {
    Tcl_SetResult(interp, const_cast<char *>(text), TCL_VOLATILE);
    return;
  }
  // Reached only for invalid text, so this call takes its converting path.
  Tcl_SetObjResult(interp, NewRecordTextObj(text, (int)length));
}
