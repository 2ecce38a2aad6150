#!/usr/bin/env tclsh8.6
# jovlookup: looks licensees up in a callbook from the command line, through
# the jov package.
#
#   jovlookup ?options? key
#
#   --call | --name | --state | --zip   the kind of key (else from its shape)
#   --all                               every record of the run, not the first
#   --count                             the number of records of the run
#   --format text|csv|dict|json         the output (default text)
#   --db PREFIX                         databases PREFIXc, n, s, z (default callbk)
#   --help, -h | --version | --         help, version, end of the options
#
# A former callsign that the callbook refers to another one is looked up as
# that one, saying so on standard error.
#
# Exit status: 0 found, 1 nothing found, 2 usage error or no database. Every
# error is one line on standard error; the tool only reads, it writes no file.

# The package beside this script (the build folder) or of its own install
# comes first on the library path, and only the version built with this
# script will do: another version installed elsewhere is never mixed in.
set auto_path [linsert $auto_path 0 [file normalize \
    [file join [file dirname [file normalize [info script]]] @JOVLOOKUP_PKG_PATH@]]]
if {[catch {package require -exact jov @PROJECT_VERSION@} jovVersion]} {
    puts stderr "jovlookup: cannot load the jov package: [lindex [split $jovVersion \n] 0]"
    exit 2
}

