# The threads that answer requests. Each has an interpreter of its own that
# loads the package and opens the callbook and the rest itself
# (service::openAll), and serves the connections the accepting thread hands
# it on its own event loop, for as long as they last; the accepting thread
# serves none. A new connection goes to the thread serving the fewest.
#
#   jovserve::pool::start COUNT LOADING SETTINGS  makes COUNT threads; LOADING is
#                           the script that loads the package and jovserve's
#                           parts into a new interpreter
#   jovserve::pool::accept CHAN ADDRESS PORT      the listening socket's command
#   jovserve::pool::stop    closes every thread's connections and databases,
#                           and ends the threads

namespace eval jovserve::pool {
    variable threads {}
    # Where the search for the least loaded thread begins: turn by turn, so
    # that equally loaded threads share the new connections.
    variable next 0
    # Per thread, {CODE RESULT} of its start.
    variable started
}

proc jovserve::pool::start {count loading settings} {
    variable threads
    variable started
    for {set i 0} {$i < $count} {incr i} {
        set id [thread::create -joinable]
        lappend threads $id
        tsv::set jovserveOpen $id 0
        thread::send -async $id [list apply {{loading settings slot name} {
            list [catch {
                uplevel #0 $loading
                jovserve::service::openAll $settings $slot $name
            } message] $message
        }} $loading $settings $id "thread [expr {$i + 1}]"] [namespace current]::started($id)
    }
    # The threads start side by side; the first that fails ends them all.
    foreach id $threads {
        if {![info exists started($id)]} {
            vwait [namespace current]::started($id)
        }
    }
    foreach id $threads {
        lassign $started($id) code message
        if {$code} {
            stop
            error "a serving thread did not start: $message"
        }
    }
    # A thread's unexpected error is told, and the server goes on.
    thread::errorproc [namespace current]::threadError
}

proc jovserve::pool::threadError {id info} {
    jovserve::log notice "internal error in a serving thread: [lindex [split $info \n] 0]"
}

proc jovserve::pool::leastLoaded {} {
    variable threads
    variable next
    set count [llength $threads]
    set best ""
    for {set k 0} {$k < $count} {incr k} {
        set id [lindex $threads [expr {($next + $k) % $count}]]
        set load [tsv::get jovserveOpen $id]
        if {$best eq "" || $load < $bestLoad} {
            set best $id
            set bestLoad $load
        }
    }
    set next [expr {($next + 1) % $count}]
    return $best
}

proc jovserve::pool::accept {chan address port} {
    set id [leastLoaded]
    if {![jovserve::http::admit $chan $address $id]} {
        return
    }
    # While the socket's accept command runs, Tcl holds the channel too: it
    # can move to another thread only once the command has returned.
    after 0 [list [namespace current]::handOver $id $chan $address]
}

proc jovserve::pool::handOver {id chan address} {
    if {[catch {thread::transfer $id $chan} message]} {
        tsv::incr jovserveOpen $id -1
        jovserve::log notice "$address: not handed to a serving thread: $message"
        catch {close $chan}
        return
    }
    thread::send -async $id [list jovserve::http::adopt $chan $address]
}

proc jovserve::pool::stop {} {
    variable threads
    foreach id $threads {
        catch {thread::send $id jovserve::service::closeAll}
    }
    foreach id $threads {
        catch {thread::release $id}
        catch {thread::join $id}
    }
    set threads {}
}
