// Callsign keys, their order, and the callsign search.
//
// A key is six characters with the call-area digit in position 3: prefix in
// positions 1-2, suffix in 4-6. Keys order by suffix, then digit, then prefix,
// so a callsign database and its index ascend in that order.
#include <cctype>
#include <cstring>

#include "index.h"
#include "jovlib.h"
#include "text.h"

namespace {

const int kKeyLength = 6;
using jovtext::kCrossRefMax;

// The key Composite returns, and CallComp's copies of its two arguments.
// Programs that link the engine see newstr through Composite's result, so the
// search, which compares ranks instead, leaves all three once at its end as
// comparing through them would have. One set per thread, so that a key stays
// valid until the same thread's next call.
thread_local char newstr[kKeyLength + 1];
thread_local char sa[kKeyLength + 1], sb[kKeyLength + 1];

bool IsDigit(char c) { return std::isdigit((unsigned char)c) != 0; }

// Copies at most kKeyLength characters of text, stopping at its NUL, and pads
// with NUL: the end of a text then sorts below every character.
void CopyKey(char *out, const char *text) {
  int i = 0;
  for (; i < kKeyLength && text[i] != '\0'; ++i) out[i] = text[i];
  for (; i <= kKeyLength; ++i) out[i] = '\0';
}

// The six characters of the key of the first `length` characters of text
// (no NUL among them), not terminated.
void ComposeKey(char *out, const char *text, size_t length) {
  std::memset(out, ' ', kKeyLength);
  if (length >= 3 && IsDigit(text[2])) {
    std::memcpy(out, text, length < 6 ? length : 6);
  } else if (length > 0) {
    // A one-letter prefix: a blank in position 2 moves the digit to position 3.
    out[0] = text[0];
    std::memcpy(out + 2, text + 1, length - 1 < 4 ? length - 1 : 4);
  }
}

// The six bytes of a line's head, the first in the lowest byte of `bytes`.
void UnpackHead(char *out, uint64_t bytes) {
  for (int i = 0; i < kKeyLength; ++i) out[i] = (char)(bytes >> (8 * i));
  out[kKeyLength] = '\0';
}

// The rank of the key that Composite makes of a line's head; a NUL among its
// bytes ends them, as it would end a text.
uint64_t HeadRank(uint64_t bytes) {
  if (jovindex::ZeroBytes(bytes) != 0) {
    char head[kKeyLength + 1], key[kKeyLength];
    UnpackHead(head, bytes);
    ComposeKey(key, head, std::strlen(head));
    return jovindex::RankOfKey(jovindex::SixBytes(key));
  }
  const unsigned char third = (unsigned char)(bytes >> 16);
  if (third >= '0' && third <= '9') return jovindex::RankOfKey(bytes);
  // A one-letter prefix: a blank in position 2, the next four characters after it.
  return jovindex::RankOfKey((bytes & 0xff) | (uint64_t)' ' << 8 | (bytes & 0xffffffff00ull) << 8);
}

int Order(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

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

// One callsign search of db for a key, once the text has passed as a callsign.
class CallsignSearch {
 public:
  CallsignSearch(JOV &db, const char *key) : db_(db), key_(key), rank_(jovindex::CallRank(key)) {}

  int Run() {
    long block = jovindex::ScanIndex(
        db_, [this](const char *entry) { return rank_ > jovindex::EntryCallRank(db_, entry); });
    // A pass from the first entry compares each entry up to the one it stops
    // at, or up to the last.
    if (db_.idxEntries > 0)
      lastEntry_ = block < db_.idxEntries ? db_.idxPtr : db_.idxPtr - db_.idxWidth;
    // Above the stopping entry the key belongs to the block before; past the
    // last entry, to the last block (none: offset 0).
    if (block == db_.idxEntries || rank_ < jovindex::EntryCallRank(db_, db_.idxPtr)) --block;

    if (db_.ReadDataBlock((long)db_.blockSize * block) != 0) return 0;
    char *const end = db_.dataBlock + db_.blockLen;
    db_.recPtr = db_.dataBlock;
    if (db_.idxPtr != db_.idxData) {
      // The window starts inside a line that belongs to the block before.
      if (char *nl = jovtext::LineEnd(db_.recPtr, end)) db_.recPtr = nl + 1;
    }
    return ScanLines(end);
  }

  // Leaves newstr, sa and sb as comparing through them would have.
  void LeaveBuffers() const {
    if (comparedLine_) {
      char head[kKeyLength + 1];
      UnpackHead(head, head_);
      ComposeKey(newstr, head, std::strlen(head));
      CopyKey(sa, key_);
      CopyKey(sb, newstr);
    } else if (lastEntry_) {
      CopyKey(sa, key_);
      CopyKey(sb, lastEntry_);
    }
  }

 private:
  int ScanLines(char *end) {
    while (db_.recPtr < end) {
      char *eol = jovtext::LineEnd(db_.recPtr, end);
      // A line cut off by the end of the bytes held cannot be judged.
      if (end - db_.recPtr < kKeyLength || !eol) return 0;
      // The line's first six bytes as they stand, kept for LeaveBuffers: a
      // match cuts the line, maybe inside them.
      head_ = jovindex::SixBytes(db_.recPtr);
      comparedLine_ = true;
      int r = Order(rank_, HeadRank(head_));
      if (r == -1) return 0;
      if (r == 0) return TakeMatch(db_, eol);
      db_.eolPtr = eol;
      db_.recPtr = eol + 1;
    }
    return 0;
  }

  JOV &db_;
  const char *const key_;
  const uint64_t rank_;
  const char *lastEntry_ = nullptr;  // the last index entry a pass would compare
  uint64_t head_ = 0;                // the first six bytes of the last line compared
  bool comparedLine_ = false;
};

}  // namespace

char *Composite(const char *callsign) {
  ComposeKey(newstr, callsign ? callsign : "", callsign ? strnlen(callsign, kKeyLength) : 0);
  newstr[kKeyLength] = '\0';
  return newstr;
}

int JOV::CallComp(const char *key, const char *other) {
  CopyKey(sa, key);
  CopyKey(sb, other);
  return Order(jovindex::CallRank(sa), jovindex::CallRank(sb));
}

int JOV::FindCallsign(const char *callsign) {
  found = 0;
  idxPtr = idxData;
  if (!valid || !callsign) return 0;
  size_t length = strnlen(callsign, 3);
  if (length <= 2 || (!IsDigit(callsign[1]) && !IsDigit(callsign[2]))) return 0;

  // A copy: Composite's buffer belongs to whoever calls it next.
  char key[kKeyLength + 1];
  std::memcpy(key, Composite(callsign), sizeof key);
  CallsignSearch search(*this, key);
  int result = search.Run();
  search.LeaveBuffers();
  return result;
}
