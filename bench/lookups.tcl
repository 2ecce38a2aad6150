# Script-level costs of the callbook against SQLite, measured side by side in
# one process, and the one table of results (with the engine-level figures of
# jov_engine_bench folded in).
#
#   tclsh lookups.tcl LIB DATA LARGE SMALL BLOCKSIZES ENGINE_CSV FLOORLIB ENGINELIB
#
# Runs under tests/with-callbook with DATA/callbk shown at "/mnt/cdrom/callbk/",
# where b<BLOCKSIZE>/n<COUNT>{c,n,s,z} are the four databases of each size;
# DATA/sqlite-<COUNT>.db holds the same records. LARGE and SMALL are the two
# record counts. FLOORLIB is the floor command's extension (bench/floor.c),
# ENGINELIB the one that times the engine's FindRecord, and a bare read of its
# window, in this process (bench/engine_cmd.cpp). Progress goes to standard
# error, the table to standard output.
#
# Each row's figure is the median, over ROUNDS batches, of the cost per
# operation of a batch. Every round runs one batch of each contender, in
# alternating order, so a busy machine slows both alike; on the same keys,
# but where contenders read the same file (see "JOV_FindRecord alone").
package require sqlite3

lassign $argv lib dataDir large small blockSizes engineCsv floorLib engineLib
if {$engineLib eq ""} {
    puts stderr "usage: tclsh lookups.tcl LIB DATA LARGE SMALL BLOCKSIZES ENGINE_CSV FLOORLIB ENGINELIB"
    exit 2
}
set rounds [expr {[info exists env(JOV_BENCH_ROUNDS)] ? $env(JOV_BENCH_ROUNDS) : 21}]
set warmRounds 3
set keysPerSet 2000
set steps 20

proc progress {text} { puts stderr "bench: $text" }

proc residentKb {} {
    set f [open /proc/self/status]
    set status [read $f]
    close $f
    regexp {VmRSS:\s+(\d+)} $status -> kb
    return $kb
}

proc median {values} {
    set sorted [lsort -real $values]
    set n [llength $sorted]
    if {$n % 2} { return [lindex $sorted [expr {$n / 2}]] }
    return [expr {([lindex $sorted [expr {$n / 2 - 1}]] + [lindex $sorted [expr {$n / 2}]]) / 2.0}]
}

# ---------------------------------------------------------------------------
# What is measured. Each procedure runs one batch and returns the microseconds
# spent on its operations; the caller divides by their number.

set fields {call lname fname dob efdate expdate street city state zip opclass priorcall priorclass}
set getters {GetCall GetLname GetFname GetDOB GetEFdate GetEXPdate GetStreet GetCity GetState
    GetZIP GetOPclass GetPriorCall GetPriorClass}
set jovGetters ""
foreach field $fields getter $getters {
    append jovGetters "set $field \[JOV_$getter \$h\]\n"
}
set columns [join $fields ", "]

proc jovLookups {h keys} [string map [list @GETTERS@ $jovGetters] {
    set t [clock microseconds]
    foreach key $keys {
        JOV_FindRecord $h $key
        @GETTERS@
    }
    expr {[clock microseconds] - $t}
}]

proc jovRecords {h keys} {
    set t [clock microseconds]
    foreach key $keys {
        JOV_FindRecord $h $key
        set record [jov::record $h]
    }
    expr {[clock microseconds] - $t}
}

proc jovFinds {h keys} {
    set t [clock microseconds]
    foreach key $keys {
        JOV_FindRecord $h $key
    }
    expr {[clock microseconds] - $t}
}

proc jovSteps {h steps keys} [string map [list @GETTERS@ $jovGetters] {
    set total 0
    foreach key $keys {
        JOV_FindRecord $h $key
        set t [clock microseconds]
        for {set i 0} {$i < $steps} {incr i} {
            JOV_NextRecord $h
            @GETTERS@
        }
        incr total [expr {[clock microseconds] - $t}]
    }
    return $total
}]

proc jovCounts {h keys} {
    set t [clock microseconds]
    foreach key $keys {
        set n [JOV_GetCount $h $key]
    }
    expr {[clock microseconds] - $t}
}

