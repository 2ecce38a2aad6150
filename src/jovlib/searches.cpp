// Name, state-and-city and ZIP searches, and the state-and-city comparison.
//
// All three run one frame: a pass over the index picks where to start, the
// window is filled one block before that entry, and the lines are read on from
// there, across blocks as sequential reading goes, until one decides. The
// index only says where to start; the answer is the one a reading of the
// whole data file in order would give. What differs is held by one small
// struct per search: how the key meets the index and how a line is judged.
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

// End of the field that begins at field: its comma, or the line's end.
const char *FieldEnd(const char *field, const char *eol) {
  while (field < eol && *field != ',') ++field;  // a few characters: no call of memchr
  return field;
}

// Whether key sorts after the field that begins at field, over length
// characters, the field seen as a complete text that ends at its comma: the
// order in which the file is sorted. The running-on text would not do, since
// "SAN," sorts after "SAN DIEGO" while the file holds SAN first.
bool SortsBeforeField(const char *key, long length, const char *field, const char *eol) {
  return jovtext::CompareFolded(key, field, length, FieldEnd(field, eol)) < 0;
}

// The key splits at its first comma into a last name and a first name, each
// cut to kNameMax characters. The index holds "LAST FIRST".
class NameSearch {
 public:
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

  bool MatchesNone() const { return false; }

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(indexKey_, entry, width_, end);
  }

  // A line matches when its last name begins with the key's and its first
  // name with the key's. The file is sorted by last name, then first name: a
  // line whose last name sorts after the key's, or whose last name agrees and
  // whose first name sorts after the key's, ends the scan.
  Verdict Judge(const char *line, const char *eol) const {
    const char *lastName = jovtext::FieldStart(line, eol, kLastNameField);
    const char *firstName =
        lastName ? jovtext::FieldStart(lastName, eol, kFirstNameField - kLastNameField) : nullptr;
    if (!firstName) return Verdict::kPass;
    if (jovtext::CompareFolded(last_, lastName, lastLength_, eol) != 0) {
      return SortsBeforeField(last_, lastLength_, lastName, eol) ? Verdict::kStop : Verdict::kPass;
    }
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
  explicit StateSearch(const char *key)
      : key_(key),
        compareLength_(CappedLength(key, kStateKeyMax)),
        orderDecides_(!std::memchr(key, ',', (size_t)compareLength_)) {}

  // A key of fewer than two characters holds no whole state and matches no line.
  bool MatchesNone() const { return compareLength_ < kStateChars; }

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(key_, entry, compareLength_, end);
  }

  // The file is sorted by state, then city: a line whose state followed by its
  // city sorts after the key ends the scan.
  Verdict Judge(const char *line, const char *eol) const {
    const char *city = jovtext::FieldStart(line, eol, kCityField);
    const char *state = city ? jovtext::FieldStart(city, eol, kStateField - kCityField) : nullptr;
    if (!state) return Verdict::kPass;
    const char *stateEnd = FieldEnd(state, eol);
    // A two-letter state: the line matches exactly when its state and city
    // agree with the key over the compare length, unless the key holds a comma,
    // which the city's text running on into its comma can agree with. The
    // order alone then decides, and the common line is judged in one pass.
    if (orderDecides_ && stateEnd - state == kStateChars) {
      const int order = OrderToStateCity(state, stateEnd, city);
      if (order == 0) return Verdict::kMatch;
      return order < 0 ? Verdict::kStop : Verdict::kPass;
    }
    if (CompareStateCity(key_, state, city, eol) == 0) return Verdict::kMatch;
    return OrderToStateCity(state, stateEnd, city) < 0 ? Verdict::kStop : Verdict::kPass;
  }

 private:
  // The key over the compare length against the state and then the city, each
  // a complete text that ends at its comma: negative when the key sorts first.
  int OrderToStateCity(const char *state, const char *stateEnd, const char *city) const {
    const long stateLength = stateEnd - state;
    if (stateLength >= compareLength_)
      return jovtext::CompareFolded(key_, state, compareLength_, stateEnd);
    const int byState = jovtext::CompareFolded(key_, state, stateLength, stateEnd);
    if (byState != 0) return byState;
    const char *cityEnd = state - 1;  // the comma before the state
    return jovtext::CompareFolded(key_ + stateLength, city, compareLength_ - stateLength, cityEnd);
  }

  const char *key_;
  long compareLength_;
  bool orderDecides_;
};

