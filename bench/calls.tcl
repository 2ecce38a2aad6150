# The call list's benchmark (bench/calls.sh runs it): partial, near and match
# searches from Tcl, the result list included, on the call list of the FCC
# import at national size and on the real MASTER.SCP; partial side by side in
# one run with a plain memmem scan of the packed calls and with SQLite's LIKE
# on the same calls, for the same keys; the open, the memory and the file.
#
#   tclsh calls.tcl BENCH_BUILD FCC_BASE FCC_CALLS SCP SCP_CALLS IMPORT_S WRITE_S
#
# FCC_BASE is the callbook's base name (its list shown at /mnt/cdrom/callbk/),
# FCC_CALLS the same file by its real path; SCP_CALLS the MASTER.SCP written as
# a call-list file; IMPORT_S the import's median seconds, WRITE_S those of
# writing its call list alone.
lassign $argv build fccBase fccCalls scp scpCalls importSeconds writeSeconds
set auto_path [linsert $auto_path 0 $build]
package require jov
package require sqlite3
load [file join $build libcallscan.so] Callscan

set rounds [expr {[info exists env(JOV_BENCH_CALL_KEYS)] ? $env(JOV_BENCH_CALL_KEYS) : 2000}]
# The plain ways are slow: they run on the first keys only.
set plainKeys 60
set sqliteKeys 25

proc say {text} {puts stderr "bench: $text"}

# The calls of a call-list file, in order, and the size of their text.
proc packedCalls {path} {
    set f [open $path rb]
    set header [read $f 64]
    binary scan $header @16iu textSize
    set text [read $f $textSize]
    close $f
    return [list [split [string trimright $text \n] \n] $textSize]
}

proc microseconds {script} {
    return [lindex [uplevel 1 [list time $script 1]] 0]
}

proc quantile {values q} {
    set sorted [lsort -real $values]
    set at [expr {min([llength $sorted] - 1, int(ceil($q * [llength $sorted])) - 1)}]
    return [lindex $sorted [expr {max(0, $at)}]]
}
proc median {values} {quantile $values 0.5}

proc rssKb {} {
    set f [open /proc/self/status]
    regexp {VmRSS:\s+(\d+)} [read $f] -> kb
    close $f
    return $kb
}

# Keys drawn from the calls: fragments of three to five characters and of
# two, the calls themselves and busted forms of them, and patterns with at
# least three known characters.
proc drawKeys {calls count seed} {
    expr {srand($seed)}
    set alphabet ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
    set keys [dict create partial {} two {} near {} match {}]
    set n [llength $calls]
    while {[llength [dict get $keys partial]] < $count} {
        set call [lindex $calls [expr {int(rand() * $n)}]]
        set length [string length $call]
        if {$length < 4} continue
        set take [expr {3 + int(rand() * (min(5, $length) - 2))}]
        set at [expr {int(rand() * ($length - $take + 1))}]
        dict lappend keys partial [string range $call $at [expr {$at + $take - 1}]]
        set at [expr {int(rand() * ($length - 1))}]
        dict lappend keys two [string range $call $at [expr {$at + 1}]]
        if {rand() < 0.5} {
            dict lappend keys near $call
        } else {
            set at [expr {int(rand() * $length)}]
            set char [string index $alphabet [expr {int(rand() * 36)}]]
            dict lappend keys near [string replace $call $at $at $char]
        }
        switch [expr {int(rand() * 3)}] {
            0 {
                set at [expr {int(rand() * $length)}]
                dict lappend keys match [string replace $call $at $at ?]
            }
            1 {dict lappend keys match [string range $call 0 2]*}
            2 {dict lappend keys match *[string range $call end-2 end]}
        }
    }
    return $keys
}

# Times one search over keys; gives {median p99 mean-results}.
proc timeSearch {command search keys args} {
    set times {}
    set results 0
    foreach key $keys {
        lappend times [microseconds {set found [$command $search $key {*}$args]}]
        incr results [llength $found]
    }
    return [list [median $times] [quantile $times 0.99] [expr {double($results) / [llength $keys]}]]
}

set rows {}
proc row {list what figure goal met} {
    lappend ::rows [list $list $what $figure $goal [expr {$met ? "yes" : "NO"}]]
}