# The SQLite lookups fetch the same thirteen columns the fastest way a script
# would: the list that db eval returns without a body. Each finds at most one
# row, as FindRecord does.
foreach {name params where} {
    sqlCall   key          {call = $key}
    sqlName   {lname fname} {lname = $lname AND fname = $fname}
    sqlPlace  {state city} {state = $state AND city = $city}
    sqlZip    zip          {zip5 = $zip}
} {
    proc $name {db keys} [string map [list @PARAMS@ [list $params] @COLUMNS@ $columns \
                                          @WHERE@ $where] {
        set t [clock microseconds]
        foreach @PARAMS@ $keys {
            set row [$db eval {SELECT @COLUMNS@ FROM licensee WHERE @WHERE@ LIMIT 1}]
        }
        expr {[clock microseconds] - $t}
    }]
}

# The same callsign lookup with a body, which sets the thirteen columns as
# script variables, as the thirteen getters do.
proc sqlCallVariables {db keys} [string map [list @COLUMNS@ $columns] {
    set t [clock microseconds]
    foreach key $keys {
        $db eval {SELECT @COLUMNS@ FROM licensee WHERE call = $key LIMIT 1} {}
    }
    expr {[clock microseconds] - $t}
}]

# A cursor over the name index from the key on: the clock runs from the first
# row delivered, so it times the steps, as jovSteps does.
proc sqlSteps {db steps keys} [string map [list @COLUMNS@ $columns] {
    set total 0
    set limit [expr {$steps + 1}]
    foreach {lname fname} $keys {
        set n 0
        $db eval {SELECT @COLUMNS@ FROM licensee WHERE lname >= $lname
                  ORDER BY lname, fname LIMIT $limit} {
            if {[incr n] == 1} { set t [clock microseconds] }
        }
        incr total [expr {[clock microseconds] - $t}]
    }
    return $total
}]

proc sqlCountName {db keys} {
    set t [clock microseconds]
    foreach {lname fname} $keys {
        set n [$db onecolumn {SELECT count(*) FROM licensee WHERE lname = $lname AND fname = $fname}]
    }
    expr {[clock microseconds] - $t}
}

proc sqlCountZip {db keys} {
    set t [clock microseconds]
    foreach zip $keys {
        set n [$db onecolumn {SELECT count(*) FROM licensee WHERE zip5 = $zip}]
    }
    expr {[clock microseconds] - $t}
}

# ---------------------------------------------------------------------------
# Keys: records drawn at random, with a fixed seed, from the loaded records.

proc drawRecords {db count seed} {
    expr {srand($seed)}
    set last [$db onecolumn {SELECT max(rowid) FROM licensee}]
    set records {}
    while {[llength $records] < $count} {
        set rowid [expr {int(rand() * $last) + 1}]
        $db eval {SELECT call, lname, fname, city, state, zip FROM licensee WHERE rowid = $rowid} r {
            lappend records [list $r(call) $r(lname) $r(fname) $r(city) $r(state) $r(zip)]
        }
    }
    return $records
}

# A callsign with the prefix and digit of a stored one and another suffix,
# which neither a record nor a cross-reference holds: of the same length when
# one is free, else of three letters.
proc missedCallsign {db call} {
    regexp {^(.*[0-9])(.*)$} $call -> head suffix
    set letters ABCDEFGHIJKLMNOPQRSTUVWXYZ
    for {set try 0} 1 {incr try} {
        set length [expr {$try < 20 ? max(1, [string length $suffix]) : 3}]
        set other $head
        for {set i 0} {$i < $length} {incr i} {
            append other [string index $letters [expr {int(rand() * 26)}]]
        }
        if {![$db exists {SELECT 1 FROM licensee WHERE call = $other}] &&
            ![$db exists {SELECT 1 FROM xref WHERE call = $other}]} {
            return $other
        }
    }
}

# Per row: the key list of the callbook command and that of the SQLite query.
proc makeKeys {db count seed} {
    set records [drawRecords $db $count $seed]
    set keys [dict create]
    foreach r $records {
        lassign $r call lname fname city state zip
        set nameKey [expr {$fname eq "" ? $lname : "$lname,$fname"}]
        dict lappend keys found.jov $call
        dict lappend keys found.sql $call
        set other [missedCallsign $db $call]
        dict lappend keys missed.jov $other
        dict lappend keys missed.sql $other
        dict lappend keys name.jov $nameKey
        dict lappend keys name.sql $lname $fname
        dict lappend keys place.jov $state$city
        dict lappend keys place.sql $state $city
        dict lappend keys zip.jov [string range $zip 0 4]
        dict lappend keys zip.sql [string range $zip 0 4]
    }
    return $keys
}