namespace eval jovlookup {
    variable version $::jovVersion
    variable usage {usage: jovlookup ?options? key

Looks key up in a callbook under /mnt/cdrom/callbk/ or /cdrom/callbk/ and
prints the first record found, or with --all every record of its run.

Kind of key (without one of these options it comes from the key's shape):
  --call         a callsign: one or two letters, a digit, one to three letters
                 (K1ABE, w1xy); a former callsign that the callbook refers to
                 a new one finds the new one's record, and says so on stderr
  --name         a last name, optionally a comma and the beginning of the first
                 name (BAKER, BAKER,AN, O'NEIL); a key with a comma is a name,
                 so is one of letters, blanks, hyphens, apostrophes and periods
  --state        a state's two-letter postal code, optionally followed directly
                 by the beginning of a city (CA; CASAN needs --state)
  --zip          a ZIP code, of which five characters count (02134, 02134-1234)

Options:
  --all          every record of the run that the key matches
  --count        print the number of records of the run (not with --all)
  --format FORMAT
                 text: address blocks, separated by a blank line (default)
                 csv:  call,opclass,efdate,lname,fname,street,city,state,zip
                 dict: a Tcl dict of the thirteen fields per line
                 json: an object of the thirteen fields; an array with --all
  --db PREFIX    the databases PREFIXc (callsign), PREFIXn (name), PREFIXs
                 (state and city) and PREFIXz (ZIP code); default callbk
  --help, -h     print this text
  --version      print the version of the jov package
  --             end of the options, for a key that begins with -

Exit status: 0 found, 1 nothing found, 2 usage error or no database.}

    # Kind of key and the last letter of its database's name.
    variable kindLetters {call c name n state s zip z}
    variable formats {text csv dict json}
    # States, DC, the territories and the military codes.
    variable postalCodes {
        AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS
        MO MT NE NV NH NJ NM NY NC ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV
        WI WY DC PR VI GU AS MP AA AE AP
    }
    # The fields of a CSV line, in the order of JOV_CSV_Record.
    variable csvFields {call opclass efdate lname fname street city state zip}

    # JSON string escapes: quote, backslash and every control character.
    variable jsonEscapes [list \\ \\\\ \" \\\" \b \\b \f \\f \n \\n \r \\r \t \\t]
    for {set code 0} {$code < 0x20} {incr code} {
        set char [format %c $code]
        if {![dict exists $jsonEscapes $char]} {
            lappend jsonEscapes $char [format \\u%04x $code]
        }
    }
    unset code char
}

# A usage error: the top level adds the pointer to --help.
proc jovlookup::usageError {message} {
    return -code error -level 2 -errorcode {JOVLOOKUP USAGE} $message
}

# A word of the user's (a key, an option, a name) as a message shows it:
# control characters become question marks, so that the message stays one line.
proc jovlookup::shown {text} {
    return [regsub -all {[\x00-\x1f\x7f]} $text {?}]
}

# --- The command line ------------------------------------------------------

# The value of an option given as "--opt VALUE" or "--opt=VALUE". words is the
# name of the caller's list of remaining words.
proc jovlookup::optionValue {option inline wordsVar} {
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

# Sets the kind of key named by an option; naming two different kinds is an
# error, naming the same twice is not.
proc jovlookup::chooseKind {settingsVar kind} {
    upvar 1 $settingsVar settings
    set chosen [dict get $settings kind]
    if {$chosen ne "" && $chosen ne $kind} {
        usageError "--$chosen and --$kind cannot be combined: give one kind of key"
    }
    dict set settings kind $kind
}

# The settings the words ask for: a dict of action (lookup, help or version),
# kind ("" for the key's shape), all, count, format, db and key. Options and
# the key may come in any order; every word after "--" is a key.
proc jovlookup::parseCommandLine {words} {
    variable formats
    set settings {action lookup kind "" all 0 count 0 format text db callbk}
    set keys {}
    set optionsEnded 0
    while {[llength $words] > 0} {
        set words [lassign $words word]
        if {$optionsEnded || ![string match -* $word]} {
            lappend keys $word
            continue
        }
        regexp {^([^=]*)(=.*)?$} $word -> option inline
        if {$inline ne "" && $option ni {--format --db}} {
            usageError "option $option takes no value"
        }
        switch -exact -- $option {
            --call - --name - --state - --zip {
                chooseKind settings [string range $option 2 end]
            }
            --all {dict set settings all 1}
            --count {dict set settings count 1}
            --format {
                set format [optionValue $option $inline words]
                if {$format ni $formats} {
                    usageError "unknown format \"[shown $format]\": must be text, csv, dict or json"
                }
                dict set settings format $format
            }
            --db {dict set settings db [optionValue $option $inline words]}
            --help - -h {return [dict replace $settings action help]}
            --version {return [dict replace $settings action version]}
            -- {set optionsEnded 1}
            default {usageError "unknown option \"[shown $word]\""}
        }
    }
    if {[dict get $settings all] && [dict get $settings count]} {
        usageError "--count and --all cannot be combined"
    }
    if {[llength $keys] == 0} {
        usageError "no key given"
    }
    if {[llength $keys] > 1} {
        usageError "one key only, but [llength $keys] given:\
            [join [lmap key $keys {shown \"$key\"}] { }]"
    }
    dict set settings key [lindex $keys 0]
    if {[dict get $settings kind] eq ""} {
        dict set settings kind [kindOfKey [dict get $settings key]]
    }
    return $settings
}

# Whether the words ask for help anywhere before "--": help asked for is
# given whatever else the words hold.
proc jovlookup::asksForHelp {words} {
    foreach word $words {
        if {$word eq "--"} {
            return 0
        }
        if {$word in {-h --help}} {
            return 1
        }
    }
    return 0
}

# The key with its Latin letters (ASCII, Latin-1 and Latin Extended-A)
# upper-cased, as jovfcc writes names; the engine itself folds ASCII only.
proc jovlookup::upperLatin {key} {
    set upper ""
    foreach char [split $key ""] {
        if {[regexp {^[a-z\u00e0-\u017f]$} $char]} {
            set char [string toupper $char]
        }
        append upper $char
    }
    return $upper
}

# The kind of key its shape shows.
proc jovlookup::kindOfKey {key} {
    variable postalCodes
    if {[string first , $key] >= 0} {
        return name
    }
    if {[regexp {^[0-9]{1,9}(-[0-9]{4})?$} $key]} {
        return zip
    }
    if {[regexp {^[A-Za-z]{1,2}[0-9][A-Za-z]{1,3}$} $key]} {
        return call
    }
    if {[string toupper $key] in $postalCodes} {
        return state
    }
    if {[regexp {^[A-Za-z\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u017f .'-]+$} $key]} {
        return name
    }
    usageError "cannot tell what kind of key \"[shown $key]\" is: give --call, --name,\
        --state or --zip"
}

# --- Output ------------------------------------------------------------------

# The address block of JOV_Fmt_Record, with the callsign's blanks trimmed.
proc jovlookup::textBlock {record} {
    dict with record {
        return "$call   $opclass : $efdate\n$fname $lname\n$street\n$city, $state  $zip"
    }
}

proc jovlookup::csvField {text} {
    if {[string first \" $text] < 0 && [string first , $text] < 0} {
        return $text
    }
    return "\"[string map {\" \"\"} $text]\""
}

proc jovlookup::csvLine {record} {
    variable csvFields
    return [join [lmap field $csvFields {csvField [dict get $record $field]}] ,]
}

proc jovlookup::jsonString {text} {
    variable jsonEscapes
    return "\"[string map $jsonEscapes $text]\""
}

proc jovlookup::jsonObject {record} {
    set members [lmap {key value} $record {
        string cat [jsonString $key] : [jsonString $value]
    }]
    return "{[join $members ,]}"
}

# One record as the format shows it, without a line end.
proc jovlookup::formatRecord {format record} {
    switch -exact -- $format {
        text {return [textBlock $record]}
        csv {return [csvLine $record]}
        dict {return $record}
        json {return [jsonObject $record]}
    }
}

# What comes before the record number index (from 0) of a run printed with
# --all, and what ends an output. Records are printed as they are read, so a
# long run takes no more memory than one record.
proc jovlookup::separator {format index} {
    switch -exact -- $format {
        text {return [expr {$index == 0 ? "" : "\n\n"}]}
        json {return [expr {$index == 0 ? "\[\n" : ",\n"}]}
        default {return [expr {$index == 0 ? "" : "\n"}]}
    }
}

proc jovlookup::ending {format all} {
    return [expr {$format eq "json" && $all ? "\n\]\n" : "\n"}]
}

# --- The lookup ----------------------------------------------------------------

# Opens the database of the kind of key; fails with the line for the user when
# its files are missing.
proc jovlookup::openDatabase {prefix kind} {
    variable kindLetters
    set name $prefix[dict get $kindLetters $kind]
    set handle [new_JOV $name]
    if {![JOV_getJOVvalid $handle]} {
        delete_JOV $handle
        return -code error -errorcode {JOVLOOKUP DATABASE} \
            "[shown $name].idx and [shown $name].dat are in neither /mnt/cdrom/callbk/\
             nor /cdrom/callbk/"
    }
    return $handle
}

# Prints the records the settings ask for: the first one the key finds, or
# with all every one of its run. Gives the number printed.
proc jovlookup::printRecords {handle key all format} {
    set printed 0
    if {$all} {
        jov::each record $handle $key {
            puts -nonewline [separator $format $printed][formatRecord $format $record]
            incr printed
        }
    } elseif {[JOV_FindRecord $handle $key]} {
        puts -nonewline [formatRecord $format [jov::record $handle]]
        incr printed
    }
    if {$printed > 0} {
        puts -nonewline [ending $format $all]
    }
    return $printed
}

# Runs script in the caller. When the reader of stdout has gone away
# (jovlookup ... | head -1), ends the caller with status instead, saying
# nothing: there is no one left to tell.
proc jovlookup::unlessReaderGone {status script} {
    variable readerGone
    if {$readerGone} {
        return -level 2 $status
    }
    try {
        uplevel 1 $script
    } trap {POSIX EPIPE} {} {
        # Closed, so that the exit does not try the write again.
        set readerGone 1
        catch {close stdout}
        return -level 2 $status
    }
}
set jovlookup::readerGone 0

# The callsign a former callsign now refers to, said on standard error (so
# that standard output holds only records); any other key as it is.
proc jovlookup::currentCall {handle key} {
    set now [jov::xref $handle $key]
    if {$now eq ""} {
        return $key
    }
    puts stderr "jovlookup: [shown [string toupper $key]] is now [shown $now]"
    return $now
}

# Prints what the settings ask for; gives the exit status.
proc jovlookup::lookup {settings} {
    dict with settings {}
    set key [upperLatin $key]
    set handle [openDatabase $db $kind]
    try {
        if {$kind eq "call"} {
            set key [currentCall $handle $key]
        }
        if {$count} {
            set found [JOV_GetCount $handle $key]
            set status [expr {$found > 0 ? 0 : 1}]
            unlessReaderGone $status {puts $found}
            return $status
        }
        # Only a record found is printed: a reader gone means status 0.
        if {[unlessReaderGone 0 {printRecords $handle $key $all $format}] == 0} {
            puts stderr "jovlookup: no record for [shown $key]"
            return 1
        }
        return 0
    } finally {
        delete_JOV $handle
    }
}

proc jovlookup::main {words} {
    variable usage
    variable version
    set settings [expr {[asksForHelp $words] ? {action help} : [parseCommandLine $words]}]
    switch -exact -- [dict get $settings action] {
        help {
            unlessReaderGone 0 {puts $usage}
            set status 0
        }
        version {
            unlessReaderGone 0 {puts "jovlookup $version"}
            set status 0
        }
        lookup {
            set status [lookup $settings]
        }
    }
    # A failed write (a full disc) is reported here rather than lost in the
    # flush at exit.
    unlessReaderGone $status {flush stdout}
    return $status
}

# The callbook's texts are written as the library hands them out, in UTF-8;
# the key is passed on in the bytes it was typed in.
fconfigure stdout -encoding utf-8
fconfigure stderr -encoding utf-8
set jovlookupWords [lmap word $argv {
    encoding convertfrom utf-8 [encoding convertto [encoding system] $word]
}]

if {[catch {jovlookup::main $jovlookupWords} jovlookupResult jovlookupOptions]} {
    set line [string trim [regsub -all {\s*\n\s*} $jovlookupResult { }]]
    if {[dict get $jovlookupOptions -errorcode] eq {JOVLOOKUP USAGE}} {
        append line " (jovlookup --help for usage)"
    }
    catch {puts stderr "jovlookup: $line"}
    exit 2
}
exit $jovlookupResult
