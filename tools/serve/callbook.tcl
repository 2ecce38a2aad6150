# jovserve's one way to the callbook: the databases it opened at the start,
# lookups by callsign (a former callsign leads to the new one), runs of
# records by name, state and city or ZIP code, their counts, and the country
# a callsign belongs to. Every key reaches the library as data, never as a
# script or a path.
#
#   jovserve::callbook::openDatabases BASE   opens BASEc, n, s, z; gives the missing
#   jovserve::callbook::call CALL        a record dict (the thirteen fields, mi and
#                                        suffix), or {} when there is none
#   jovserve::callbook::run KIND KEY LIMIT   {COUNT RECORDS}: the run's size and
#                                        its first LIMIT records
#   jovserve::callbook::count KIND KEY
#
# A lookup that cannot be made fails with {STATUS MESSAGE}: 400 for a key of
# the wrong shape, 503 for a database that is not there.

namespace eval jovserve::callbook {
    variable base callbk
    # Kind of key, the last letter of its database's name, and the handle.
    variable letters {call c name n state s zip z}
    variable handles {}
    # The longest key taken, in characters.
    variable longestKey 64
}

proc jovserve::callbook::openDatabases {prefix} {
    variable base
    variable letters
    variable handles
    set base $prefix
    set missing {}
    foreach {kind letter} $letters {
        set handle [new_JOV $prefix$letter]
        if {[JOV_getJOVvalid $handle]} {
            dict set handles $kind $handle
        } else {
            delete_JOV $handle
            lappend missing $prefix$letter
        }
    }
    return $missing
}

proc jovserve::callbook::closeDatabases {} {
    variable handles
    dict for {kind handle} $handles {
        delete_JOV $handle
    }
    set handles {}
}

proc jovserve::callbook::handle {kind} {
    variable handles
    variable base
    variable letters
    if {![dict exists $handles $kind]} {
        set name $base[dict get $letters $kind]
        return -code error -level 2 [list 503 "no $kind database: $name.idx and $name.dat\
            are in neither /mnt/cdrom/callbk/ nor /cdrom/callbk/"]
    }
    return [dict get $handles $kind]
}

# Fails with 400 unless the key has the shape its kind's keys have.
proc jovserve::callbook::checkKey {kind key} {
    variable longestKey
    set shapes {
        call {^[A-Za-z0-9/]{1,20}$}
        name {^[^\x00-\x1f\x7f]+$}
        state {^[A-Za-z]{2}[^\x00-\x1f\x7f]*$}
        zip {^[0-9A-Za-z-]{1,10}$}
    }
    if {[string length $key] > $longestKey || ![regexp [dict get $shapes $kind] $key]} {
        return -code error -level 2 [list 400 "not a $kind key: [shown $key]"]
    }
}

# A key as a message shows it: control characters as question marks, cut
# short when long.
proc jovserve::callbook::shown {key} {
    set key [regsub -all {[\x00-\x1f\x7f]} $key ?]
    if {[string length $key] > 40} {
        set key [string range $key 0 39]...
    }
    return "\"$key\""
}

# The current record of the handle with its middle initial and suffix.
proc jovserve::callbook::current {handle} {
    return [dict merge [jov::record $handle] [jov::nameparts $handle]]
}

# A stroked callsign (KH6/W1AW, W1AW/P) finds the record of its home call; a
# former callsign the record of the one it now refers to.
proc jovserve::callbook::call {call} {
    checkKey call $call
    set handle [handle call]
    set call [jovserve::calls::home [string toupper $call]]
    if {$call eq ""} {
        return {}
    }
    set now [jov::xref $handle $call]
    if {$now ne "" && ![JOV_FindRecord $handle $now]} {
        return {}
    }
    if {[JOV_GetCall $handle] eq ""} {
        return {}
    }
    return [current $handle]
}

# The call whose country a lookup of asked gives: a stroked call's own (it
# says where the station is), else the record's call.
proc jovserve::callbook::countryCall {asked record} {
    if {[string first / $asked] >= 0} {
        return [string toupper $asked]
    }
    return [dict get $record call]
}

proc jovserve::callbook::run {kind key limit} {
    checkKey $kind $key
    set handle [handle $kind]
    set count [JOV_GetCount $handle $key]
    set records {}
    if {$count > 0} {
        JOV_FindRecord $handle $key
        set taken [expr {min($count, $limit)}]
        for {set i 0} {$i < $taken} {incr i} {
            lappend records [current $handle]
            JOV_NextRecord $handle
        }
    }
    return [list $count $records]
}

proc jovserve::callbook::count {kind key} {
    checkKey $kind $key
    return [JOV_GetCount [handle $kind] $key]
}