# ---------------------------------------------------------------------------
# The rows: label, kind of callbook database, callbook procedure, SQLite
# procedure, keys, extra arguments, operations per key, keys per batch. A ZIP
# run can hold thousands of records: its batches are smaller.
set rows {
    found  "callsign found + 13 getters"   c jovLookups sqlCall      found  {}    1     100
    record "callsign found + jov::record"  c jovRecords sqlCall      found  {}    1     100
    vars   "found + 13 getters (SQL vars)" c jovLookups sqlCallVariables found {} 1   100
    missed "callsign missed + 13 getters"  c jovLookups sqlCall      missed {}    1     100
    name   "name + 13 getters"             n jovLookups sqlName      name   {}    1     100
    place  "state and city + 13 getters"   s jovLookups sqlPlace     place  {}    1     100
    zip    "ZIP + 13 getters"              z jovLookups sqlZip       zip    {}    1     100
    steps  "NextRecord step + 13 getters"  n jovSteps   sqlSteps     name   STEPS STEPS 5
    cname  "GetCount, name run"            n jovCounts  sqlCountName name   {}    1     100
    czip   "GetCount, ZIP run"             z jovCounts  sqlCountZip  zip    {}    1     10
}
set rows [string map [list STEPS $steps] $rows]

# The batches of a key list: consecutive slices of SIZE elements.
proc batches {keys size} {
    set out {}
    for {set i 0} {$i + $size <= [llength $keys]} {incr i $size} {
        lappend out [lrange $keys $i [expr {$i + $size - 1}]]
    }
    return $out
}

# Runs the contenders of one row round by round; returns each one's median
# microseconds per operation. A contender: name, command prefix (given a batch),
# batches, operations per element of a batch.
proc measure {contenders} {
    global rounds warmRounds
    set order $contenders
    set samples [dict create]
    for {set round 0} {$round < $warmRounds + $rounds} {incr round} {
        foreach c $order {
            lassign $c name command batchList perElement
            set keys [lindex $batchList [expr {$round % [llength $batchList]}]]
            set us [{*}$command $keys]
            if {$round >= $warmRounds} {
                dict lappend samples $name [expr {double($us) / ([llength $keys] * $perElement)}]
            }
        }
        set order [lreverse $order]
    }
    dict map {name values} $samples { median $values }
}

# ---------------------------------------------------------------------------
# Opening, with the memory it costs.

progress "loading $lib"
load $lib
load {} Jovhelpers
load $floorLib Jovfloor
load $engineLib Jovengine

set memory {}
foreach size [list $large $small] {
    foreach bs $blockSizes {
        set before [residentKb]
        foreach kind {c n s z} {
            set h [new_JOV b$bs/n$size$kind]
            if {[JOV_getJOVvalid $h] != 1} {
                puts stderr "bench: cannot open b$bs/n$size$kind under /mnt/cdrom/callbk/"
                exit 1
            }
            dict set db $size $bs $kind $h
        }
        if {$size == $large} { lappend memory $bs $before [residentKb] }
    }
}

foreach size [list $large $small] {
    sqlite3 sql$size $dataDir/sqlite-$size.db -readonly true
    sql$size cache size 32
}

progress "drawing keys"
set keys($large) [makeKeys sql$large $keysPerSet 7]
set keys($small) [makeKeys sql$small $keysPerSet 8]

# Every key must do what its row says before it is timed.
proc check {h kind key expected} {
    set got [JOV_FindRecord $h $key]
    if {$got != $expected} {
        incr ::badKeys
        if {$::badKeys <= 5} {
            puts stderr "bench: JOV_FindRecord on the \"$kind\" database gives $got for \"$key\", expected $expected"
        }
    }
}
set badKeys 0
foreach size [list $large $small] {
    foreach bs $blockSizes {
        foreach {row kind expected} {found c 1 missed c 0 name n 1 place s 1 zip z 1} {
            foreach key [dict get $keys($size) $row.jov] {
                check [dict get $db $size $bs $kind] $kind $key $expected
            }
        }
    }
}
if {$badKeys} { puts stderr "bench: $badKeys keys do not give the expected result" }

# ---------------------------------------------------------------------------
# Measuring.

