# What every interpreter that answers requests holds, opened by itself: the
# callbook's databases, the HamQTH users, the country file and the call
# list; and the one handler of every request. The single interpreter of a
# server without a pool, or each of the pool's threads.
#
#   jovserve::service::openAll SETTINGS ?SLOT? ?NAME?   opens them and sets the
#                           HTTP side up (its connections counted under SLOT,
#                           NAME naming it in the log);
#                           gives {MISSING COUNTRIES CALLS}: the databases not
#                           there, and whether a country file and a call list
#                           were read
#   jovserve::service::closeAll    closes every connection and database
#   jovserve::answer METHOD SEGMENTS QUERY HEADERS
#   jovserve::log LEVEL TEXT

namespace eval jovserve::service {}
namespace eval jovserve {
    variable verbosity 1   ;# 0 quiet, 1 one line a request, 2 connections too
    variable stampSecond -1
    variable stamp ""
}

proc jovserve::service::openAll {settings {slot 0} {name ""}} {
    set ::jovserve::verbosity [dict get $settings verbosity]
    fconfigure stderr -encoding utf-8
    dict with settings {}
    set missing [jovserve::callbook::openDatabases $db]
    if {"${db}c" in $missing} {
        jovserve::callbook::closeDatabases
        error "${db}c.idx and ${db}c.dat are in neither /mnt/cdrom/callbk/ nor /cdrom/callbk/"
    }
    if {$users ne ""} {
        jovserve::hamqth::readUsers $users
    }
    set countries [jovserve::country::load $cty]
    set callList [jovserve::calls::load [expr {$calls ne "" ? $calls : $db}] [expr {$calls ne ""}]]
    jovserve::http::configure -handler jovserve::answer -log jovserve::log \
        -timeout [expr {int($timeout * 1000)}] -maxConnections $maxConnections \
        -secretParameters {p id} -slot $slot -name $name
    # An error no handler caught is told and the loop goes on serving.
    interp bgerror {} [list apply {{message options} {
        jovserve::log notice "internal error: [lindex [split $message \n] 0]"
    }}]
    return [list $missing $countries $callList]
}

proc jovserve::service::closeAll {} {
    jovserve::http::stop
    jovserve::callbook::closeDatabases
}

# --- Logging ---------------------------------------------------------------------

# One line on standard error per request (level request), per connection
# (level connection, with --verbose), or for what a user should know
# (notice, always). Written whole at once, so that the lines of threads
# never mix.
proc jovserve::log {level text} {
    variable verbosity
    set wanted [dict get {notice 0 request 1 connection 2} $level]
    if {$wanted > $verbosity} {
        return
    }
    catch {puts -nonewline stderr "[timestamp] $text\n"}
}

# The time of a log line, made once a second.
proc jovserve::timestamp {} {
    variable stampSecond
    variable stamp
    set second [clock seconds]
    if {$second != $stampSecond} {
        set stamp [clock format $second -format %Y-%m-%dT%H:%M:%SZ -gmt 1]
        set stampSecond $second
    }
    return $stamp
}

# --- Answers ---------------------------------------------------------------------

# The one handler of every request: the path decides which shape answers.
proc jovserve::answer {method segments query headers} {
    set first [lindex $segments 0]
    if {$first eq "api"} {
        return [api::answer [lrange $segments 1 end] $query]
    }
    if {$first eq "xml.php" && [llength $segments] == 1} {
        return [hamqth::answer $query]
    }
    # /CALL/json/APP, /CALL/json; a stroked call's slashes stand as they are
    # (/KH6/W1AW/json/APP).
    set count [llength $segments]
    foreach at [list [expr {$count - 2}] [expr {$count - 1}]] {
        if {$at >= 1 && [lindex $segments $at] in {json xml}} {
            return [hamdb::answer [join [lrange $segments 0 $at-1] /] [lindex $segments $at]]
        }
    }
    return [api::failure 404 "no such path"]
}
