# Callsign searches over the call list (--calls SOURCE): the callsigns that
# hold a fragment, that match a pattern, or that lie one change away from a
# callsign.
#
#   jovserve::calls::search partial|match|near TEXT LIMIT   a list of callsigns

namespace eval jovserve::calls {}

proc jovserve::calls::search {how text limit} {
    return -code error -level 2 {503 "no call list: jovserve was started without --calls"}
}
