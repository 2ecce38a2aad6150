# jovserve's HTTP/1.1 side, on the event loop: connections, requests read
# within limits, answers written, keep-alive, timeouts. It knows nothing of
# callbooks: a handler given by the caller turns a request into an answer.
#
#   jovserve::http::configure ?-option value ...?
#   jovserve::http::listen ADDRESS PORT ?ACCEPT? the listening socket; ACCEPT, when
#                                       given, is called with a new connection
#                                       instead of serving it here
#   jovserve::http::admit CHAN ADDRESS SLOT  whether a new connection may be
#                                       served (else it is answered 503 and
#                                       closed); counts it under SLOT
#   jovserve::http::adopt CHAN ADDRESS  serves an admitted connection on this
#                                       interpreter's event loop
#   jovserve::http::stop                closes the socket and every connection
#
# Connections are counted in the shared array jovserveOpen, one element per
# slot (-slot: the interpreter that serves them), so that the limit holds
# for the whole process whichever thread serves a connection; -name, when
# given, names the interpreter in the log's connection lines.
#
# The handler is called as {*}$handler METHOD SEGMENTS QUERY HEADERS (the
# path's segments and the query's parameters percent-decoded, HEADERS a dict
# with lower-case names) and gives {STATUS CONTENT-TYPE BODY ?HEADER VALUE ...?}.
# The log command is called as {*}$log LEVEL TEXT, LEVEL one of request,
# notice, connection.

