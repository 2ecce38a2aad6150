# The HamQTH shape: GET /xml.php?u=USER&p=PASS opens a session of an hour,
# GET /xml.php?id=ID&callsign=CALL&prg=NAME looks a callsign up in it.
# Errors are told inside <session><error>...</error></session>, status 200.
#
# Without a users file any user name and password open a session; with one
# (--users FILE), only its users with their passwords. The file holds a line
# USER:HASH per user, HASH a crypt(5) hash (jovserve --hash-password USER
# makes the line); no password is kept in the clear, in the file or here.

namespace eval jovserve::hamqth {
    variable sessionSeconds 3600
    # Sessions held at once; beyond it, the oldest goes.
    variable mostSessions 10000
    # The sessions are shared by every thread that answers, in the shared
    # array jovserveSessions: id -> {user expiry serial}, the serial telling
    # the order they were opened in.
    # User -> hash, or {} for "anyone".
    variable users {}
    variable usersFile ""
    variable namespaceUri https://www.hamqth.com
}

# Reads the users file; fails with a message naming the line at fault.
proc jovserve::hamqth::readUsers {path} {
    variable users
    variable usersFile
    set f [open $path r]
    fconfigure $f -encoding utf-8
    set lines [split [read $f] \n]
    close $f
    set found {}
    set number 0
    foreach line $lines {
        incr number
        set line [string trim $line]
        if {$line eq "" || [string match #* $line]} {
            continue
        }
        set colon [string first : $line]
        set user [string range $line 0 $colon-1]
        set hash [string range $line $colon+1 end]
        if {$colon <= 0 || ![regexp {^\$[0-9a-z]+\$[./0-9A-Za-z$=,+-]+$} $hash]} {
            error "$path line $number: not USER:HASH with a crypt hash\
                (jovserve --hash-password USER makes such a line)"
        }
        dict set found $user $hash
    }
    if {[dict size $found] == 0} {
        error "$path names no user"
    }
    set users $found
    set usersFile $path
}

proc jovserve::hamqth::accepts {user password} {
    variable usersFile
    variable users
    if {$usersFile eq ""} {
        return 1
    }
    if {![dict exists $users $user]} {
        # The same work as for a known user, so that the time taken does
        # not tell which user names exist.
        jovserve::native::passwordMatches [lindex [dict values $users] 0] $password
        return 0
    }
    return [jovserve::native::passwordMatches [dict get $users $user] $password]
}

proc jovserve::hamqth::openSession {user} {
    variable sessionSeconds
    variable mostSessions
    set id [jovserve::native::randomHex 20]
    set now [clock seconds]
    tsv::lock jovserveSessions {
        set oldest {}
        foreach {other session} [tsv::array get jovserveSessions] {
            lassign $session - expiry serial
            if {$expiry <= $now} {
                tsv::unset jovserveSessions $other
            } else {
                lappend oldest [list $serial $other]
            }
        }
        set surplus [expr {[llength $oldest] - $mostSessions + 1}]
        if {$surplus > 0} {
            foreach serialAndId [lrange [lsort -integer -index 0 $oldest] 0 $surplus-1] {
                tsv::unset jovserveSessions [lindex $serialAndId 1]
            }
        }
        tsv::set jovserveSessions $id [list $user [expr {$now + $sessionSeconds}] \
                                           [tsv::incr jovserveSessionSerial opened]]
    }
    return $id
}

proc jovserve::hamqth::sessionLive {id} {
    if {![tsv::get jovserveSessions $id session]} {
        return 0
    }
    if {[lindex $session 1] <= [clock seconds]} {
        # Another thread may have taken it away meanwhile.
        catch {tsv::unset jovserveSessions $id}
        return 0
    }
    return 1
}

proc jovserve::hamqth::document {content} {
    variable namespaceUri
    return [list 200 {text/xml; charset=utf-8} "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<HamQTH version=\"2.7\" xmlns=\"$namespaceUri\">$content</HamQTH>\n"]
}

proc jovserve::hamqth::failure {message} {
    return [document "<session><error>[jovserve::text::xml $message]</error></session>"]
}

# {STATUS TYPE BODY} for the query's parameters.
proc jovserve::hamqth::answer {query} {
    if {[dict exists $query id]} {
        if {![sessionLive [dict get $query id]]} {
            return [failure "Session does not exist or expired"]
        }
        set call [expr {[dict exists $query callsign] ? [dict get $query callsign] : ""}]
        return [search $call]
    }
    if {[dict exists $query u] && [dict exists $query p]} {
        set user [dict get $query u]
        if {![accepts $user [dict get $query p]]} {
            jovserve::log notice "HamQTH login refused for user [jovserve::callbook::shown $user]"
            return [failure "Wrong user name or password"]
        }
        return [document "<session><session_id>[openSession $user]</session_id></session>"]
    }
    return [failure "Wrong user name or password"]
}

proc jovserve::hamqth::search {call} {
    if {[catch {jovserve::callbook::call $call} record]} {
        lassign $record status
        if {$status ne "400"} {
            return -code error $record
        }
        set record {}
    }
    if {$record eq ""} {
        return [failure "Callsign not found"]
    }
    set country [jovserve::country::of [jovserve::callbook::countryCall $call $record] \
                     [dict get $record state]]
    dict with record {}
    dict with country {}
    set members [list callsign $call nick $fname qth $city country $name adif $dxcc \
                     itu $itu cq $cq adr_name [string trim "$fname $lname"] \
                     adr_street1 $street adr_city $city adr_zip $zip adr_country "United States" \
                     us_state $state continent $continent]
    return [document "<search>[jovserve::text::xmlElements $members]</search>"]
}
