#!/usr/bin/env tclsh8.6
# jovserve: a lookup server on the callbook, over HTTP, in the shapes that
# logging programs already ask (HamDB's JSON and XML, HamQTH's XML) and in
# jov's own JSON.
#
#   jovserve ?options?
#
#   --listen ADDR:PORT      where to listen (default 127.0.0.1:7373; port 0:
#                           one the system picks, told on standard error)
#   --db BASE               databases BASEc, n, s, z (default callbk)
#   --cty FILE              the country file, for country, DXCC, zones
#   --calls SOURCE          the call list, for /api/partial, match and near
#                           (default: the one beside the callsign database)
#   --users FILE            the HamQTH users and their password hashes
#   --timeout SECONDS       for a whole request, and idle between requests
#   --max-connections N     connections served at once
#   --threads N             threads that answer requests
#   --quiet | --verbose     fewer or more log lines on standard error
#   --hash-password USER    prints a users-file line for USER, the password
#                           read from standard input
#   --help, -h | --version
#
# Stops, closing every connection, on SIGTERM or SIGINT (exit status 0).
# Exit status 2 for a usage error or a database that is not there.

# The package and jovserve's own parts, beside this script (the build folder)
# or of its own install, come first; only the version built with this script
# will do.
set jovserveDir [file dirname [file normalize [info script]]]
set auto_path [linsert $auto_path 0 [file normalize [file join $jovserveDir @JOVSERVE_PKG_PATH@]]]
if {[catch {package require -exact jov @PROJECT_VERSION@} jovVersion]} {
    puts stderr "jovserve: cannot load the jov package: [lindex [split $jovVersion \n] 0]"
    exit 2
}
set jovserveLib [file normalize [file join $jovserveDir @JOVSERVE_LIB_PATH@]]
set jovserveParts {text http callbook country calls hamdb hamqth api service pool}
# What loads jovserve's parts into an interpreter: this one, and each thread
# of the pool.
set jovserveLoading [list apply {{lib parts} {
    load [file join $lib libjovserve.so] Jovserve
    foreach part $parts {
        uplevel #0 [list source [file join $lib $part.tcl]]
    }
}} $jovserveLib $jovserveParts]
if {[catch {package require Thread 2.8} message]} {
    puts stderr "jovserve: cannot load Tcl's Thread package (Debian's tcl-thread):\
        [lindex [split $message \n] 0]"
    exit 2
}
if {[catch {eval $jovserveLoading} message]} {
    puts stderr "jovserve: cannot load its parts from $jovserveLib: [lindex [split $message \n] 0]"
    exit 2
}

