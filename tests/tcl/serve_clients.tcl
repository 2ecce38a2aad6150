# Many clients at once, for jovserve.test, run as a process of its own (so
# that its descriptors do not count against the test's):
#
#   tclsh serve_clients.tcl PORT COUNT PATH
#
# Opens COUNT connections to 127.0.0.1:PORT, all before any sends, then sends
# GET PATH on each and reads every answer. Prints the statuses in the order
# the connections were opened, one word each; a connection closed without an
# answer prints "closed", one that could not be opened "unopened".
lassign $argv port count path

proc answerStatus {chan} {
    set line [gets $chan]
    if {![regexp {^HTTP/1\.[01] ([0-9]{3}) } $line -> status]} {
        return closed
    }
    set length 0
    while {[gets $chan header] > 0} {
        regexp -nocase {^content-length:\s*([0-9]+)} [string trimright $header \r] -> length
    }
    read $chan $length
    return $status
}

set chans {}
for {set i 0} {$i < $count} {incr i} {
    if {[catch {socket 127.0.0.1 $port} chan]} {
        lappend chans {}
    } else {
        fconfigure $chan -translation {auto crlf} -encoding iso8859-1 -buffering full
        lappend chans $chan
    }
}
foreach chan $chans {
    if {$chan ne ""} {
        catch {
            puts -nonewline $chan "GET $path HTTP/1.1\nHost: localhost\n\n"
            flush $chan
        }
    }
}
set statuses {}
foreach chan $chans {
    if {$chan eq ""} {
        lappend statuses unopened
    } elseif {[catch {answerStatus $chan} status]} {
        lappend statuses closed
    } else {
        lappend statuses $status
    }
}
puts $statuses
