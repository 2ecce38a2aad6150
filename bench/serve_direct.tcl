# tclsh serve_direct.tcl BUILD BASE CALLS_FILE
#
# The lookups jovserve's benchmark asks for, made directly in Tcl in one
# process: for each call of CALLS_FILE in turn, the lookup jovserve makes
# (jov::xref, then jov::record and jov::nameparts of the record), and the
# lookup with its HamDB JSON answer built as jovserve builds it. Prints
#   lookup_us U answer_us A
# the mean time of each per call, in microseconds.
lassign $argv build base callsFile
set auto_path [linsert $auto_path 0 $build]
package require jov
load [file join $build jovserve-lib libjovserve.so] Jovserve
foreach part {text http callbook country calls hamdb hamqth api} {
    source [file join $build jovserve-lib $part.tcl]
}
set f [open $callsFile]
set calls [split [string trim [read $f]] \n]
close $f
if {[llength [jovserve::callbook::openDatabases $base]] == 4} {
    puts stderr "serve_direct: no databases $base"
    exit 1
}
set handle [jovserve::callbook::handle call]

proc lookupAll {handle calls} {
    foreach call $calls {
        set now [jov::xref $handle $call]
        if {$now ne ""} {
            JOV_FindRecord $handle $now
        }
        dict merge [jov::record $handle] [jov::nameparts $handle]
    }
}

proc answerAll {calls} {
    foreach call $calls {
        jovserve::hamdb::answer $call json
    }
}

# A first pass warms the caches and compiles the procedures.
lookupAll $handle $calls
answerAll $calls
set count [llength $calls]
set lookup [lindex [time {lookupAll $handle $calls} 3] 0]
set answer [lindex [time {answerAll $calls} 3] 0]
puts [format "lookup_us %.1f answer_us %.1f" [expr {$lookup / $count}] [expr {$answer / $count}]]
