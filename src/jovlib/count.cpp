// Match counting: the run of consecutive records that match a key.
//
// The run is tested more strictly than the search finds: a name run needs the
// whole last name, a ZIP run the exact letter case. So the count can be 1 for
// a record the search accepted on a looser test.
#include <cstdio>
#include <cstring>

#include "format.h"
#include "jovlib.h"
#include "text.h"

namespace {

const size_t kZipChars = jovformat::kZipChars;

bool AgreesWithComposition(JOV &db, const char *key) {
  // Last name, comma and first name, as a name key with a comma spells them.
  char composition[jovformat::kNameRunMax + 1];
  std::snprintf(composition, sizeof composition, "%s,%s", db.GetLname(), db.GetFname());
  return jovtext::CompareFolded(key, composition, (long)std::strlen(key)) == 0;
}

bool LastNameEquals(JOV &db, const char *key) {
  // Over the key and its end: the last name may not go on beyond it.
  return jovtext::CompareFolded(key, db.GetLname(), (long)std::strlen(key) + 1) == 0;
}

// Whether the current record continues the run of key.
bool ContinuesRun(JOV &db, const char *key) {
  switch (db.dbType) {
    case 'n':
      return std::strchr(key, ',') ? AgreesWithComposition(db, key) : LastNameEquals(db, key);
    case 's':
      return db.CompState(key, db.GetState(), db.GetCity()) == 0;
    case 'z':
      return std::strncmp(key, db.GetZIP(), kZipChars) == 0;
    default:
      return false;  // a callsign names one record
  }
}

}  // namespace

int JOV::GetCount(const char *key) {
  if (!key) key = "";
  if (FindRecord(key) != 1) return 0;
  int count = 0;
  do {
    ++count;
  } while (NextRecord() == 1 && ContinuesRun(*this, key));
  return count;
}