set results [dict create]
foreach bs $blockSizes {
    foreach {row label kind jovProc sqlProc keyRow extra perKey perBatch} $rows {
        progress "block size $bs: $label"
        set contenders {}
        foreach size [list $large $small] {
            set h [dict get $db $size $bs $kind]
            lappend contenders [list jov$size [list $jovProc $h {*}$extra] \
                [batches [dict get $keys($size) $keyRow.jov] $perBatch] $perKey]
        }
        # The SQLite key lists hold one or two elements per key.
        set sqlKeys [dict get $keys($large) $keyRow.sql]
        set per [expr {[llength $sqlKeys] / [llength [dict get $keys($large) $keyRow.jov]]}]
        lappend contenders [list sql$large [list $sqlProc sql$large {*}$extra] \
            [batches $sqlKeys [expr {$perBatch * $per}]] [expr {double($perKey) / $per}]]
        dict set results $bs $row [measure $contenders]
    }
    # JOV_FindRecord, and in C the engine's FindRecord and a bare read of the
    # window each of the engine's searches fills, batch for batch. They read the same data file: were their batches of the same
    # keys, whichever ran second in a round would find that file's pages still
    # in the processor's caches. Each takes a third of the found keys (all
    # drawn alike, at random) and goes through its own batches.
    progress "block size $bs: JOV_FindRecord alone"
    set contenders {}
    foreach size [list $large $small] {
        set base b$bs/n${size}c
        set found [dict get $keys($size) found.jov]
        set third [expr {[llength $found] / 3}]
        set forJov [lrange $found 0 [expr {$third - 1}]]
        set forEngine [lrange $found $third [expr {2 * $third - 1}]]
        set forRead [lrange $found [expr {2 * $third}] [expr {3 * $third - 1}]]
        lappend contenders [list jov$size [list jovFinds [dict get $db $size $bs c]] \
            [batches $forJov 100] 1]
        lappend contenders [list engine$size [list jovengine finds $base] [batches $forEngine 100] 1]
        lappend contenders [list pread$size [list jovengine preads $base] \
            [batches [jovengine offsets $base $forRead] 100] 1]
    }
    dict set tclFind $bs [measure $contenders]
}

# The cost of one command from Tcl, beyond the loop that issues it: the floor
# command (bench/floor.c: a string command that sets a 10-character volatile
# result) against the library's commands, on an object standing on a record.
foreach {name body} {
    loop   {}
    floor  {jovfloor $h}
    valid  {JOV_getJOVvalid $h}
    getter {JOV_GetCall $h}
    method {$o getJOVvalid}
} {
    proc calls.$name {h o keys} [string map [list @BODY@ $body] {
        set t [clock microseconds]
        foreach key $keys { @BODY@ }
        expr {[clock microseconds] - $t}
    }]
}
set h [dict get $db $large [lindex $blockSizes 0] c]
JOV_FindRecord $h [lindex [dict get $keys($large) found.jov] 0]
set o [JOV -this $h]
set callBatches [batches [lrepeat 40000 0] 2000]
set contenders {}
foreach name {loop floor valid getter method} {
    lappend contenders [list $name [list calls.$name $h $o] $callBatches 1]
}
progress "the cost of one command"
set callGross [measure $contenders]
set callCost [dict map {name us} $callGross {
    expr {($us - [dict get $callGross loop]) * 1000.0}
}]

# Deleting object commands: microseconds per command when N of them go, one
# by one, for a small and a large N, alternately. Each command owns an object
# of a database that is not there, so the objects hold no files; each has an
# adopting view as well, deleted first. Linear time gives equal figures.
proc deletionCost {count} {
    for {set i 0} {$i < $count} {incr i} {
        JOV del$i nosuchdbc
        JOV view$i -this [del$i cget -this]
    }
    set us [lindex [time {
        for {set i 0} {$i < $count} {incr i} {
            rename view$i ""
            rename del$i ""
        }
    }] 0]
    expr {double($us) / $count}
}
set deletionCounts {10000 100000}
set deletionSamples [dict create]
for {set round 0} {$round < 3} {incr round} {
    foreach count [expr {$round % 2 ? [lreverse $deletionCounts] : $deletionCounts}] {
        progress "deleting $count object commands"
        dict lappend deletionSamples $count [deletionCost $count]
    }
}
set deletion [dict map {count values} $deletionSamples { median $values }]

