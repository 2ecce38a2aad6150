// The callsign search, for a callsign that is not null: 1 record, -1
// cross-reference, 0 none. A record taken is split now or when first read,
// as `split` says.
#ifndef JOVLIB_CALLSIGN_SEARCH_H
#define JOVLIB_CALLSIGN_SEARCH_H

#include "jovlib.h"
#include "records.h"

namespace jovsearch {

int FindByCallsign(JOV &db, const char *callsign, jovrecords::Split split);

}  // namespace jovsearch

#endif  // JOVLIB_CALLSIGN_SEARCH_H