proc benchList {label source compactPath openRounds seed} {
    global rounds plainKeys sqliteKeys
    lassign [packedCalls $compactPath] calls textSize
    say "$label: [llength $calls] calls; keys"
    set keys [drawKeys $calls $rounds $seed]

    # The open, and what the list holds in memory.
    set opens {}
    for {set i 0} {$i < $openRounds} {incr i} {
        lappend opens [microseconds {jov::calls probe $source}]
        rename probe {}
    }
    set before [rssKb]
    jov::calls callList $source
    set grown [expr {[rssKb] - $before}]
    set fileSize [file size $compactPath]
    set openGoal [expr {[string match *SCP* $label] ? 20000 : 1000}]
    row $label "[expr {[string match *SCP* $label] ? "reading the file" : "opening the list"}] (median of $openRounds)" \
        [format "%.0f µs" [median $opens]] "<= $openGoal µs" [expr {[median $opens] <= $openGoal}]
    set ratio [expr {double($fileSize) / $textSize}]
    row $label "file (or image) / the calls' text ($textSize bytes)" [format "%.2f x" $ratio] "<= 4 x" \
        [expr {$ratio <= 4}]
    if {[string match *SCP* $label]} {
        set ratio [expr {$grown * 1024.0 / $textSize}]
        row $label "resident memory grown by the open / text" [format "%.2f x" $ratio] "<= 4 x" \
            [expr {$ratio <= 4}]
    }

    # Warm the list's pages, as a logger's first keystrokes do.
    foreach key [lrange [dict get $keys partial] 0 199] {callList partial $key}

    lassign [timeSearch callList partial [dict get $keys partial]] med p99 mean
    row $label "partial, 3-5 characters: median" [format "%.1f µs" $med] "<= 50 µs" [expr {$med <= 50}]
    row $label "partial, 3-5 characters: 99th percentile ([format %.0f $mean] calls a key)" \
        [format "%.1f µs" $p99] "<= 1000 µs" [expr {$p99 <= 1000}]

    # Side by side: the same first keys through the list, the scan and SQLite.
    set plain [lrange [dict get $keys partial] 0 [expr {$plainKeys - 1}]]
    callscan::load $compactPath
    set ours {}
    set scan {}
    foreach key $plain {
        lappend ours [microseconds {set a [callList partial $key]}]
        lappend scan [microseconds {set b [callscan::partial $key]}]
        if {$a ne $b} {error "$label: partial $key: the list and the scan differ"}
    }
    set speedup [expr {[median $scan] / [median $ours]}]
    row $label "partial vs memmem scan of the packed calls ($plainKeys keys; [format %.0f [median $scan]] µs)" \
        [format "%.0f x faster" $speedup] ">= 50 x" [expr {$speedup >= 50}]

    sqlite3 db :memory:
    db eval {CREATE TABLE calls(call TEXT PRIMARY KEY)}
    db transaction {
        foreach call $calls {db eval {INSERT INTO calls VALUES($call)}}
    }
    set sqlite {}
    set ours {}
    foreach key [lrange $plain 0 [expr {$sqliteKeys - 1}]] {
        set pattern %$key%
        lappend sqlite [microseconds {set b [db eval {SELECT call FROM calls WHERE call LIKE $pattern ORDER BY call}]}]
        lappend ours [microseconds {set a [callList partial $key]}]
        if {$a ne $b} {error "$label: partial $key: the list and SQLite differ"}
    }
    db close
    set speedup [expr {[median $sqlite] / [median $ours]}]
    row $label "partial vs SQLite LIKE '%FRAG%' ORDER BY call ($sqliteKeys keys; [format %.0f [median $sqlite]] µs)" \
        [format "%.0f x faster" $speedup] ">= 100 x" [expr {$speedup >= 100}]

    lassign [timeSearch callList partial [dict get $keys two] -limit 25] med p99
    row $label "partial, 2 characters, -limit 25: 99th percentile" [format "%.1f µs" $p99] \
        "<= 1000 µs" [expr {$p99 <= 1000}]
    lassign [timeSearch callList near [dict get $keys near]] med p99 mean
    row $label "near ([format %.1f $mean] calls a key): median" [format "%.1f µs" $med] "<= 500 µs" \
        [expr {$med <= 500}]
    lassign [timeSearch callList match [dict get $keys match]] med p99 mean
    row $label "match, 3 or more known characters: median" [format "%.1f µs" $med] "<= 1000 µs" \
        [expr {$med <= 1000}]
    rename callList {}
}

benchList "FCC import" $fccBase $fccCalls 500 3
if {$scp ne "" && [file exists $scp]} {
    benchList "MASTER.SCP" $scp $scpCalls 15 4
}
set growth [expr {100.0 * $writeSeconds / ($importSeconds - $writeSeconds)}]
row "FCC import" "import: writing the call list ($writeSeconds s of $importSeconds s)" \
    [format "+%.1f %%" $growth] "<= +10 %" [expr {$growth <= 10}]

puts "\nCall lists: partial, near and match from Tcl, the result list included ($rounds keys a row)"
puts [format "%-11s %-84s %14s %11s %4s" list measure figure goal met]
foreach r $rows {
    puts [format "%-11s %-84s %14s %11s %4s" {*}$r]
}
