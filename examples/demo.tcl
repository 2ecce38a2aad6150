# A tour of the callbook commands: a callsign lookup, a name search with its
# count, a state-and-city listing, a ZIP code lookup and a miss, on the sample
# callbook of fictional licensees that `make demo` builds.
#
#   tclsh demo.tcl ?PACKAGE_DIR?
#
# PACKAGE_DIR is a folder that holds the jov package (pkgIndex.tcl, libjov.so
# and jov.tcl), such as the build folder; without it the package is looked
# for where tclsh looks for packages. The four sample databases samplec,
# samplen, samples and samplez (.idx and .dat each) must be in
# /mnt/cdrom/callbk/ or /cdrom/callbk/; `make demo` shows them there.
#
# The keys of the tour are picked from the sample itself, by one pass of
# JOV_NextRecord through the name database, so the tour fits any sample.
# The tour ends with the same lookups from the shell, through jovlookup.

if {[llength $argv] > 1} {
    puts stderr "usage: tclsh demo.tcl ?PACKAGE_DIR?"
    exit 2
}
if {[llength $argv] == 1} {
    set packageDir [file normalize [lindex $argv 0]]
    set auto_path [linsert $auto_path 0 $packageDir]
}
package require jov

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

# Prints rows (lists of texts) in columns as wide as their widest text.
proc table {rows} {
    set widths {}
    foreach row $rows {
        set i 0
        foreach text $row {
            set width [string length $text]
            if {$i >= [llength $widths]} {
                lappend widths $width
            } elseif {$width > [lindex $widths $i]} {
                lset widths $i $width
            }
            incr i
        }
    }
    foreach row $rows {
        set line " "
        foreach text $row width $widths {
            append line " " [format %-*s $width $text]
        }
        puts [string trimright $line]
    }
}

# Every record of the run that matches key, as JOV_GetCount counts it.
proc listRun {h key} {
    puts "JOV_GetCount $key -> [JOV_GetCount $h $key]"
    set rows [list {Call Name City ST ZIP}]
    jov::each record $h $key {
        lappend rows [list [dict get $record call] \
                          "[dict get $record lname], [dict get $record fname]" \
                          [dict get $record city] [dict get $record state] \
                          [dict get $record zip]]
    }
    if {[llength $rows] > 1} {
        table $rows
    }
}

# Indents every line of a multi-line summary.
proc indented {text} {
    return "  [string map [list \n "\n  "] $text]"
}

# Of the keys counted in tally, the one whose count comes closest to the
# target (the first of them in key order on a tie).
proc closest {tally target} {
    set best ""
    foreach key [lsort [dict keys $tally]] {
        set distance [expr {abs([dict get $tally $key] - $target)}]
        if {$best eq "" || $distance < $bestDistance} {
            set best $key
            set bestDistance $distance
        }
    }
    return $best
}

# One pass through the name database, from its first record (the empty name
# key finds it): how many records carry each last name, each place (state and
# city) and each five-digit ZIP code, and the callsign half-way through.
proc survey {h} {
    set names {}
    set places {}
    set zips {}
    set calls {}
    set found [JOV_FindRecord $h ""]
    while {$found} {
        dict incr names [string toupper [JOV_GetLname $h]]
        dict incr places [list [JOV_GetState $h] [JOV_GetCity $h]]
        dict incr zips [string range [JOV_GetZIP $h] 0 4]
        lappend calls [string trimright [JOV_GetCall $h]]
        set found [JOV_NextRecord $h]
    }
    set count [llength $calls]
    dict create count $count names $names places $places zips $zips \
        call [lindex $calls [expr {$count / 2}]]
}

set sample [survey $db(n)]
set call [string tolower [dict get $sample call]]
set lname [closest [dict get $sample names] 6]
# The two letters that begin the most first names of that run.
set starts {}
set run [JOV_GetCount $db(n) $lname]
JOV_FindRecord $db(n) $lname
for {set i 0} {$i < $run} {incr i} {
    dict incr starts [string toupper [string range [JOV_GetFname $db(n)] 0 1]]
    JOV_NextRecord $db(n)
}
set fnameStart [closest $starts $run]
lassign [closest [dict get $sample places] 5] state city
set placeKey $state[string range $city 0 2]
set zip [closest [dict get $sample zips] 4]
# A callsign that the sample does not hold.
foreach miss {K0ZZZ W0ZZZ N0ZZZ AA0ZZZ} {
    if {![JOV_FindRecord $db(c) $miss]} break
}

puts "A sample callbook of [dict get $sample count] fictional licensees:\
      samplec, samplen, samples, samplez"
puts "(the keys below are picked from it by one pass of JOV_NextRecord through samplen)"

heading "Callsign lookup: $call (letter case does not matter)"
puts "JOV_FindRecord $call -> [JOV_FindRecord $db(c) $call]"
puts [indented [JOV_Fmt_Record $db(c)]]
puts "JOV_CSV_Record: [JOV_CSV_Record $db(c)]"

heading "Name search: last name $lname"
listRun $db(n) $lname

heading "Name search: $lname,$fnameStart (first names that begin with $fnameStart)"
listRun $db(n) $lname,$fnameStart

heading "State and city: $placeKey (state $state, cities that begin with\
         [string range $city 0 2])"
listRun $db(s) $placeKey

heading "ZIP code: $zip (five digits count, with or without +4)"
listRun $db(z) $zip

heading "A miss: callsign $miss"
puts "JOV_FindRecord $miss -> [JOV_FindRecord $db(c) $miss]"
puts "JOV_GetCall -> \"[JOV_GetCall $db(c)]\", JOV_CSV_Record -> \"[JOV_CSV_Record $db(c)]\""

heading "jov::record: the current record as a dict"
JOV_FindRecord $db(c) $call
dict for {field value} [jov::record $db(c)] {
    puts [format "  %-10s %s" $field $value]
}

heading "jov::calls: the calls that hold a fragment, match a pattern, are one edit away"
jov::calls calls sample
set fragment [string range $call 1 3]
set upper [string toupper $call]
set busted [string replace $upper end end [expr {[string index $upper end] eq "A" ? "B" : "A"}]]
puts "calls size -> [calls size]"
puts "calls partial $fragment -limit 8 -> [calls partial $fragment -limit 8]"
puts "calls match [string range $call 0 1]?* -limit 8 -> [calls match [string range $call 0 1]?* -limit 8]"
puts "calls near $busted -> [calls near $busted]"
puts "jov::basecall KH6/$call/P -> [jov::basecall KH6/$call/P]"
rename calls {}

foreach kind {c n s z} {
    delete_JOV $db($kind)
}

# The same lookups from the shell. jovlookup lies beside the package in the
# build folder, on the PATH once installed.
if {[info exists packageDir] && [file exists [file join $packageDir jovlookup]]} {
    set jovlookup [list [info nameofexecutable] [file join $packageDir jovlookup]]
} else {
    set jovlookup [auto_execok jovlookup]
}
if {$jovlookup ne ""} {
    heading "From the shell: jovlookup (exit status 0 found, 1 not found)"
    foreach words [list [list $call] [list --count $lname] \
                       [list --all --format csv $zip] [list --format json $call] \
                       [list --partial [string range $call 1 3] --limit 5] \
                       [list $miss]] {
        set status [catch {exec {*}$jovlookup --db sample {*}$words 2>@1} output]
        regsub {\n?child process exited abnormally$} $output {} output
        puts "\$ jovlookup --db sample $words"
        if {$output ne ""} {
            puts [indented $output]
        }
        puts "  (exit status [expr {$status ? [lindex $::errorCode 2] : 0}])"
    }
}
