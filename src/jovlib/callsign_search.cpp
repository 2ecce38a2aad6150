// The callsign search's policy. A callsign is unique, so its search stays in
// the block whose entry range holds its key and within the bytes held, giving
// up on a line cut off near their end; it compares normalised keys (as
// ranks), judges cross-reference lines too (a match on one gives the callsign
// it refers to), and leaves the key buffers of Composite and CallComp as
// comparing through them would have.
#include "callsign_search.h"

#include <cstring>

#include "callsign_key.h"
#include "callsign_walk.h"
#include "format.h"
#include "index.h"
#include "search_frame.h"
#include "window.h"

namespace {

using jovformat::kCrossRefMax;
using jovrecords::Split;
using jovsearch::Verdict;

class CallsignPolicy {
 public:
  static constexpr bool kMarksSkippedLine = false;

  explicit CallsignPolicy(const char *callsign) : callsign_(callsign) {}

  bool Refused() const { return !jovcallkey::Searchable(callsign_); }

  // Above the stopping entry the key belongs to the block before; past the
  // last entry, to the last block (none: offset 0).
  long StartBlock(JOV &db) {
    // The key is made only once the search runs: making it sets Composite's buffer.
    jovcallkey::KeyOf(key_, callsign_);
    rank_ = jovcallkey::CallRank(key_);
    long block = jovindex::ScanCallsign(db, rank_);
    // A pass from the first entry compares each entry up to the one it stops
    // at, or up to the last.
    if (db.idxEntries > 0) lastEntry_ = block < db.idxEntries ? db.idxPtr : db.idxPtr - db.idxWidth;
    if (block == db.idxEntries || rank_ < jovindex::EntryCallRank(db, db.idxPtr)) --block;
    return block;
  }

  // The next line within the bytes held that can decide: the lines before
  // it rank below the key and are passed over here in one pass, as the
  // frame would pass them. A line cut off by the end of the bytes held, or
  // one too short to hold a key before it, cannot be judged: nullptr.
  char *NextLine(JOV &db) {
    const jovcallwalk::Walk walk =
        jovcallwalk::FirstNotBelow(db.recPtr, jovwindow::HeldEnd(db), rank_);
    jovwindow::StandAtLine(db, walk.line, walk.passedEol);
    if (walk.ranked) {
      head_ = walk.head;
      comparedLine_ = true;
    }
    return walk.eol;
  }

  bool Judged(const char *, const char *) const { return true; }

  Verdict Judge(const char *line, const char *) {
    // The line's first six bytes as they stand, kept for LeaveBehind: a match
    // cuts the line, maybe inside them.
    head_ = jovcallkey::SixBytes(line);
    comparedLine_ = true;
    const uint64_t rank = jovcallkey::HeadRank(head_);
    if (rank_ < rank) return Verdict::kStop;
    return rank_ == rank ? Verdict::kMatch : Verdict::kPass;
  }

  // A record line is the outcome; a cross-reference gives the callsign after
  // its comma (found -1), and without a comma refers to nothing: the window
  // then stays as it was.
  int Take(JOV &db, char *eol, Split split) const {
    char *const line = db.recPtr;
    const long length = eol - line;
    if (length > kCrossRefMax) {
      jovwindow::TakeFoundLine(db, eol, split);
      return 1;
    }
    char *comma = static_cast<char *>(std::memchr(line, ',', (size_t)length));
    if (!comma) return 0;
    jovwindow::TakeText(db, comma + 1, eol, comma + 1, -1, split);
    return -1;
  }

  void LeaveBehind() const {
    if (comparedLine_) {
      jovcallkey::LeaveLineCompared(key_, head_);
    } else if (lastEntry_) {
      jovcallkey::LeaveEntryCompared(key_, lastEntry_);
    }
  }

 private:
  const char *callsign_;
  char key_[jovformat::kCallKeyLength + 1] = {};
  uint64_t rank_ = 0;
  const char *lastEntry_ = nullptr;  // the last index entry a pass would compare
  uint64_t head_ = 0;                // the first six bytes of the last line compared
  bool comparedLine_ = false;
};

}  // namespace

namespace jovsearch {

int FindByCallsign(JOV &db, const char *callsign, Split split) {
  return Find(db, CallsignPolicy(callsign), split);
}

}  // namespace jovsearch