namespace eval jovserve {
    variable version $::jovVersion
    variable defaultPort 7373
    variable stopped 0
    # Threads that answer requests by default: one a processor, up to this.
    variable defaultThreadsAtMost 8
    variable mostThreads 64
    # The pool, when there is one.
    variable pooled 0
    variable usage {usage: jovserve ?options?

Answers callsign lookups over HTTP from the callbook under /mnt/cdrom/callbk/
or /cdrom/callbk/: GET /CALL/json/APP and /CALL/xml/APP (HamDB's shape),
/xml.php (HamQTH's XML, with sessions), and /api/... (jov's own JSON).

Options:
  --listen ADDR:PORT   the address and port to listen on (default
                       127.0.0.1:7373; [::1]:PORT for IPv6; port 0 lets the
                       system choose, and the log tells which)
  --db BASE            the databases BASEc, BASEn, BASEs and BASEz (default
                       callbk); BASEc must be there
  --cty FILE           the country file, for the country, DXCC and zone fields
  --calls SOURCE       the call list, for /api/partial, /api/match, /api/near
                       (default: the one beside the callsign database)
  --users FILE         the HamQTH users allowed, one USER:HASH a line (without
                       it any user name and password are accepted)
  --timeout SECONDS    time for a whole request, and the longest idle time
                       between requests (default 10)
  --max-connections N  connections served at once, 1 to 1000 (default 1000);
                       more are answered 503 and closed
  --threads N          threads that answer requests, 1 to 64 (default: one a
                       processor, at most 8); with 1 the one thread that
                       accepts connections answers them too
  --quiet              log only the start, the stop and problems
  --verbose            log connections too
  --hash-password USER print a users-file line for USER, reading the password
                       from the first line of standard input
  --help, -h           print this text
  --version            print the version

Stops cleanly on SIGTERM or SIGINT. Exit status 2 for a usage error.}
}

proc jovserve::usageError {message} {
    return -code error -level 2 -errorcode {JOVSERVE USAGE} $message
}

# --- The command line ------------------------------------------------------------

proc jovserve::optionValue {option inline wordsVar} {
    upvar 1 $wordsVar words
    if {$inline ne ""} {
        return [string range $inline 1 end]
    }
    if {[llength $words] == 0} {
        usageError "$option needs a value"
    }
    set words [lassign $words value]
    return $value
}

proc jovserve::parseCommandLine {words} {
    variable defaultPort
    set settings [dict create action serve address 127.0.0.1 port $defaultPort db callbk \
                      cty "" calls "" users "" timeout 10 maxConnections 1000 verbosity 1 \
                      threads [defaultThreads]]
    set valued {--listen --db --cty --calls --users --timeout --max-connections --threads
                --hash-password}
    while {[llength $words] > 0} {
        set words [lassign $words word]
        regexp {^([^=]*)(=.*)?$} $word -> option inline
        if {$inline ne "" && $option ni $valued} {
            usageError "option $option takes no value"
        }
        switch -exact -- $option {
            --listen {
                lassign [parseListen [optionValue $option $inline words]] address port
                dict set settings address $address
                dict set settings port $port
            }
            --db - --cty - --calls - --users {
                dict set settings [string range $option 2 end] [optionValue $option $inline words]
            }
            --timeout {
                set value [optionValue $option $inline words]
                if {![string is double -strict $value] || $value <= 0 || $value > 3600} {
                    usageError "--timeout needs a number of seconds above 0, at most 3600"
                }
                dict set settings timeout $value
            }
            --max-connections {
                set value [optionValue $option $inline words]
                if {![regexp {^[0-9]{1,4}$} $value] || $value < 1 || $value > 1000} {
                    usageError "--max-connections needs a number from 1 to 1000"
                }
                dict set settings maxConnections [scan $value %d]
            }
            --threads {
                variable mostThreads
                set value [optionValue $option $inline words]
                if {![regexp {^[0-9]{1,2}$} $value] || $value < 1 || $value > $mostThreads} {
                    usageError "--threads needs a number from 1 to $mostThreads"
                }
                dict set settings threads [scan $value %d]
            }
            --quiet {dict set settings verbosity 0}
            --verbose {dict set settings verbosity 2}
            --hash-password {
                dict set settings action hash
                dict set settings user [optionValue $option $inline words]
            }
            --help - -h {return [dict replace $settings action help]}
            --version {return [dict replace $settings action version]}
            default {usageError "unknown option \"[shown $word]\""}
        }
    }
    return $settings
}

proc jovserve::defaultThreads {} {
    variable defaultThreadsAtMost
    return [expr {min([native::processors], $defaultThreadsAtMost)}]
}

proc jovserve::shown {text} {
    return [regsub -all {[\x00-\x1f\x7f]} $text ?]
}

# ADDR:PORT, [IPV6]:PORT or PORT alone.
proc jovserve::parseListen {text} {
    if {[regexp {^\[([0-9A-Fa-f:.]+)\]:([0-9]+)$} $text -> address port]
        || [regexp {^([^:]+):([0-9]+)$} $text -> address port]} {
    } elseif {[regexp {^[0-9]+$} $text]} {
        set address 127.0.0.1
        set port $text
    } else {
        usageError "--listen needs ADDR:PORT, not \"[shown $text]\""
    }
    if {[string length $port] > 5 || $port > 65535} {
        usageError "port $port is not from 0 to 65535"
    }
    return [list $address [scan $port %d]]
}

# --- Serving ---------------------------------------------------------------------

proc jovserve::start {settings} {
    variable pooled
    lassign [service::openAll $settings] missing countries callList
    dict with settings {}
    # A signal from here on waits in the channel until the server listens.
    set stop [native::stopChannel]
    if {$threads > 1} {
        # A thread's interpreter finds the package where this one did.
        set loading [list apply {{path version loading} {
            set ::auto_path $path
            package require -exact jov $version
            uplevel #0 $loading
        }} $::auto_path $::jovVersion $::jovserveLoading]
        # The threads' databases take descriptors above those the event loop
        # watches, where the system allows, leaving those for connections;
        # this thread answers nothing and keeps none. (The event loop is
        # turned once first: it makes the descriptors it watches itself.)
        update
        native::holdLow $http::descriptorLimit
        try {
            pool::start $threads $loading $settings
        } finally {
            native::releaseLow
        }
        callbook::closeDatabases
        set pooled 1
        try {
            set listener [http::listen $address $port [namespace code pool::accept]]
        } on error {message options} {
            pool::stop
            return -options $options $message
        }
    } else {
        set listener [http::listen $address $port]
    }
    chan event $stop readable [namespace code [list stop $stop]]
    set port [lindex [fconfigure $listener -sockname] 2]
    set shownAddress [expr {[string first : $address] >= 0 ? "\[$address\]" : $address}]
    log notice "jovserve $::jovVersion listening on $shownAddress:$port,\
        $threads answering thread[expr {$threads == 1 ? "" : "s"}]"
    foreach name $missing {
        log notice "no $name database: the lookups that need it answer 503"
    }
    if {!$callList} {
        log notice "no call list beside ${db}c: /api/partial, match and near answer 503\
            (--calls SOURCE names one)"
    }
    if {!$countries} {
        log notice "no country file: the country fields are empty (--cty FILE names one)"
    }
}

proc jovserve::stop {stopChannel} {
    variable stopped
    variable pooled
    catch {read $stopChannel}
    log notice "jovserve stopping"
    service::closeAll
    if {$pooled} {
        pool::stop
    }
    set stopped 1
}

proc jovserve::hashPassword {user} {
    if {$user eq "" || [regexp {[:\x00-\x1f\x7f]} $user]} {
        usageError "a user name must not be empty nor hold a colon or a control character"
    }
    fconfigure stdin -encoding utf-8
    if {[gets stdin password] < 0 || $password eq ""} {
        error "no password on standard input"
    }
    puts "$user:[native::hashPassword $password]"
}

proc jovserve::main {words} {
    variable usage
    variable version
    variable stopped
    set settings [parseCommandLine $words]
    switch -exact -- [dict get $settings action] {
        help {puts $usage}
        version {puts "jovserve $version"}
        hash {hashPassword [dict get $settings user]}
        serve {
            start $settings
            vwait [namespace current]::stopped
            log notice "jovserve stopped"
        }
    }
    return 0
}

fconfigure stderr -encoding utf-8
set jovserveWords [lmap word $argv {
    encoding convertfrom utf-8 [encoding convertto [encoding system] $word]
}]
if {[catch {jovserve::main $jovserveWords} jovserveResult jovserveOptions]} {
    set line [string trim [regsub -all {\s*\n\s*} $jovserveResult { }]]
    if {[dict get $jovserveOptions -errorcode] eq {JOVSERVE USAGE}} {
        append line " (jovserve --help for usage)"
    }
    catch {puts stderr "jovserve: $line"}
    exit 2
}
exit $jovserveResult