namespace eval jovserve::http {
    variable settings [dict create \
        -handler {} -log {} -timeout 10000 -maxConnections 1000 -headerLimit 8192 \
        -secretParameters {} -slot 0 -name {}]
    # The event loop watches descriptors below this only (select's set size).
    variable descriptorLimit 1024
    # Output a client has not yet taken beyond which its requests wait.
    variable outputLimit 65536
    # How long a closing connection's unread input is taken and thrown away,
    # so that the answer is not lost to a reset.
    variable drainTime 2000
    # How long, in microseconds, a connection just answered is watched for
    # its next request before the event loop takes over, and for how many
    # requests in a row (so that timers and the other connections get their
    # turn).
    variable nextWindow 200
    variable nextRounds 32
    variable listener {}
    # Per connection: bytes received and not yet served, the peer's address,
    # the pending timer.
    variable buffer
    variable peer
    variable timer
    variable dateSecond -1
    variable date ""
    variable reasons {
        200 OK 400 {Bad Request} 404 {Not Found} 405 {Method Not Allowed}
        408 {Request Timeout} 413 {Content Too Large} 414 {URI Too Long}
        431 {Request Header Fields Too Large} 500 {Internal Server Error}
        501 {Not Implemented} 503 {Service Unavailable} 505 {HTTP Version Not Supported}
    }
    # A method and a header name are tokens of RFC 9110.
    variable tokenOnly {^[!#$%&'*+.^_`|~0-9A-Za-z-]+$}
}

proc jovserve::http::configure {args} {
    variable settings
    foreach {option value} $args {
        if {![dict exists $settings $option]} {
            error "unknown option \"$option\""
        }
        dict set settings $option $value
    }
}

proc jovserve::http::setting {option} {
    variable settings
    return [dict get $settings $option]
}

proc jovserve::http::log {level text} {
    set log [setting -log]
    if {$log ne ""} {
        {*}$log $level $text
    }
}

proc jovserve::http::listen {address port {accept {}}} {
    variable listener
    if {$accept eq ""} {
        set accept [namespace code accept]
    }
    set listener [socket -server $accept -myaddr $address $port]
    return $listener
}

proc jovserve::http::stop {} {
    variable listener
    variable buffer
    if {$listener ne ""} {
        catch {close $listener}
        set listener {}
    }
    # What a client has not yet taken is dropped: no close then waits for it.
    foreach chan [array names buffer] {
        abort $chan
    }
}

# --- Connections ---------------------------------------------------------------

proc jovserve::http::accept {chan address port} {
    if {[admit $chan $address [setting -slot]]} {
        adopt $chan $address
    }
}

# Connections open in the process, whichever thread serves them.
proc jovserve::http::openCount {} {
    set count 0
    foreach {slot open} [tsv::array get jovserveOpen] {
        incr count $open
    }
    return $count
}

# Only the accepting thread adds to the counts, and the others only take
# from them: a count read here is never below the true one.
proc jovserve::http::admit {chan address slot} {
    variable descriptorLimit
    if {[openCount] >= [setting -maxConnections] ||
        [jovserve::native::descriptor $chan] >= $descriptorLimit} {
        refuse $chan $address
        return 0
    }
    tsv::incr jovserveOpen $slot
    return 1
}

proc jovserve::http::adopt {chan address} {
    variable buffer
    variable peer
    if {[catch {
        fconfigure $chan -blocking 0 -translation binary -buffering full -buffersize 65536
    } message]} {
        log notice "$address: connection not served: $message"
        tsv::incr jovserveOpen [setting -slot] -1
        catch {close $chan}
        return
    }
    set buffer($chan) ""
    set peer($chan) $address
    arm $chan
    chan event $chan readable [list [namespace current]::readable $chan]
    set name [setting -name]
    log connection "$address: connected[expr {$name eq "" ? "" : " to $name"}] ([openCount] open)"
}

# More connections than the server takes: the answer is written at once on
# the still blocking socket (a few bytes always fit) and the socket closed,
# with no event handler set on it.
proc jovserve::http::refuse {chan address} {
    log notice "$address: refused, [setting -maxConnections] connections open"
    set body "{\"error\":\"too many connections\"}"
    catch {
        fconfigure $chan -translation binary
        puts -nonewline $chan [head 503 application/json [string length $body] 0 1.1 {}]$body
    }
    catch {close $chan}
}

# A connection's timer: a client has the timeout from its connection, or from
# its last answer, to send a whole request.
proc jovserve::http::arm {chan} {
    variable timer
    if {[info exists timer($chan)]} {
        after cancel $timer($chan)
    }
    set timer($chan) [after [setting -timeout] [list [namespace current]::timedOut $chan]]
}

proc jovserve::http::timedOut {chan} {
    variable buffer
    variable peer
    unset -nocomplain [namespace current]::timer($chan)
    if {![info exists buffer($chan)]} {
        return
    }
    if {$buffer($chan) eq ""} {
        # Idle; or its answers still wait for it to read them, and it does not.
        log connection "$peer($chan): idle, closed"
        abort $chan
        return
    }
    log notice "$peer($chan): no whole request within [setting -timeout] ms, dropped"
    catch {
        puts -nonewline $chan [errorAnswer 408 "request not received in time" 0 1.1]
        flush $chan
    }
    abort $chan
}

# Closes the connection at once, unwritten output and all.
proc jovserve::http::abort {chan} {
    catch {jovserve::native::abort $chan}
    drop $chan
}

proc jovserve::http::drop {chan} {
    variable buffer
    variable peer
    variable timer
    if {[info exists timer($chan)]} {
        after cancel $timer($chan)
        unset timer($chan)
    }
    if {[info exists buffer($chan)]} {
        unset buffer($chan)
        tsv::incr jovserveOpen [setting -slot] -1
        log connection "$peer($chan): closed ([openCount] open)"
    }
    unset -nocomplain peer($chan)
    catch {chan event $chan readable {}}
    catch {chan event $chan writable {}}
    catch {close $chan}
}

# An answer that ends the connection: once its output is written the
# sending side is closed, and what the client still sends is read and
# thrown away for a moment, until it closes its side.
proc jovserve::http::finish {chan} {
    variable drainTime
    variable timer
    chan event $chan readable {}
    if {[info exists timer($chan)]} {
        after cancel $timer($chan)
    }
    set timer($chan) [after $drainTime [list [namespace current]::abort $chan]]
    whenWritten $chan [list [namespace current]::halfClose $chan]
}

proc jovserve::http::whenWritten {chan script} {
    if {[chan pending output $chan] == 0} {
        uplevel #0 $script
        return
    }
    chan event $chan writable [list apply {{chan script} {
        if {[catch {flush $chan}] || [chan pending output $chan] == 0} {
            chan event $chan writable {}
            uplevel #0 $script
        }
    }} $chan $script]
}

proc jovserve::http::halfClose {chan} {
    if {[catch {close $chan write}]} {
        drop $chan
        return
    }
    chan event $chan readable [list apply {{chan} {
        if {[catch {read $chan 65536}] || [eof $chan]} {
            jovserve::http::drop $chan
        }
    }} $chan]
}

# --- Requests ------------------------------------------------------------------

proc jovserve::http::readable {chan} {
    variable buffer
    variable nextWindow
    variable nextRounds
    set handler [list [namespace current]::readable $chan]
    for {set round 0} {$round < $nextRounds} {incr round} {
        if {[catch {read $chan 16384} data]} {
            drop $chan
            return
        }
        if {$data eq ""} {
            if {[eof $chan]} {
                drop $chan
            }
            return
        }
        append buffer($chan) $data
        serveBuffered $chan
        # A client that sends its next request as soon as it has an answer
        # is served again at once, for a few rounds, rather than through
        # another turn of the event loop, which costs more than the wait;
        # only while it is the one connection here, which keeps no other
        # waiting.
        if {![info exists buffer($chan)] || [array size buffer] != 1 ||
            [chan event $chan readable] ne $handler ||
            ([chan pending input $chan] == 0 &&
             ![jovserve::native::awaitInput $chan $nextWindow])} {
            return
        }
    }
}

# Serves every whole request received, in order.
proc jovserve::http::serveBuffered {chan} {
    variable buffer
    variable outputLimit
    set limit [setting -headerLimit]
    while {[info exists buffer($chan)]} {
        # Blank lines before a request line are passed over.
        set data [string trimleft $buffer($chan) \r\n]
        if {![regexp -indices {\n\r?\n} $data end]} {
            set buffer($chan) $data
            if {[string length $data] > $limit} {
                tooLarge $chan $data $limit
            }
            return
        }
        lassign $end from to
        if {$from > $limit} {
            tooLarge $chan $data $limit
            return
        }
        set buffer($chan) [string range $data $to+1 end]
        if {![respond $chan [string range $data 0 $from]]} {
            return
        }
        if {[chan pending output $chan] > $outputLimit} {
            # The client takes its answers slowly: its next requests wait.
            chan event $chan readable {}
            whenWritten $chan [list [namespace current]::resume $chan]
            return
        }
    }
}

proc jovserve::http::resume {chan} {
    variable buffer
    if {[info exists buffer($chan)]} {
        chan event $chan readable [list [namespace current]::readable $chan]
        serveBuffered $chan
    }
}

# A request line or header lines beyond the limit.
proc jovserve::http::tooLarge {chan data limit} {
    variable peer
    set lineEnd [string first \n $data]
    if {$lineEnd < 0 || $lineEnd > $limit} {
        set status 414
        set message "request line over $limit bytes"
    } else {
        set status 431
        set message "request header over $limit bytes"
    }
    log request "$peer($chan) - $status ($message)"
    closingAnswer $chan [errorAnswer $status $message 0 1.1]
}

proc jovserve::http::closingAnswer {chan text} {
    variable buffer
    set buffer($chan) ""
    if {[catch {puts -nonewline $chan $text; flush $chan}]} {
        drop $chan
        return
    }
    finish $chan
}

# Answers one request; gives 1 when the connection stays open.
proc jovserve::http::respond {chan head} {
    variable peer
    set started [clock microseconds]
    if {[catch {parseHead $head} request]} {
        lassign $request status message
        if {![string is integer -strict $status]} {
            set status 500
            set message "internal error"
            log notice "request not parsed: $request"
        }
        log request "$peer($chan) - $status ($message)"
        closingAnswer $chan [errorAnswer $status $message 0 1.1]
        return 0
    }
    dict with request {}
    set keepAlive [keepsAlive $version $headers]
    set extra {}
    if {[hasBody $headers]} {
        # A body is never read: its bytes would be taken for the next request.
        set keepAlive 0
        if {$method in {GET HEAD}} {
            set answer [list 413 application/json [errorBody "a request body is not accepted"]]
        } else {
            set answer [list 405 application/json [errorBody "method $method not allowed"] \
                            Allow {GET, HEAD}]
        }
    } elseif {$method ni {GET HEAD}} {
        set answer [list 405 application/json [errorBody "method $method not allowed"] \
                        Allow {GET, HEAD}]
    } elseif {[catch {decodeTarget $target} decoded]} {
        set answer [list 400 application/json [errorBody $decoded]]
    } elseif {[catch {{*}[setting -handler] $method {*}$decoded $headers} answer]} {
        log notice "handler failed on [shownTarget $target]: $answer"
        set answer [list 500 application/json [errorBody "internal error"]]
    }
    set extra [lassign $answer status type body]
    set bytes [encoding convertto utf-8 $body]
    set text [head $status $type [string length $bytes] $keepAlive $version $extra]
    if {$method ne "HEAD"} {
        append text $bytes
    }
    set failed [catch {puts -nonewline $chan $text; flush $chan}]
    log request "$peer($chan) \"$method [shownTarget $target] HTTP/$version\" $status\
        [string length $bytes] [expr {([clock microseconds] - $started) / 1000.0}]ms"
    if {$failed} {
        drop $chan
        return 0
    }
    if {!$keepAlive} {
        finish $chan
        return 0
    }
    arm $chan
    return 1
}

# The request line and header fields: a dict of method, target, version and
# headers (lower-case names; repeated fields joined by commas). A malformed
# request fails with {STATUS MESSAGE}.
proc jovserve::http::parseHead {head} {
    variable tokenOnly
    set head [string map {\r\n \n} $head]
    if {[regexp {[\x00-\x08\x0b-\x1f\x7f]} $head]} {
        return -code error {400 "control character in the request"}
    }
    set lines [split [string trimright $head \n] \n]
    set words [split [lindex $lines 0] " "]
    lassign $words method target protocol
    if {[llength $words] != 3 || ![regexp $tokenOnly $method] ||
        ![regexp {^[!-~]+$} $target] || ![regexp {^HTTP/[0-9]\.[0-9]$} $protocol]} {
        return -code error {400 "malformed request line"}
    }
    # By position: a pattern with subexpressions to capture is matched many
    # times slower.
    set major [string index $protocol 5]
    set minor [string index $protocol 7]
    if {$major != 1} {
        return -code error {505 "only versions 1.0 and 1.1 of HTTP are served"}
    }
    set headers {}
    foreach line [lrange $lines 1 end] {
        set colon [string first : $line]
        set name [string tolower [string range $line 0 $colon-1]]
        if {$colon < 1 || ![regexp $tokenOnly $name]} {
            return -code error {400 "malformed header field"}
        }
        set value [string trim [string range $line $colon+1 end] " \t"]
        if {[dict exists $headers $name]} {
            dict append headers $name ", $value"
        } else {
            dict set headers $name $value
        }
    }
    return [dict create method $method target $target version $major.$minor headers $headers]
}

proc jovserve::http::keepsAlive {version headers} {
    set connection ""
    if {[dict exists $headers connection]} {
        set connection [string tolower [dict get $headers connection]]
    }
    if {[regexp {(?:^|[ ,])close(?:$|[ ,])} $connection]} {
        return 0
    }
    if {$version eq "1.0"} {
        return [regexp {(?:^|[ ,])keep-alive(?:$|[ ,])} $connection]
    }
    return 1
}

proc jovserve::http::hasBody {headers} {
    if {[dict exists $headers transfer-encoding]} {
        return 1
    }
    if {[dict exists $headers content-length]} {
        return [expr {[dict get $headers content-length] ne "0"}]
    }
    return 0
}

# The target's path and query, percent-decoded: {SEGMENTS QUERY}, SEGMENTS
# the list of the path's segments between slashes (an escaped slash is part
# of its segment), QUERY a dict. The absolute form (http://host/path) stands
# for its path.
proc jovserve::http::decodeTarget {target} {
    if {![string match /* $target]} {
        regexp {^[Hh][Tt][Tt][Pp]://[^/]*(/.*)?$} $target -> target
    }
    if {![string match /* $target]} {
        error "the target is not a path"
    }
    set query {}
    set mark [string first ? $target]
    if {$mark >= 0} {
        foreach pair [split [string range $target $mark+1 end] &] {
            if {$pair eq ""} {
                continue
            }
            set equals [string first = $pair]
            if {$equals < 0} {
                set name $pair
                set value ""
            } else {
                set name [string range $pair 0 $equals-1]
                set value [string range $pair $equals+1 end]
            }
            set name [percentDecode [string map {+ " "} $name]]
            # The first of a repeated parameter counts.
            if {![dict exists $query $name]} {
                dict set query $name [percentDecode [string map {+ " "} $value]]
            }
        }
        set target [string range $target 0 $mark-1]
    }
    set segments [lmap segment [lrange [split $target /] 1 end] {percentDecode $segment}]
    return [list $segments $query]
}

# Percent escapes to bytes, then the bytes as UTF-8; a broken escape, a NUL
# or bytes that are not UTF-8 fail.
proc jovserve::http::percentDecode {text} {
    if {[string first % $text] < 0} {
        return $text
    }
    if {[regexp {%(?![0-9A-Fa-f]{2})} $text]} {
        error "malformed percent escape"
    }
    set parts [split $text %]
    set bytes [lindex $parts 0]
    foreach part [lrange $parts 1 end] {
        append bytes [binary format H2 [string range $part 0 1]] [string range $part 2 end]
    }
    if {[string first \0 $bytes] >= 0} {
        error "NUL in the target"
    }
    set decoded [encoding convertfrom utf-8 $bytes]
    if {[encoding convertto utf-8 $decoded] ne $bytes} {
        error "the target is not UTF-8"
    }
    return $decoded
}

# The target as the log shows it: secret parameters' values hidden.
proc jovserve::http::shownTarget {target} {
    set secrets [setting -secretParameters]
    if {[string first ? $target] < 0 || $secrets eq ""} {
        return $target
    }
    set path [string range $target 0 [string first ? $target]]
    set pairs [lmap pair [split [string range $target [string length $path] end] &] {
        set name [lindex [split $pair =] 0]
        if {[catch {percentDecode [string map {+ " "} $name]} decodedName]} {
            set decodedName $name
        }
        expr {$decodedName in $secrets ? "$name=*" : $pair}
    }]
    return $path[join $pairs &]
}

# --- Answers -------------------------------------------------------------------

proc jovserve::http::errorBody {message} {
    return "{\"error\":[jovserve::text::json $message]}"
}

proc jovserve::http::errorAnswer {status message keepAlive version} {
    set body [errorBody $message]
    return [head $status application/json [string length $body] $keepAlive $version {}]$body
}

# The date of the Date field, made once a second.
proc jovserve::http::now {} {
    variable dateSecond
    variable date
    set second [clock seconds]
    if {$second != $dateSecond} {
        set date [clock format $second -format {%a, %d %b %Y %H:%M:%S GMT} -gmt 1]
        set dateSecond $second
    }
    return $date
}

proc jovserve::http::head {status type length keepAlive version extra} {
    variable reasons
    set text "HTTP/1.1 $status [dict get $reasons $status]\r\nDate: [now]\r\nServer: jovserve\r\n"
    append text "Content-Type: $type\r\nContent-Length: $length\r\n"
    foreach {name value} $extra {
        append text "$name: $value\r\n"
    }
    if {!$keepAlive} {
        append text "Connection: close\r\n"
    } elseif {$version eq "1.0"} {
        append text "Connection: keep-alive\r\n"
    }
    return $text\r\n
}
