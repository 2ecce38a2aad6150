# Callsign searches over the call list (--calls SOURCE, else the list the
# database builder wrote beside the callsign database): the callsigns that
# hold a fragment, that match a pattern of ? and *, or that lie one change
# away from a callsign. And the home call of a stroked callsign.
#
#   jovserve::calls::load SOURCE          gives whether the list was read
#   jovserve::calls::search partial|match|near TEXT LIMIT   a list of callsigns
#   jovserve::calls::home CALL            the call whose record holds CALL's
#                                         licensee (W1AW for KH6/W1AW/P)

namespace eval jovserve::calls {
    variable command ""
    variable source ""
}

# A source given on the command line must be readable; the default one may
# be missing.
proc jovserve::calls::load {from given} {
    variable command
    variable source
    set name [namespace current]::callList
    if {[catch {jov::calls $name $from} message]} {
        if {$given} {
            error "cannot read the call list $from: $message"
        }
        return 0
    }
    set command $name
    set source $from
    return 1
}

proc jovserve::calls::search {how text limit} {
    variable command
    if {$command eq ""} {
        return -code error -level 2 {503 "no call list: the builder wrote none beside the\
            callsign database, and --calls names none"}
    }
    if {[catch {$command $how $text -limit $limit} found options]} {
        if {[lrange [dict get $options -errorcode] 0 2] eq {JOV CALLS QUERY}} {
            return -code error -level 2 [list 400 $found]
        }
        return -code error -options $options $found
    }
    return $found
}

proc jovserve::calls::home {call} {
    if {[string first / $call] < 0 || [info commands ::jov::basecall] eq ""} {
        return $call
    }
    return [jov::basecall $call]
}