# Mean run length of the count rows, to read their figures by.
proc meanCount {h keys} {
    set total 0
    foreach key $keys { incr total [JOV_GetCount $h $key] }
    format %.1f [expr {double($total) / [llength $keys]}]
}
set bs0 [lindex $blockSizes 0]
foreach size [list $large $small] {
    set runLength($size,cname) [meanCount [dict get $db $size $bs0 n] [dict get $keys($size) name.jov]]
    set runLength($size,czip) [meanCount [dict get $db $size $bs0 z] [dict get $keys($size) zip.jov]]
}

# ---------------------------------------------------------------------------
# The engine-level figures: medians of jov_engine_bench's repetitions.

set engine [dict create]
set f [open $engineCsv]
while {[gets $f line] >= 0} {
    set cells [split [string map {\" ""} $line] ,]
    lassign $cells name iterations realTime cpuTime unit
    if {![regexp {^(FindRecord|pread)/(\d+)/(\d+)_median$} $name -> what bs size]} continue
    set scale [dict get {ns 0.001 us 1.0 ms 1000.0 s 1000000.0} $unit]
    dict set engine $what $bs $size [expr {$realTime * $scale}]
}
close $f
proc engineFigure {what bs size} {
    if {[dict exists $::engine $what $bs $size]} { return [dict get $::engine $what $bs $size] }
    return ""
}

# ---------------------------------------------------------------------------
# The table.

proc cpuModel {} {
    set f [open /proc/cpuinfo]
    set info [read $f]
    close $f
    if {[regexp -line {^model name\s*:\s*(.*)$} $info -> model]} { return $model }
    return unknown
}

proc fmt {value} {
    if {$value eq ""} { return - }
    if {$value >= 100} { return [format %.0f $value] }
    if {$value >= 10} { return [format %.1f $value] }
    return [format %.2f $value]
}
proc ratio {a b} {
    if {$a eq "" || $b eq "" || $b == 0} { return - }
    format %.2f [expr {double($a) / $b}]
}

# 750000 as 750k.
proc short {count} {
    if {$count % 1000 == 0} { return [expr {$count / 1000}]k }
    return $count
}
set L [short $large]
set S [short $small]
puts ""
puts "jov against SQLite: median µs per operation over $rounds batches, measured side by side"
puts "[clock format [clock seconds] -format {%Y-%m-%d %H:%M %Z}], [cpuModel], [exec nproc] cores,\
      Tcl [info patchlevel], SQLite [sql$large version]; $large and $small generated licensees"
if {[info exists env(JOV_BENCH_REVISION)]} { puts "revision $env(JOV_BENCH_REVISION)" }
puts ""
set rowFormat "%-36s %6s %9s %11s %10s %9s %9s"
set head [format $rowFormat operation block "jov $L" "SQLite $L" jov/SQLite "jov $S" "$L/$S"]
set line [string repeat - [string length $head]]
puts $head
puts $line
foreach bs $blockSizes {
    foreach {row label kind jovProc sqlProc keyRow extra perKey perBatch} $rows {
        set r [dict get $results $bs $row]
        set j [dict get $r jov$large]
        set s [dict get $r sql$large]
        set j0 [dict get $r jov$small]
        if {[info exists runLength($large,$row)]} {
            append label " ($runLength($large,$row)/$runLength($small,$row))"
        }
        puts [format $rowFormat $label $bs [fmt $j] [fmt $s] \
            [ratio $j $s] [fmt $j0] [ratio $j $j0]]
    }
    set find [dict get $tclFind $bs engine$large]
    set read [dict get $tclFind $bs pread$large]
    set find0 [dict get $tclFind $bs engine$small]
    puts [format $rowFormat "engine FindRecord, found (vs pread)" \
        $bs [fmt $find] [fmt $read] [ratio $find $read] [fmt $find0] [ratio $find $find0]]
    set find [engineFigure FindRecord $bs $large]
    set read [engineFigure pread $bs $large]
    set find0 [engineFigure FindRecord $bs $small]
    puts [format $rowFormat "  the same, Google Benchmark" \
        $bs [fmt $find] [fmt $read] [ratio $find $read] [fmt $find0] [ratio $find $find0]]
    set tcl [dict get $tclFind $bs jov$large]
    set tcl0 [dict get $tclFind $bs jov$small]
    set here [dict get $tclFind $bs engine$large]
    puts [format $rowFormat "JOV_FindRecord alone (vs engine)" \
        $bs [fmt $tcl] [fmt $here] [ratio $tcl $here] [fmt $tcl0] [ratio $tcl $tcl0]]
    puts $line
}
puts "GetCount rows: the mean run length at $L / $S records in brackets."
puts "SQLite: the list that db eval returns; \"SQL vars\": db eval with a body, setting 13 variables."
puts "Engine rows: FindRecord against a bare pread of blockSize + 512 bytes at the offsets its"
puts "searches read, both timed in C in the Tcl process, batch for batch with the commands"
puts "(bench/engine_cmd.cpp); below it the same from Google Benchmark (medians of randomly"
puts "interleaved repetitions, in a process of its own, on the same keys)."
puts "JOV_FindRecord alone: from Tcl, found keys, against the engine's FindRecord in the same"
puts "process, batch for batch. These three take a third of the found keys each, so that none"
puts "reads windows that another has just read."
puts ""
puts "One command from Tcl, ns beyond its loop (the floor: a string command that sets a"
puts "10-character volatile result):"
set floorNs [dict get $callCost floor]
foreach {name label} {floor "floor command" valid "JOV_getJOVvalid \$h" getter "JOV_GetCall \$h"
                      method "\$o getJOVvalid"} {
    set ns [dict get $callCost $name]
    puts [format "  %-22s %6.0f ns  %5s × the floor" $label $ns [ratio $ns $floorNs]]
}
puts ""
puts "Resident memory (VmRSS) of the Tcl process opening the four $L databases:"
foreach {bs before after} $memory {
    puts [format "  block size %5d: %7d kB before, %7d kB after, %5d kB added" $bs $before \
        $after [expr {$after - $before}]]
}

puts ""
lassign $deletionCounts fewer more
puts [format "Deleting object commands (rename to \"\"), owning and adopting, one by one:\
    %s µs each of %d, %s µs each of %d: ratio %s" [fmt [dict get $deletion $fewer]] $fewer \
    [fmt [dict get $deletion $more]] $more \
    [ratio [dict get $deletion $more] [dict get $deletion $fewer]]]

# The goals, checked at block size 8192 on the large callbook.
set goalBs 8192
if {$goalBs in $blockSizes} {
    set r [dict get $results $goalBs]
    set checks {}
    lappend checks "callsign found ≤ 1/3 of SQLite" \
        [ratio [dict get $r found jov$large] [dict get $r found sql$large]] [expr {1.0 / 3}]
    lappend checks "callsign found + jov::record ≤ 1/4 of SQLite" \
        [ratio [dict get $r record jov$large] [dict get $r record sql$large]] 0.25
    foreach row {name place zip} label {name state ZIP} {
        lappend checks "$label lookup ≤ 1/2 of SQLite" \
            [ratio [dict get $r $row jov$large] [dict get $r $row sql$large]] 0.5
    }
    foreach row {found missed name place zip} label {"callsign found" "callsign missed" name "state and city" ZIP} {
        lappend checks "$label: $L within 1.3 × $S" \
            [ratio [dict get $r $row jov$large] [dict get $r $row jov$small]] 1.3
    }
    lappend checks "engine FindRecord ≤ 1.6 × pread" \
        [ratio [dict get $tclFind $goalBs engine$large] [dict get $tclFind $goalBs pread$large]] 1.6
    lappend checks "JOV_FindRecord ≤ 1.5 × engine FindRecord" \
        [ratio [dict get $tclFind $goalBs jov$large] [dict get $tclFind $goalBs engine$large]] 1.5
    foreach {name label} {valid JOV_getJOVvalid getter JOV_GetCall method "object getJOVvalid"} {
        lappend checks "$label ≤ 1.5 × the floor command" \
            [ratio [dict get $callCost $name] $floorNs] 1.5
    }
    lappend checks "deleting [short $more] commands: each ≤ 1.5 × at [short $fewer]" \
        [ratio [dict get $deletion $more] [dict get $deletion $fewer]] 1.5
    foreach {bs before after} $memory {
        if {$bs == $goalBs} {
            lappend checks "memory added by the four databases < 4096 kB" [expr {$after - $before}] 4095.99
        }
    }
    puts ""
    puts "Goals at block size $goalBs, $L records:"
    foreach {what value limit} $checks {
        set verdict [expr {$value ne "-" && $value <= $limit ? "met" : "NOT met"}]
        puts [format "  %-52s %8s  %s" $what $value $verdict]
    }
}
