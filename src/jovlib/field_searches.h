// The name, state-and-city and ZIP searches, for a key that is not null: 1
// record, 0 none. A record taken is split now or when first read, as `split`
// says.
#ifndef JOVLIB_FIELD_SEARCHES_H
#define JOVLIB_FIELD_SEARCHES_H

#include "jovlib.h"
#include "records.h"

namespace jovsearch {

int FindByName(JOV &db, const char *key, jovrecords::Split split);
int FindByState(JOV &db, const char *key, jovrecords::Split split);
int FindByZip(JOV &db, const char *key, jovrecords::Split split);

// The state-and-city comparison of a key with a record's state and city
// (neither null); the record's texts also end at end, when it is not null.
int CompareStateCity(const char *key, const char *state, const char *city, const char *end);

}  // namespace jovsearch

#endif  // JOVLIB_FIELD_SEARCHES_H
