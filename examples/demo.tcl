# A tour of the callbook commands: a callsign lookup, a name search with its
# count, a state-and-city listing, a ZIP code lookup and a miss, on the sample
# callbook of fictional licensees that `make demo` builds.
#
#   tclsh demo.tcl ?LIBRARY?
#
# LIBRARY is the path of libjov.so (default: $env(JOV_LIB)). The four sample
# databases samplec, samplen, samples and samplez (.idx and .dat each) must be
# in /mnt/cdrom/callbk/ or /cdrom/callbk/; `make demo` shows them there.

if {[llength $argv] == 1} {
    set lib [lindex $argv 0]
} elseif {[llength $argv] == 0 && [info exists env(JOV_LIB)]} {
    set lib $env(JOV_LIB)
} else {
    puts stderr "usage: tclsh demo.tcl ?LIBRARY? (the path of libjov.so; default \$JOV_LIB)"
    exit 2
}
load $lib Jov

# One object per database: the last letter of the base name is its kind.
foreach kind {c n s z} {
    set db($kind) [new_JOV sample$kind]
    if {![JOV_getJOVvalid $db($kind)]} {
        puts stderr "sample$kind.idx and sample$kind.dat are in neither /mnt/cdrom/callbk/\
                     nor /cdrom/callbk/ (make demo builds them)"
        exit 1
    }
}

proc heading {text} {
    puts ""
    puts $text
    puts [string repeat - [string length $text]]
}

# The current record as one row of a listing.
set rowFormat "  %-7s %-22s %-28s %-14s %-2s  %s"
proc row {h} {
    format $::rowFormat [string trimright [JOV_GetCall $h]] \
        "[JOV_GetLname $h], [JOV_GetFname $h]" [JOV_GetStreet $h] \
        [JOV_GetCity $h] [JOV_GetState $h] [JOV_GetZIP $h]
}

# Every record of the run that matches key: JOV_GetCount counts it and leaves
# the object after it, so a second search goes back to its first record.
proc listRun {h key} {
    set count [JOV_GetCount $h $key]
    puts "JOV_GetCount $key -> $count"
    if {$count == 0} return
    puts [format $::rowFormat Call "Name" Street City ST ZIP]
    JOV_FindRecord $h $key
    for {set i 0} {$i < $count} {incr i} {
        puts [row $h]
        JOV_NextRecord $h
    }
}

# Indents every line of a multi-line summary.
proc indented {text} {
    return "  [string map [list \n "\n  "] $text]"
}

puts "A sample callbook of 3000 fictional licensees: samplec, samplen, samples, samplez"

heading "Callsign lookup: wr7mmb (letter case does not matter)"
puts "JOV_FindRecord wr7mmb -> [JOV_FindRecord $db(c) wr7mmb]"
puts [indented [JOV_Fmt_Record $db(c)]]
puts "JOV_CSV_Record: [JOV_CSV_Record $db(c)]"

heading "Name search: last name CAVSEN"
listRun $db(n) CAVSEN

heading "Name search: CAVSEN,RE (first names that begin with RE)"
listRun $db(n) CAVSEN,RE

heading "State and city: FLSAB (Florida, cities that begin with SAB)"
listRun $db(s) FLSAB

heading "ZIP code: 98617 (five digits count, with or without +4)"
listRun $db(z) 98617

heading "A miss: callsign K0ZZZ"
puts "JOV_FindRecord K0ZZZ -> [JOV_FindRecord $db(c) K0ZZZ]"
puts "JOV_GetCall -> \"[JOV_GetCall $db(c)]\", JOV_CSV_Record -> \"[JOV_CSV_Record $db(c)]\""

foreach kind {c n s z} {
    delete_JOV $db($kind)
}
