// Name, state-and-city and ZIP searches, and the state-and-city comparison.
//
// All three run one frame: a pass over the index picks a block, the window is
// filled there, and its lines are scanned for the first one that stops the
// search. What differs is held by one small struct per search: how the key
// meets the index, when it steps back a block, where the line scan ends and
// how a line is judged.
#include <cstring>

#include "index.h"
#include "jovlib.h"
#include "text.h"

namespace {

using jovtext::kCrossRefMax;
// Longest last name and longest first name a name key keeps.
const long kNameMax = 16;
const long kStateChars = 2;
// A state key counts at most this many characters: the state and ten of the city.
const long kStateKeyMax = jovindex::kStateCompareMax;
// A state key that agrees with an entry over this many characters stays in its block.
const long kStateStepBackChars = 5;
const long kZipChars = jovindex::kZipCompareLength;

// Field numbers of a record line.
const int kLastNameField = 1;
const int kFirstNameField = 3;
const int kCityField = 9;
const int kStateField = 10;
const int kZipField = 11;

enum class Verdict { kPass, kMatch, kStop };

// Length of text, counting no further than max.
long CappedLength(const char *text, long max) {
  long length = 0;
  while (length < max && text[length] != '\0') ++length;
  return length;
}

// Copies the first length characters of text into out, terminated.
void CopyCut(char *out, const char *text, long length) {
  std::memcpy(out, text, (size_t)length);
  out[length] = '\0';
}

// The state-and-city comparison; the record's texts also end at end, so that a
// field inside the window is never read past its line.
int CompareStateCity(const char *key, const char *state, const char *city, const char *end) {
  const long keyLength = CappedLength(key, kStateKeyMax + 1);
  const int byState = jovtext::CompareFolded(key, state, kStateChars, end);
  if (keyLength == kStateChars) return byState;
  if (byState != 0) return byState < 0 ? -1 : 1;
  if (keyLength < kStateChars) return 0;
  const long compareLength = keyLength < kStateKeyMax ? keyLength : kStateKeyMax;
  return jovtext::CompareFolded(key + kStateChars, city, compareLength - kStateChars, end);
}

Verdict ByOrder(int order) {
  if (order == 0) return Verdict::kMatch;
  return order < 0 ? Verdict::kStop : Verdict::kPass;
}

// The key splits at its first comma into a last name and a first name, each
// cut to kNameMax characters. The index holds "LAST FIRST".
class NameSearch {
 public:
  static constexpr bool kScanEndsAtBlock = false;

  NameSearch(const char *key, long width) : width_(width) {
    const char *comma = std::strchr(key, ',');
    const long lastLength = comma ? comma - key : CappedLength(key, kNameMax);
    lastLength_ = lastLength < kNameMax ? lastLength : kNameMax;
    CopyCut(last_, key, lastLength_);
    const char *first = comma ? comma + 1 : "";
    firstLength_ = CappedLength(first, kNameMax);
    CopyCut(first_, first, firstLength_);

    CopyCut(indexKey_, last_, lastLength_);
    if (firstLength_ > 0) {
      indexKey_[lastLength_] = ' ';
      CopyCut(indexKey_ + lastLength_ + 1, first_, firstLength_);
    }
  }

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(indexKey_, entry, width_, end);
  }
  int StepBackOrder(const char *entry, const char *end) const { return IndexOrder(entry, end); }

  // A last name that only begins with the key's passes the line test, so a line
  // whose last name sorts after the key never ends the scan; a first name
  // sorting after the key's does.
  Verdict Judge(const char *line, const char *eol) const {
    const char *lastName = jovtext::FieldStart(line, eol, kLastNameField);
    const char *firstName =
        lastName ? jovtext::FieldStart(lastName, eol, kFirstNameField - kLastNameField) : nullptr;
    if (!firstName) return Verdict::kPass;
    if (jovtext::CompareFolded(last_, lastName, lastLength_, eol) != 0) return Verdict::kPass;
    if (firstLength_ == 0) return Verdict::kMatch;
    return ByOrder(jovtext::CompareFolded(first_, firstName, firstLength_, eol));
  }

 private:
  long width_;
  long lastLength_, firstLength_;
  char last_[kNameMax + 1];
  char first_[kNameMax + 1];
  char indexKey_[2 * kNameMax + 2];
};

// The index holds the state followed directly by the city.
class StateSearch {
 public:
  static constexpr bool kScanEndsAtBlock = true;

