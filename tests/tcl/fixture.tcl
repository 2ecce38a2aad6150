# Writes small callbook databases for the script tests into the folder that
# tests/with-callbook shows at "/mnt/cdrom/callbk/" ($env(JOV_FIXTURE_MNT)).
#
#   jovfixture::record W1XY Lee Ann ...     one record line from its 13 fields
#   jovfixture::callsigns testc $lines      testc.idx / testc.dat, one block
#   jovfixture::write name $entries $lines  any kind, entries given as written
#   jovfixture::remove name

namespace eval jovfixture {
    variable blockSize 32767 ;# one block holds every line of these fixtures
    variable width 6
}

proc jovfixture::folder {} {
    if {![info exists ::env(JOV_FIXTURE_MNT)]} {
        error "run the tests through tests/with-callbook"
    }
    return $::env(JOV_FIXTURE_MNT)
}

# A text padded with NUL bytes (or cut) to the given size.
proc jovfixture::field {text size} {
    return [string range $text[string repeat \0 $size] 0 [expr {$size - 1}]]
}

proc jovfixture::header {blockSize count width} {
    return [field "test callbook" 16][field $blockSize 8][field $count 8][field $width 16]
}

# The six-character key under which a callsign is indexed: a callsign whose
# third character is not a digit gets a blank after its one-letter prefix.
proc jovfixture::callKey {call} {
    if {[string is digit -strict [string index $call 2]]} {
        set key [string range $call 0 5]
    } else {
        set key "[string index $call 0] [string range $call 1 4]"
    }
    return [format %-6s $key]
}

# A record line: the callsign padded with blanks to six characters, then the
# fields in file order (fields 2 and 4 are not handed out by the library).
proc jovfixture::record {call lname fname dob efdate expdate street city state zip
                         opclass priorcall priorclass} {
    return [join [list [format %-6s $call] $lname m $fname s $dob $efdate $expdate \
                      $street $city $state $zip $opclass $priorcall $priorclass] ,]
}

proc jovfixture::writeFile {path bytes} {
    set f [open $path wb]
    puts -nonewline $f $bytes
    close $f
}

# Writes name.idx and name.dat: one index entry per block, each padded with
# NUL bytes to the entry width.
proc jovfixture::write {name entries lines} {
    variable blockSize
    variable width
    set idx [header $blockSize [llength $entries] $width]
    foreach entry $entries {
        append idx [field $entry $width]
    }
    set dat ""
    foreach line $lines {
        append dat $line \n
    }
    if {[string length $dat] > $blockSize} {
        error "fixture $name does not fit one block"
    }
    writeFile [file join [folder] $name.idx] $idx
    writeFile [file join [folder] $name.dat] $dat
}

# A callsign database of one block: its one entry is the first line's key.
proc jovfixture::callsigns {name lines} {
    set first [string trimright [lindex [split [lindex $lines 0] ,] 0]]
    write $name [list [callKey $first]] $lines
}

proc jovfixture::remove {name} {
    file delete [file join [folder] $name.idx] [file join [folder] $name.dat]
}
