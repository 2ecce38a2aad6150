// The four searches' entry points and FindRecord, which runs the one of the
// object's kind (search_frame.h describes the frame they share).
#include "callsign_search.h"
#include "field_searches.h"
#include "jovlib.h"
#include "records.h"

namespace {

using jovrecords::Split;

const char *OrEmpty(const char *key) { return key ? key : ""; }

// The search of the object's kind for a key (not null): 1 record, -1
// cross-reference, 0 none, -2 for a kind without a search.
int FindOfKind(JOV &db, const char *key, Split split) {
  switch (db.dbType) {
    case 'c':
      return jovsearch::FindByCallsign(db, key, split);
    case 'n':
      return jovsearch::FindByName(db, OrEmpty(key), split);
    case 's':
      return jovsearch::FindByState(db, OrEmpty(key), split);
    case 'z':
      return jovsearch::FindByZip(db, OrEmpty(key), split);
    default:
      return -2;
  }
}

}  // namespace

int JOV::FindRecord(const char *key) {
  if (!valid) return 0;
  if (!key) key = "";
  if (FindOfKind(*this, key, Split::kNow) == -2) return ReadRec();
  // A record that was taken is split already; otherwise no record is current.
  if (found == 0) jovrecords::ClearFields(*this);
  return found == 1 ? 1 : 0;
}

int JOV::FindCallsign(const char *callsign) {
  if (!callsign) {
    found = 0;
    idxPtr = idxData;
    return 0;
  }
  return jovsearch::FindByCallsign(*this, callsign, Split::kLater);
}

int JOV::FindName(const char *key) {
  return jovsearch::FindByName(*this, OrEmpty(key), Split::kLater);
}

int JOV::FindState(const char *key) {
  return jovsearch::FindByState(*this, OrEmpty(key), Split::kLater);
}

int JOV::FindZip(const char *key) {
  return jovsearch::FindByZip(*this, OrEmpty(key), Split::kLater);
}

int JOV::CompState(const char *key, const char *state, const char *city) {
  return jovsearch::CompareStateCity(OrEmpty(key), OrEmpty(state), OrEmpty(city), nullptr);
}
