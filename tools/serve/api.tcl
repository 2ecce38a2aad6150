# jov's own JSON interface, under /api/:
#
#   /api/call/CALL             the record: jov::record's thirteen fields, mi and
#                              suffix, and the country fields; 404 when none
#   /api/name/KEY, /api/state/KEY, /api/zip/KEY   ?limit=N
#                              {"count":N,"records":[...]}: the run's size and its
#                              first records (100 unless limit says)
#   /api/count/KIND/KEY        {"kind":KIND,"key":KEY,"count":N}
#   /api/partial/FRAGMENT, /api/match/PATTERN, /api/near/CALL   ?limit=N
#                              {"calls":[...]}
#
# Errors are {"error":MESSAGE}: 400 for a bad key, pattern or limit, 404 for
# an unknown path or call, 503 for a database that is not there.

namespace eval jovserve::api {
    variable defaultLimit 100
    variable largestLimit 1000
    variable runKinds {name state zip}
    variable callSearches {partial match near}
}

proc jovserve::api::json {status body} {
    return [list $status application/json $body]
}

proc jovserve::api::failure {status message} {
    return [json $status "{\"error\":[jovserve::text::json $message]}"]
}

proc jovserve::api::limit {query} {
    variable defaultLimit
    variable largestLimit
    if {![dict exists $query limit]} {
        return $defaultLimit
    }
    set limit [dict get $query limit]
    if {![regexp {^[0-9]{1,7}$} $limit] || $limit < 1 || $limit > $largestLimit} {
        return -code error -level 2 [list 400 "limit must be a number from 1 to $largestLimit"]
    }
    return [scan $limit %d]
}

# The record's object; the country fields are those of countryCall.
proc jovserve::api::recordObject {record {countryCall ""}} {
    if {$countryCall eq ""} {
        set countryCall [dict get $record call]
    }
    set country [jovserve::country::of $countryCall [dict get $record state]]
    return [jovserve::text::jsonObject [list {*}$record country [dict get $country name] \
        dxcc [dict get $country dxcc] itu [dict get $country itu] cq [dict get $country cq] \
        continent [dict get $country continent]]]
}

# {STATUS TYPE BODY} for the segments after /api/.
proc jovserve::api::answer {segments query} {
    variable runKinds
    variable callSearches
    if {[catch {route $segments $query} answer]} {
        lassign $answer status message
        if {$status ni {400 404 503}} {
            return -code error $answer
        }
        return [failure $status $message]
    }
    return $answer
}

proc jovserve::api::route {segments query} {
    variable runKinds
    variable callSearches
    set what [lindex $segments 0]
    set count [llength $segments]
    if {$what eq "call" && $count == 2} {
        set asked [lindex $segments 1]
        set record [jovserve::callbook::call $asked]
        if {$record eq ""} {
            return [failure 404 "no record for [jovserve::callbook::shown [string toupper $asked]]"]
        }
        return [json 200 [recordObject $record [jovserve::callbook::countryCall $asked $record]]]
    }
    if {$what in $runKinds && $count == 2} {
        lassign [jovserve::callbook::run $what [lindex $segments 1] [limit $query]] found records
        return [json 200 "{\"count\":$found,\"records\":\[[join [lmap record $records {recordObject $record}] ,]\]}"]
    }
    if {$what eq "count" && $count == 3 && [lindex $segments 1] in $runKinds} {
        lassign $segments - kind key
        set found [jovserve::callbook::count $kind $key]
        return [json 200 "{\"kind\":\"$kind\",\"key\":[jovserve::text::json $key],\"count\":$found}"]
    }
    if {$what in $callSearches && $count == 2} {
        set calls [jovserve::calls::search $what [lindex $segments 1] [limit $query]]
        return [json 200 "{\"calls\":\[[join [lmap call $calls {jovserve::text::json $call}] ,]\]}"]
    }
    return -code error {404 "no such path"}
}
