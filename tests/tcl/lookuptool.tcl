# What the tests of the command-line tool jovlookup share: running it as a
# child process from the build folder, with its outputs kept unchanged, and
# building callbooks of every kind for it from record lines.

set script [file join [lindex $::env(TCLLIBPATH) 0] jovlookup]
set stderrFile [file join [jovfixture::folder] jovlookup-stderr.txt]
set stdinFile [file join [jovfixture::folder] jovlookup-stdin.txt]

# Text of UTF-8 bytes; Tcl's decoder would take a stray byte as a character,
# so bytes that are not UTF-8 are marked instead.
proc fromUtf8 {bytes} {
    set text [encoding convertfrom utf-8 $bytes]
    if {[encoding convertto utf-8 $text] ne $bytes} {
        return "not UTF-8: $bytes"
    }
    return $text
}

# Runs the tool with the given words; gives {status stdout stderr}, both
# outputs unchanged.
proc lookup {args} {
    return [runLookup [list {*}$args 2> $::stderrFile]]
}

# Runs the tool with the given words and input on its standard input, written
# in UTF-8; gives {status stdout stderr}.
proc lookupInput {input args} {
    set f [open $::stdinFile wb]
    puts -nonewline $f [encoding convertto utf-8 $input]
    close $f
    return [runLookup [list {*}$args < $::stdinFile 2> $::stderrFile]]
}

proc runLookup {words} {
    set pipe [open |[list [info nameofexecutable] $::script {*}$words] r]
    fconfigure $pipe -translation binary
    set stdout [fromUtf8 [read $pipe]]
    set status 0
    if {[catch {close $pipe} message options]} {
        set code [dict get $options -errorcode]
        set status [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] : $code}]
    }
    return [list $status $stdout [stderrText]]
}

# What the last run wrote to its standard error.
proc stderrText {} {
    set f [open $::stderrFile rb]
    set text [fromUtf8 [read $f]]
    close $f
    return $text
}

# Builds a database of every kind from record lines with jovmkdb.
proc buildCallbook {base lines} {
    set records [file join [jovfixture::folder] $base.txt]
    set f [open $records w]
    fconfigure $f -encoding utf-8
    puts -nonewline $f [join $lines \n]\n
    close $f
    exec $::env(JOVMKDB) $records [jovfixture::folder] $base
    file delete $records
}

proc removeCallbook {base} {
    foreach kind {c n s z} {
        jovfixture::remove $base$kind
    }
}