  explicit StateSearch(const char *key)
      : key_(key), compareLength_(CappedLength(key, kStateKeyMax)) {}

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(key_, entry, compareLength_, end);
  }
  // Over five characters whatever the key's length: a shorter key meets its end
  // there and steps back from an entry that begins with it.
  int StepBackOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(key_, entry, kStateStepBackChars, end);
  }

  // Only a match ends the scan: state and city order never stop it.
  Verdict Judge(const char *line, const char *eol) const {
    const char *city = jovtext::FieldStart(line, eol, kCityField);
    const char *state = city ? jovtext::FieldStart(city, eol, kStateField - kCityField) : nullptr;
    if (!state) return Verdict::kPass;
    return CompareStateCity(key_, state, city, eol) == 0 ? Verdict::kMatch : Verdict::kPass;
  }

 private:
  const char *key_;
  long compareLength_;
};

// Five characters of the key count; a shorter key meets its end and matches none.
class ZipSearch {
 public:
  static constexpr bool kScanEndsAtBlock = true;

  explicit ZipSearch(const char *key) : key_(key) {}

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(key_, entry, kZipChars, end);
  }
  int StepBackOrder(const char *entry, const char *end) const { return IndexOrder(entry, end); }

  Verdict Judge(const char *line, const char *eol) const {
    const char *zip = jovtext::FieldStart(line, eol, kZipField);
    if (!zip) return Verdict::kPass;
    return ByOrder(jovtext::CompareFolded(key_, zip, kZipChars, eol));
  }

 private:
  const char *key_;
};

// The index scan: the block whose lines can hold the key. Leaves idxPtr at the
// entry that stopped the scan, or one past the last entry.
template <class Search>
long PickBlock(JOV &db, const Search &search) {
  const char *const indexEnd = db.idxData + db.idxLen;
  const long block = jovindex::ScanIndex(
      db, [&](const char *entry) { return search.IndexOrder(entry, indexEnd) > 0; });
  // Above every entry: the last block, the only one whose lines can hold the
  // key (with no entries, -1: offset 0).
  if (block == db.idxEntries) return block - 1;
  if (search.StepBackOrder(db.idxPtr, indexEnd) < 0) return block - 1;
  return block;
}

// Takes the line [db.recPtr, eol) as the current record.
int TakeLine(JOV &db, char *eol) {
  *eol = '\0';
  db.eolPtr = eol;
  db.ReadRec();  // found is still 0: the fields let go of the previous split
  jovtext::CopyLine(db.record, db.recPtr, (size_t)(eol - db.recPtr));
  db.recPtr = eol + 1;
  return db.found = 1;
}

template <class Search>
int FindFirst(JOV &db, const Search &search) {
  db.found = 0;
  db.idxPtr = db.idxData;
  if (!db.valid) return 0;
  const long block = PickBlock(db, search);
  if (db.ReadDataBlock((long)db.blockSize * block) != 0) return 0;

  char *const bytesEnd = db.dataBlock + db.blockLen;
  // Where a line may no longer begin. A line beginning exactly at the end of
  // the block still belongs to it: the next block's entry is the key of the
  // line after it, so its own key leads here and nowhere else.
  const char *scanEnd = bytesEnd;
  if (Search::kScanEndsAtBlock && db.dataBlock + db.blockSize + 1 < scanEnd)
    scanEnd = db.dataBlock + db.blockSize + 1;

  db.recPtr = db.dataBlock;
  if (db.idxPtr != db.idxData) {
    // The window starts inside a line that belongs to the block before.
    if (char *nl = jovtext::LineEnd(db.recPtr, bytesEnd)) {
      db.eolPtr = nl;
      db.recPtr = nl + 1;
    }
  }

  while (db.recPtr < scanEnd) {
    char *eol = jovtext::LineEnd(db.recPtr, bytesEnd);
    if (!eol) return 0;  // cut off by the end of the bytes held
    if (eol - db.recPtr > kCrossRefMax) {
      Verdict verdict = search.Judge(db.recPtr, eol);
      if (verdict == Verdict::kMatch) return TakeLine(db, eol);
      if (verdict == Verdict::kStop) return 0;
    }
    db.eolPtr = eol;
    db.recPtr = eol + 1;
  }
  return 0;
}

}  // namespace

int JOV::FindName(const char *key) {
  return FindFirst(*this, NameSearch(key ? key : "", idxWidth));
}

int JOV::FindState(const char *key) { return FindFirst(*this, StateSearch(key ? key : "")); }

int JOV::FindZip(const char *key) { return FindFirst(*this, ZipSearch(key ? key : "")); }

int JOV::CompState(const char *key, const char *state, const char *city) {
  return CompareStateCity(key ? key : "", state ? state : "", city ? city : "", nullptr);
}
