// Callsign keys, their order, and the callsign search.
//
// A key is six characters with the call-area digit in position 3: prefix in
// positions 1-2, suffix in 4-6. Keys order by suffix, then digit, then prefix,
// so a callsign database and its index ascend in that order.
#include <cctype>
#include <cstring>

#include "jovlib.h"
#include "text.h"

namespace {

const int kKeyLength = 6;
// A line of at most this many characters refers to another callsign.
const long kCrossRefMax = 14;

bool IsDigit(char c) { return std::isdigit((unsigned char)c) != 0; }

// Copies at most n characters of text, stopping at its NUL, and pads with
// NUL up to kKeyLength: the end of a text then sorts below every character.
void CopyKey(char *out, const char *text, int n) {
  int i = 0;
  for (; i < n && i < kKeyLength && text[i] != '\0'; ++i) out[i] = text[i];
  for (; i <= kKeyLength; ++i) out[i] = '\0';
}

// Compares positions [from, to) of two padded keys without regard to case.
int CompareSpan(const char *a, const char *b, int from, int to) {
  for (int i = from; i < to; ++i) {
    int d = jovtext::Fold((unsigned char)a[i]) - jovtext::Fold((unsigned char)b[i]);
    if (d != 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

// Takes the line [db.recPtr, eol), whose key equals the sought one, as the
// search's outcome.
int TakeMatch(JOV &db, char *eol) {
  char *const line = db.recPtr;
  const long length = eol - line;
  char *target = line;
  if (length <= kCrossRefMax) {
    // A cross-reference: the callsign after the comma. Without a comma it
    // refers to nothing, and the window stays as it was.
    target = static_cast<char *>(std::memchr(line, ',', (size_t)length));
    if (!target) return 0;
    ++target;
  }
  *eol = '\0';
  db.eolPtr = eol;
  db.ReadRec();  // found is still 0: the fields let go of the previous split
  jovtext::CopyLine(db.record, target, (size_t)(eol - target));
  if (target == line) {
    db.recPtr = eol + 1;
    return db.found = 1;
  }
  db.recPtr = target;
  return db.found = -1;
}

}  // namespace

char *Composite(const char *callsign) {
  static char newstr[kKeyLength + 1];
  std::memset(newstr, ' ', kKeyLength);
  newstr[kKeyLength] = '\0';
  size_t length = callsign ? std::strlen(callsign) : 0;
  if (length >= 3 && IsDigit(callsign[2])) {
    std::memcpy(newstr, callsign, length < 6 ? length : 6);
  } else if (length > 0) {
    // A one-letter prefix: a blank in position 2 moves the digit to position 3.
    newstr[0] = callsign[0];
    size_t rest = length - 1 < 4 ? length - 1 : 4;
    std::memcpy(newstr + 2, callsign + 1, rest);
  }
  return newstr;
}

int JOV::CallComp(const char *key, const char *other) {
  static char sa[kKeyLength + 1], sb[kKeyLength + 1];
  CopyKey(sa, key, kKeyLength);
  CopyKey(sb, other, kKeyLength);
  if (int r = CompareSpan(sa, sb, 3, 6)) return r;  // suffix
  if (int r = CompareSpan(sa, sb, 2, 3)) return r;  // call-area digit
  return CompareSpan(sa, sb, 0, 2);                 // prefix
}

int JOV::FindCallsign(const char *callsign) {
  found = 0;
  idxPtr = idxData;
  if (!valid || !callsign) return 0;
  size_t length = std::strlen(callsign);
  if (length <= 2 || (!IsDigit(callsign[1]) && !IsDigit(callsign[2]))) return 0;

  // Normalising each line below overwrites newstr.
  char key[kKeyLength + 1];
  std::memcpy(key, Composite(callsign), sizeof key);

  // The zero byte kept after the index ends a comparison that starts inside it.
  long block = 0;
  int r = 1;
  while (block < idxEntries) {
    r = CallComp(key, idxPtr);
    if (r != 1) break;
    ++block;
    idxPtr += idxWidth;
  }
  // Above the stopping entry the key belongs to the block before; past the last
  // entry, to the last block (none: offset 0).
  if (r == -1 || block == idxEntries) --block;

  if (ReadDataBlock((long)blockSize * block) != 0) return 0;
  char *const end = dataBlock + blockLen;
  recPtr = dataBlock;
  if (idxPtr != idxData) {
    // The window starts inside a line that belongs to the block before.
    if (char *nl = jovtext::LineEnd(recPtr, end)) recPtr = nl + 1;
  }

  while (recPtr < end) {
    char *eol = jovtext::LineEnd(recPtr, end);
    // A line cut off by the end of the bytes held cannot be judged.
    if (end - recPtr < kKeyLength || !eol) return 0;
    char head[kKeyLength + 1];
    std::memcpy(head, recPtr, kKeyLength);
    head[kKeyLength] = '\0';
    r = CallComp(key, Composite(head));
    if (r == -1) return 0;
    if (r == 0) return TakeMatch(*this, eol);
    eolPtr = eol;
    recPtr = eol + 1;
  }
  return 0;
}