// Five characters of the key count; a shorter key meets its end and matches none.
class ZipSearch {
 public:
  explicit ZipSearch(const char *key) : key_(key) {}

  bool MatchesNone() const { return false; }

  int IndexOrder(const char *entry, const char *end) const {
    return jovtext::CompareFolded(key_, entry, kZipChars, end);
  }

  Verdict Judge(const char *line, const char *eol) const {
    const char *zip = jovtext::FieldStart(line, eol, kZipField);
    if (!zip) return Verdict::kPass;
    return ByOrder(jovtext::CompareFolded(key_, zip, kZipChars, eol));
  }

 private:
  const char *key_;
};

// The index scan picks the entry that stops it; reading starts one block
// before, so that a key that equals an entry, or begins one, still sees the
// end of the block before (block -1 reads from offset 0). Above every entry
// the scan stops one past the last, and reading starts at the last block.
// Leaves idxPtr at the stopping entry.
template <class Search>
long StartBlock(JOV &db, const Search &search) {
  const char *const indexEnd = db.idxData + db.idxLen;
  return jovindex::ScanIndex(
             db, [&](const char *entry) { return search.IndexOrder(entry, indexEnd) > 0; }) -
         1;
}

// Stands on the line at recPtr as sequential reading does: once the cursor is
// more than a block past the window's start, or at the end of the bytes held,
// the window is refilled from the cursor. Gives the line's end (its newline,
// or the end of the bytes held when none follows), or nullptr where the data
// ends (the cursor then stands at the data's end).
char *HoldLine(JOV &db) {
  if (db.recPtr - db.dataBlock > (long)db.blockSize || db.recPtr >= db.dataBlock + db.blockLen) {
    const long offset = (long)db.blockOffset + (db.recPtr - db.dataBlock);
    if (db.ReadDataBlock(offset) != 0) return nullptr;
    db.recPtr = db.dataBlock;
    if (db.blockLen == 0) return nullptr;
  }
  char *const bytesEnd = db.dataBlock + db.blockLen;
  char *eol = jovtext::LineEnd(db.recPtr, bytesEnd);
  return eol ? eol : bytesEnd;
}

// Moves recPtr past the line that ends at eol, as sequential reading does.
void StepPast(JOV &db, char *eol) {
  db.eolPtr = eol;
  db.recPtr = eol < db.dataBlock + db.blockLen ? eol + 1 : eol;
}

// Takes the line [db.recPtr, eol) as the current record.
int TakeLine(JOV &db, char *eol) {
  char *const line = db.recPtr;
  StepPast(db, eol);
  *eol = '\0';
  db.ReadRec();  // found is still 0: the fields let go of the previous split
  jovtext::CopyLine(db.record, line, (size_t)(eol - line));
  return db.found = 1;
}

template <class Search>
int FindFirst(JOV &db, const Search &search) {
  db.found = 0;
  db.idxPtr = db.idxData;
  if (!db.valid || search.MatchesNone()) return 0;
  const long block = StartBlock(db, search);
  if (db.ReadDataBlock((long)db.blockSize * block) != 0) return 0;

  db.recPtr = db.dataBlock;
  if (db.idxPtr != db.idxData) {
    // The window starts inside a line that belongs to the block before.
    if (char *nl = jovtext::LineEnd(db.recPtr, db.dataBlock + db.blockLen)) {
      db.eolPtr = nl;
      db.recPtr = nl + 1;
    }
  }

  while (char *eol = HoldLine(db)) {
    if (eol - db.recPtr > kCrossRefMax) {
      Verdict verdict = search.Judge(db.recPtr, eol);
      if (verdict == Verdict::kMatch) return TakeLine(db, eol);
      if (verdict == Verdict::kStop) return 0;
    }
    StepPast(db, eol);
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
