// The name, state-and-city and ZIP searches' policies and their field
// comparisons. These are found as a reading of the whole data file in order
// would find them: the index only says where to start, and the lines are read
// on across blocks as sequential reading reads them.
#include "field_searches.h"

#include <cstring>

#include "format.h"
#include "index.h"
#include "search_frame.h"
#include "text.h"
#include "window.h"

namespace {

using jovformat::kCrossRefMax;
using jovformat::kNameMax;
using jovformat::kStateChars;
using jovformat::kStateKeyMax;
using jovformat::kZipChars;
using jovrecords::Split;
using jovsearch::Verdict;

// Length of text, counting no further than max.
long CappedLength(const char *text, long max) {
  long length = 0;
  while (length < max && text[length] != '\0') ++length;
  return length;
}

// Copies the first length characters of text into out, terminated.
void CopyKeyPart(char *out, const char *text, long length) {
  std::memcpy(out, text, (size_t)length);
  out[length] = '\0';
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

// Length of the field that begins at field, counting no further than max.
long FieldLength(const char *field, const char *eol, long max) {
  const long length = FieldEnd(field, eol) - field;
  return length < max ? length : max;
}

// Whether key sorts before the field that begins at field, over length
// characters, the field seen as a complete text that ends at its comma: the
// order in which the file is sorted. The running-on text would not do, since
// "SAN," sorts after "SAN DIEGO" while the file holds SAN first.
bool SortsBeforeField(const char *key, long length, const char *field, const char *eol) {
  return jovtext::CompareFolded(key, field, length, FieldEnd(field, eol)) < 0;
}

// ---------------------------------------------------------------------------
// What the name, state and ZIP policies share: reading starts one block before
// the entry at which the index scan stopped, so that a key that equals an
// entry, or begins one, still sees the end of the block before (above every
// entry the scan stops one past the last, and reading starts at the last
// block); the cursor moves as sequential reading does; cross-reference lines
// are passed over; a match is the current record.
class ReadOnPolicy {
 public:
  static constexpr bool kMarksSkippedLine = true;

  // The next line from the cursor on, refilling the window as sequential
  // reading does; nullptr where the data ends (the cursor then stands at the
  // data's end) or cannot be read.
  char *NextLine(JOV &db) {
    readable_ = jovwindow::ReadableEnd(db);
    switch (jovwindow::RefillWhenDue(db)) {
      case jovwindow::Refill::kFailed:
        return nullptr;
      case jovwindow::Refill::kDataEnd:
        jovwindow::StandAtStart(db);
        return nullptr;
      case jovwindow::Refill::kFilled:
        break;
    }
    return jovwindow::LineEndHeld(db);
  }

  bool Judged(const char *line, const char *eol) const { return eol - line > kCrossRefMax; }

  int Take(JOV &db, char *eol, Split split) const {
    jovwindow::TakeFoundLine(db, eol, split);
    return 1;
  }

  void LeaveBehind() const {}

 protected:
  // Start of field `field` of the line [line, eol) in the window, whose
  // bytes may all be read: for the fields deep in a line.
  const char *FieldAt(const char *line, const char *eol, int field) const {
    return jovtext::FieldStartReading(line, eol, field, readable_);
  }

 private:
  const char *readable_ = nullptr;  // the end of the window's bytes
};

// The key splits at its first comma into a last name and a first name, each
// cut to kNameMax characters. The index holds "LAST FIRST".
class NamePolicy : public ReadOnPolicy {
 public:
  explicit NamePolicy(const char *key) {
    const char *comma = std::strchr(key, ',');
    const long lastLength = comma ? comma - key : CappedLength(key, kNameMax);
    lastLength_ = lastLength < kNameMax ? lastLength : kNameMax;
    CopyKeyPart(last_, key, lastLength_);
    const char *first = comma ? comma + 1 : "";
    firstLength_ = CappedLength(first, kNameMax);
    CopyKeyPart(first_, first, firstLength_);

    CopyKeyPart(indexKey_, last_, lastLength_);
    if (firstLength_ > 0) {
      indexKey_[lastLength_] = ' ';
      CopyKeyPart(indexKey_ + lastLength_ + 1, first_, firstLength_);
    }
  }

  bool Refused() const { return false; }

  long StartBlock(JOV &db) const { return jovindex::ScanFolded(db, indexKey_, db.idxWidth) - 1; }

  // A line matches when its last name begins with the key's and its first
  // name with the key's, unless it sorts before the key in the file's order
  // (a last name of two words). The file is sorted by last name, then first name: a
  // line whose last name sorts after the key's, or whose last name agrees and
  // whose first name sorts after the key's, ends the scan.
  Verdict Judge(const char *line, const char *eol) {
    const char *lastName = jovtext::FieldStart(line, eol, jovformat::kLastNameField);
    const char *firstName =
        lastName ? jovtext::FieldStart(lastName, eol,
                                       jovformat::kFirstNameField - jovformat::kLastNameField)
                 : nullptr;
    if (!firstName) return Verdict::kPass;
    if (jovtext::CompareFolded(last_, lastName, lastLength_, eol) != 0) {
      return SortsBeforeField(last_, lastLength_, lastName, eol) ? Verdict::kStop : Verdict::kPass;
    }
    if (firstLength_ == 0) return Verdict::kMatch;
    if (jovtext::CompareFolded(first_, firstName, firstLength_, eol) == 0)
      return LineSortsBeforeKey(lastName, firstName, eol) ? Verdict::kPass : Verdict::kMatch;
    return SortsBeforeLine(lastName, firstName, eol) ? Verdict::kStop : Verdict::kPass;
  }

 private:
  // Whether the key sorts before the line in the file's order: "LAST FIRST",
  // each a complete field cut to kNameMax. A first name that goes on after a
  // blank ("MARY ANN") sorts after the one word ("MARY"), and a last name of
  // two words that begins with the key's ("HERNANDEZ FABIAN" for HERNANDEZ)
  // sorts among the key's first names, not after them.
  bool SortsBeforeLine(const char *lastName, const char *firstName, const char *eol) const {
    if (lastName[lastLength_] != ' ') return SortsBeforeField(first_, firstLength_, firstName, eol);
    return KeyOrderToLine(lastName, firstName, eol) < 0;
  }

  // Whether a line that passes the name tests sorts before the key in the
  // file's order. Only a last name that goes on past the key's can: one of
  // two words sorts among the key's first names ("DE LA HUNT,MATT" before
  // "DE,MATT"), as far before the key as its second word takes it, and so
  // before the block at which reading starts. Such a line is not a match:
  // whether it were found would depend on where the blocks begin.
  bool LineSortsBeforeKey(const char *lastName, const char *firstName, const char *eol) const {
    if (lastName[lastLength_] == ',') return false;  // the key's own last name
    return KeyOrderToLine(lastName, firstName, eol) > 0;
  }

  // The key against the line's "LAST FIRST" over the key's length, negative
  // when the key sorts first.
  int KeyOrderToLine(const char *lastName, const char *firstName, const char *eol) const {
    char line[jovformat::kNameKeyMax + 1];
    const long lastLength = FieldLength(lastName, eol, kNameMax);
    CopyKeyPart(line, lastName, lastLength);
    line[lastLength] = ' ';
    const long firstLength = FieldLength(firstName, eol, kNameMax);
    CopyKeyPart(line + lastLength + 1, firstName, firstLength);
    const long keyLength = lastLength_ + 1 + firstLength_;
    return jovtext::CompareFolded(indexKey_, line, keyLength, line + lastLength + 1 + firstLength);
  }

  long lastLength_, firstLength_;
  char last_[kNameMax + 1];
  char first_[kNameMax + 1];
  char indexKey_[jovformat::kNameKeyMax + 1];
};

// The index holds the state followed directly by the city.
class StatePolicy : public ReadOnPolicy {
 public:
  explicit StatePolicy(const char *key)
      : key_(key),
        compareLength_(CappedLength(key, kStateKeyMax)),
        orderDecides_(!std::memchr(key, ',', (size_t)compareLength_)) {}

  // A key of fewer than two characters holds no whole state and matches no line.
  bool Refused() const { return compareLength_ < kStateChars; }

  long StartBlock(JOV &db) const { return jovindex::ScanFolded(db, key_, compareLength_) - 1; }

  // The file is sorted by state, then city: a line whose state followed by its
  // city sorts after the key ends the scan.
  Verdict Judge(const char *line, const char *eol) {
    const char *city = FieldAt(line, eol, jovformat::kCityField);
    const char *state =
        city ? FieldAt(city, eol, jovformat::kStateField - jovformat::kCityField) : nullptr;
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
    if (jovsearch::CompareStateCity(key_, state, city, eol) == 0) return Verdict::kMatch;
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
class ZipPolicy : public ReadOnPolicy {
 public:
  explicit ZipPolicy(const char *key) : key_(key) {}

  bool Refused() const { return false; }

  long StartBlock(JOV &db) const { return jovindex::ScanFolded(db, key_, kZipChars) - 1; }

  Verdict Judge(const char *line, const char *eol) {
    const char *zip = FieldAt(line, eol, jovformat::kZipField);
    if (!zip) return Verdict::kPass;
    return ByOrder(jovtext::CompareFolded(key_, zip, kZipChars, eol));
  }

 private:
  const char *key_;
};

}  // namespace

namespace jovsearch {

// The record's texts also end at end, so that a field inside the window is
// never read past its line.
int CompareStateCity(const char *key, const char *state, const char *city, const char *end) {
  const long keyLength = CappedLength(key, kStateKeyMax + 1);
  const int byState = jovtext::CompareFolded(key, state, kStateChars, end);
  if (keyLength == kStateChars) return byState;
  if (byState != 0) return byState < 0 ? -1 : 1;
  if (keyLength < kStateChars) return 0;
  const long compareLength = keyLength < kStateKeyMax ? keyLength : kStateKeyMax;
  return jovtext::CompareFolded(key + kStateChars, city, compareLength - kStateChars, end);
}

int FindByName(JOV &db, const char *key, Split split) { return Find(db, NamePolicy(key), split); }

int FindByState(JOV &db, const char *key, Split split) { return Find(db, StatePolicy(key), split); }

int FindByZip(JOV &db, const char *key, Split split) { return Find(db, ZipPolicy(key), split); }

}  // namespace jovsearch
