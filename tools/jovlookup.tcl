#!/usr/bin/env tclsh8.6
# jovlookup: looks licensees up in a callbook from the command line, through
# the jov package.
#
#   jovlookup ?options? key
#   jovlookup ?options? --stdin          (or - as the key: keys one a line)
#   jovlookup ?options? --partial FRAGMENT | --near CALL | PATTERN
#
#   --call | --name | --state | --zip   the kind of key (else from its shape)
#   --all                               every record of the run, not the first
#   --count                             the number of records of the run
#   --format text|csv|dict|json         the output (default text)
#   --db PREFIX                         databases PREFIXc, n, s, z (default callbk)
#   --partial F | --near C | a ? or *   the calls of the call list that hold F, are
#                                       one edit from C, or match the pattern
#   --limit N                           the first N of those calls
#   --help, -h | --version | --         help, version, end of the options
#
# Keys are taken as people type them ("Smith, John", "Austin, TX"), and what
# was searched for is said on standard error when it differs. A former
# callsign that the callbook refers to another one is looked up as that one,
# saying so on standard error; so is a stroked callsign (KH6/W1AW) as its home
# call.
#
# Exit status: 0 found (every key), 1 nothing found (for some key), 2 usage
# error or no database. Every error is one line on standard error; the tool
# only reads, it writes no file.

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
       jovlookup ?options? --stdin
       jovlookup ?options? --partial FRAGMENT | --near CALL | PATTERN

Looks key up in a callbook under /mnt/cdrom/callbk/ or /cdrom/callbk/ and
prints the first record found, or with --all every record of its run.

Kind of key (without one of these options it comes from the key's shape):
  --call         a callsign: one or two letters, a digit, one to three letters
                 (K1ABE, w1xy); a former callsign that the callbook refers to
                 a new one finds the new one's record, and says so on stderr;
                 a stroked callsign (KH6/W1AW, W1AW/P) is looked up by its
                 home call, saying so on stderr
  --name         a last name, optionally a comma and the beginning of the first
                 name (BAKER, BAKER,AN, "Baker, Ann", O'NEIL): blanks around
                 the comma are dropped; two words without a comma are a last
                 name of two words (VAN DYKE, DE LEON)
  --state        a state's two-letter postal code, optionally with the
                 beginning of a city: CASAN, "San Jose, CA", "San Jose CA",
                 "CA SAN JOSE", CA,SAN and "CA, SAN" are all CASAN; the code
                 is a word of its own (the part before or after a comma, else
                 the first word, else the last), so a city that ends in one
                 keeps it ("KY LANCASTER KY" is KYLANCASTER KY)
  --zip          a ZIP code, of which five characters count (02134, 02134-1234,
                 "02134 1234")
By shape: a key with a comma is a name, unless the part before the comma is a
state's code or the part after it is one with a blank before it ("TX, AUSTIN",
TX,AUSTIN, "Austin, TX"): a state and city ("Smith, Al" needs --name, SMITH,AL
does not); digits are a ZIP code; a callsign's shape is a callsign; a state's
code alone is a state; other words are a name ("Austin TX" needs --state).
What was searched for goes to stderr when it differs from what was typed:
  jovlookup: "Smith, John" looked up as SMITH,JOHN

Options:
  --all          every record of the run that the key matches
  --count        print the number of records of the run (not with --all)
  --format FORMAT
                 text: address blocks, separated by a blank line (default)
                 csv:  call,opclass,efdate,lname,fname,street,city,state,zip
                 dict: a Tcl dict of the thirteen fields per line
                 json: an object of the thirteen fields; an array with --all
  --stdin, -     read the keys from standard input, one a line, each of its
                 own kind unless a kind option is given; blank lines and lines
                 that begin with # are skipped. Each key's answer in turn:
                 text as above; csv with a header line and the key first;
                 json an array of {"key":..., "records":[...]}; dict lines
                 with the key first; a key that finds nothing has an empty
                 answer (a csv line with the key alone, "records":[]).
                 With --count: count and key per line (csv key,count)
  --db PREFIX    the databases PREFIXc (callsign), PREFIXn (name), PREFIXs
                 (state and city) and PREFIXz (ZIP code); default callbk

Calls (from the call list PREFIX.calls beside the databases), one a line in
byte order, or with --all each call's record in the format; --count their
number:
  --partial FRAGMENT
                 every call that holds FRAGMENT (1aw: K1AW, W1AW, WA1AWS ...)
  --near CALL    every call one edit from CALL: a character changed, inserted
                 or deleted, or two neighbours swapped ("did you mean")
  PATTERN        a key with ? (one character) or * (any run) is a pattern that
                 calls match whole: W1A?, *1AW, K?1*
  --limit N      the first N calls only (0: all)

  --help, -h     print this text
  --version      print the version of the jov package
  --             end of the options, for a key that begins with -

Exit status: 0 found (with --stdin: every key), 1 nothing found (with --stdin:
for one or more keys), 2 usage error, bad fragment or pattern, or no database.}

    # Kind of key and the last letter of its database's name.
    variable kindLetters {call c name n state s zip z}
    variable formats {text csv dict json}
    # States, DC, the territories and the military codes.
    variable postalCodes {
        AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS
        MO MT NE NV NH NJ NM NY NC ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV
        WI WY DC PR VI GU AS MP AA AE AP
    }
    # The letters of names and cities: ASCII, Latin-1 and Latin Extended-A.
    variable latinLetters {A-Za-z\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u017f}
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
# all, count, format, db, stdin (1: the keys come from standard input), the
# kind an option named ("" for none) and for one key on the command line the
# key as typed and what readKey made of it: kind, key and note. Options and
# the key may come in any order; every word after "--" is a key; "-" as a key
# is --stdin.
proc jovlookup::parseCommandLine {words} {
    variable formats
    set settings {action lookup kind "" all 0 count 0 format text db callbk stdin 0}
    set keys {}
    set optionsEnded 0
    while {[llength $words] > 0} {
        set words [lassign $words word]
        if {$optionsEnded || ![string match -* $word] || $word eq "-"} {
            lappend keys $word
            continue
        }
        regexp {^([^=]*)(=.*)?$} $word -> option inline
        if {$inline ne "" && $option ni {--format --db --partial --near --limit}} {
            usageError "option $option takes no value"
        }
        switch -exact -- $option {
            --call - --name - --state - --zip {
                chooseKind settings [string range $option 2 end]
            }
            --all {dict set settings all 1}
            --count {dict set settings count 1}
            --stdin {dict set settings stdin 1}
            --format {
                set format [optionValue $option $inline words]
                if {$format ni $formats} {
                    usageError "unknown format \"[shown $format]\": must be text, csv, dict or json"
                }
                dict set settings format $format
            }
            --db {dict set settings db [optionValue $option $inline words]}
            --partial - --near {
                chooseCallSearch settings [string range $option 2 end] \
                    [optionValue $option $inline words]
            }
            --limit {dict set settings limit [optionValue $option $inline words]}
            --help - -h {return [dict replace $settings action help]}
            --version {return [dict replace $settings action version]}
            -- {set optionsEnded 1}
            default {usageError "unknown option \"[shown $word]\""}
        }
    }
    if {[dict get $settings all] && [dict get $settings count]} {
        usageError "--count and --all cannot be combined"
    }
    if {[isCallSearch $settings $keys]} {
        return [callSearchSettings $settings $keys]
    }
    if {[dict exists $settings limit]} {
        usageError "--limit applies to --partial, --near and patterns only"
    }
    if {"-" in $keys} {
        dict set settings stdin 1
        set keys [lreplace $keys [lsearch -exact $keys -] [lsearch -exact $keys -]]
    }
    if {[dict get $settings stdin]} {
        if {[llength $keys] > 0} {
            usageError "the keys come from standard input with --stdin or -, but\
                [join [lmap key $keys {shown \"$key\"}] { }] given as well"
        }
        return $settings
    }
    if {[llength $keys] == 0} {
        usageError "no key given"
    }
    if {[llength $keys] > 1} {
        usageError "one key only, but [llength $keys] given:\
            [join [lmap key $keys {shown \"$key\"}] { }]"
    }
    dict set settings typed [lindex $keys 0]
    lassign [readKey [lindex $keys 0] [dict get $settings kind]] kind key note
    return [dict replace $settings kind $kind key $key note $note]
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

# --- Keys as typed ----------------------------------------------------------
# The databases compare exact forms (BAKER,AN  TXAUSTIN  02134); people type
# "Baker, Ann", "Austin, TX" and "02134 1234". readKey turns what was typed into
# the kind of key, the key searched for and a note for standard error that
# says what was searched for when that differs from what was typed (other than
# in letter case and blanks around it).

# {kind key note} for the text typed; kind is the kind an option named, or ""
# for the kind the text's shape shows.
proc jovlookup::readKey {typed kind} {
    # The shape of most keys: a plain callsign, searched for as typed.
    if {($kind eq "" || $kind eq "call") && [jov::iscall $typed]} {
        return [list call [string toupper $typed] ""]
    }
    set text [string trim $typed]
    if {($kind eq "" || $kind eq "call") && [set home [homeCall $text]] ne ""} {
        return [list call $home "[shown [string toupper $text]] looked up as $home"]
    }
    if {$kind eq ""} {
        set kind [kindOfKey $text]
    }
    set key [${kind}Key $text]
    set note ""
    if {$key ne [upperLatin $text]} {
        set note "\"[shown $text]\" looked up as [shown $key]"
    }
    return [list $kind $key $note]
}

# The key with its Latin letters (ASCII, Latin-1 and Latin Extended-A)
# upper-cased, as jovfcc writes names; the engine itself folds ASCII only.
proc jovlookup::upperLatin {key} {
    if {[string is ascii $key]} {
        return [string toupper $key]
    }
    set upper ""
    foreach char [split $key ""] {
        if {[regexp {^[a-z\u00e0-\u017f]$} $char]} {
            set char [string toupper $char]
        }
        append upper $char
    }
    return $upper
}

# The kind of key the text's shape shows.
proc jovlookup::kindOfKey {text} {
    variable latinLetters
    if {[string first , $text] >= 0} {
        return [expr {[commaStateParts $text 1] eq "" ? "name" : "state"}]
    }
    if {[regexp {^[0-9]{1,9}(-[0-9]{4})?$|^[0-9]{5} +[0-9]{4}$} $text]} {
        return zip
    }
    if {[regexp {^[A-Za-z]{1,2}[0-9][A-Za-z]{1,3}$} $text]} {
        return call
    }
    if {[isPostalCode $text]} {
        return state
    }
    if {[regexp "^\[$latinLetters .'-\]+\$" $text]} {
        return name
    }
    usageError "cannot tell what kind of key \"[shown $text]\" is: give --call, --name,\
        --state or --zip"
}

proc jovlookup::isPostalCode {word} {
    variable postalCodes
    return [expr {[regexp {^[A-Za-z]{2}$} $word] && [string toupper $word] in $postalCodes}]
}

proc jovlookup::callKey {text} {
    return [upperLatin $text]
}

# A last name, optionally a comma and the beginning of the first name; blanks
# around a comma are dropped and runs of blanks become one.
proc jovlookup::nameKey {text} {
    return [upperLatin [regsub -all {\s*,\s*} [regsub -all {\s+} $text " "] ,]]
}

# "77511 7134" is written as the ZIP+4 code it is.
proc jovlookup::zipKey {text} {
    regsub {^([0-9]{5}) +([0-9]{4})$} $text {\1-\2} text
    return [upperLatin $text]
}

# The state's code followed directly by the city: from "AUSTIN, TX",
# "TX, AUSTIN", "TX,AUSTIN", "TX AUSTIN" and "AUSTIN TX" as from TXAUSTIN. A
# text in none of these forms is taken as the key itself.
proc jovlookup::stateKey {text} {
    set text [regsub -all {\s+} $text " "]
    if {[string first , $text] >= 0} {
        set parts [commaStateParts $text 0]
    } else {
        set parts [blankStateParts $text]
    }
    if {$parts eq ""} {
        return [upperLatin $text]
    }
    return [upperLatin [join $parts ""]]
}

# {code city} of a text whose part before or after its one comma is a postal
# code, the code before the comma first; "" for any other text. By shape (a
# key without --state) the other part must look like a city, and a code right
# after the comma, with no blank, is the beginning of a first name (SMITH,AL).
proc jovlookup::commaStateParts {text byShape} {
    if {![regexp {^([^,]*),( *)([^,]*)$} $text -> before gap after]} {
        return ""
    }
    set before [string trim $before]
    set after [string trim $after]
    variable latinLetters
    set city "^\[${latinLetters}0-9 .'-\]*\[$latinLetters\]\[${latinLetters}0-9 .'-\]*\$"
    if {[isPostalCode $before] && $after ne "" && (!$byShape || [regexp $city $after])} {
        return [list $before $after]
    }
    if {[isPostalCode $after] && $before ne ""
            && (!$byShape || ($gap ne "" && [regexp $city $before]))} {
        return [list $after $before]
    }
    return ""
}

# {code city} of a text of two or more words whose first or else last word is
# a postal code ("TX AUSTIN", "AUSTIN TX", "KY LANCASTER KY"); "" otherwise.
proc jovlookup::blankStateParts {text} {
    set words [split $text " "]
    if {[llength $words] < 2} {
        return ""
    }
    if {[isPostalCode [lindex $words 0]]} {
        return [list [lindex $words 0] [join [lrange $words 1 end] " "]]
    }
    if {[isPostalCode [lindex $words end]]} {
        return [list [lindex $words end] [join [lrange $words 0 end-1] " "]]
    }
    return ""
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
    set line [join [list [dict get $record call] [dict get $record opclass] \
        [dict get $record efdate] [dict get $record lname] [dict get $record fname] \
        [dict get $record street] [dict get $record city] [dict get $record state] \
        [dict get $record zip]] ,]
    # Most lines hold no quote, and no field a comma (the record line is split
    # at them): no field is quoted.
    if {[string first \" $line] < 0} {
        return $line
    }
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
        readerHasGone
        return -level 2 $status
    }
}
set jovlookup::readerGone 0

proc jovlookup::readerHasGone {} {
    variable readerGone 1
    # Closed, so that the exit does not try the write again.
    catch {close stdout}
}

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
    set handle [openDatabase $db $kind]
    if {$note ne ""} {
        puts stderr "jovlookup: $note"
    }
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

# --- Stroked callsigns and call searches -----------------------------------------

# The home call of a stroked callsign (KH6/W1AW, W1AW/P, VE3/W1AW/P) when the
# text is one, else "".
proc jovlookup::homeCall {text} {
    if {![regexp {^[A-Za-z0-9]+(/[A-Za-z0-9]*)+$|^/[A-Za-z0-9/]+$} $text]} {
        return ""
    }
    set home [jov::basecall $text]
    return [expr {[regexp {^[A-Z]{1,2}[0-9][A-Z]{1,3}$} $home] ? $home : ""}]
}

# Sets the call search an option names (partial or near) and its text.
proc jovlookup::chooseCallSearch {settingsVar search text} {
    upvar 1 $settingsVar settings
    if {[dict exists $settings search] && [dict get $settings search] ne $search} {
        usageError "--[dict get $settings search] and --$search cannot be combined"
    }
    dict set settings search $search
    dict set settings searchText $text
}

# Whether the words ask for calls: --partial, --near, or one key that holds ?
# or * (a pattern).
proc jovlookup::isCallSearch {settings keys} {
    if {[dict exists $settings search]} {
        return 1
    }
    return [expr {[llength $keys] == 1 && [regexp {[?*]} [lindex $keys 0]]}]
}

# The settings of a call search: action calls, search (partial, near or match),
# searchText and limit (0: all).
proc jovlookup::callSearchSettings {settings keys} {
    set searchName [expr {[dict exists $settings search] ?
        "--[dict get $settings search]" : "a pattern"}]
    if {[dict get $settings stdin] || "-" in $keys} {
        usageError "$searchName and --stdin cannot be combined"
    }
    if {[dict get $settings kind] ni {"" call}} {
        usageError "$searchName finds callsigns: --[dict get $settings kind] cannot be\
            combined with it"
    }
    if {![dict exists $settings search]} {
        dict set settings search match
        dict set settings searchText [lindex $keys 0]
    } elseif {[llength $keys] > 0} {
        usageError "$searchName takes its text as its value; no other key, but\
            [join [lmap key $keys {shown \"$key\"}] { }] given"
    }
    set limit [expr {[dict exists $settings limit] ? [dict get $settings limit] : 0}]
    if {![string is digit -strict $limit]} {
        usageError "--limit needs a whole number of 0 or more, not \"[shown $limit]\""
    }
    # Decimal, whatever zeros lead it.
    set limit [string trimleft $limit 0]
    return [dict replace $settings action calls limit [expr {$limit eq "" ? 0 : $limit}]]
}

# Prints the calls the settings ask for (or their records, or their number);
# gives the exit status.
proc jovlookup::searchCalls {settings} {
    dict with settings {}
    if {[catch {jov::calls ::jovlookup::callList $db} problem]} {
        return -code error -errorcode {JOVLOOKUP DATABASE} $problem
    }
    try {
        if {[catch {::jovlookup::callList $search $searchText -limit $limit} calls]} {
            return -code error -errorcode {JOVLOOKUP QUERY} $calls
        }
        set status [expr {[llength $calls] > 0 ? 0 : 1}]
        if {$count} {
            unlessReaderGone $status {puts [llength $calls]}
            return $status
        }
        if {$status != 0} {
            set what [dict get {partial "holds" match "matches" near "is one edit from"} $search]
            puts stderr "jovlookup: no call $what [shown [string toupper $searchText]]"
            return 1
        }
        if {$all} {
            return [unlessReaderGone 0 {printCallRecords $db $calls $format}]
        }
        unlessReaderGone 0 {puts [join $calls \n]}
        return 0
    } finally {
        rename ::jovlookup::callList {}
    }
}

# Each call's record in the format, as a run printed with --all is.
proc jovlookup::printCallRecords {db calls format} {
    set handle [openDatabase $db call]
    try {
        set printed 0
        foreach call $calls {
            if {[JOV_FindRecord $handle $call]} {
                puts -nonewline [separator $format $printed][formatRecord $format \
                    [jov::record $handle]]
                incr printed
            }
        }
        if {$printed > 0} {
            puts -nonewline [ending $format 1]
        }
    } finally {
        delete_JOV $handle
    }
    return 0
}

# --- Many keys ------------------------------------------------------------------
# With --stdin every line of standard input is a key of its own kind, looked
# up with the databases opened once. Each answer says the key as typed; a key
# that finds nothing has an answer too (empty but for the key, not in text),
# so that csv, dict and json answers pair up with the keys read.

namespace eval jovlookup {
    # Kind -> handle, or "" for a database that cannot be opened.
    variable manyHandles
    array set manyHandles {}
    # The answers printed so far, and of text the record blocks.
    variable answersPrinted 0
    variable blocksPrinted 0
    variable csvMiss ,,,,,,,,,
}

# Prints the answer for every key of standard input; gives the exit status:
# 0 every key found a record, 1 not every one did, 2 a database could not be
# opened. A reader of standard output that goes away ends the reading, and
# the status is that of the keys looked up until then.
proc jovlookup::lookupMany {settings} {
    variable manyHandles
    variable answersPrinted
    dict with settings {}
    set status 0
    fconfigure stdin -encoding utf-8
    try {
        puts -nonewline [manyHeading $format $count]
        set lineNumber 0
        # Most lines of a bulk csv lookup are a plain callsign that finds its
        # record: answered here in three commands once the callsign database
        # is open. Every other line, and such a line that finds nothing, is
        # answered the general way.
        set callHandle ""
        set callsFast [expr {$format eq "csv" && !$all && !$count && $kind in {"" call}}]
        while {[gets stdin line] >= 0} {
            incr lineNumber
            # The search folds the letter case of a callsign.
            if {$callHandle ne "" && [jov::iscall $line] && [JOV_FindRecord $callHandle $line]} {
                puts [jov::csv -key $line $callHandle]
                incr answersPrinted
                continue
            }
            # Most lines are a bare key, with nothing to trim or skip.
            if {[string is alnum -strict $line]} {
                set typed $line
            } else {
                set typed [string trim $line]
                if {$typed eq "" || [string index $typed 0] eq "#"} {
                    continue
                }
            }
            set keyStatus [answerKey $db $kind $all $count $format $typed $lineNumber]
            if {$keyStatus > $status} {
                set status $keyStatus
            }
            if {$callsFast && $callHandle eq "" && [info exists manyHandles(call)]} {
                set callHandle $manyHandles(call)
            }
        }
        puts -nonewline [manyEnding $format]
    } trap {POSIX EPIPE} {} {
        readerHasGone
    } finally {
        foreach {kind handle} [array get manyHandles] {
            if {$handle ne ""} {
                delete_JOV $handle
            }
        }
        array unset manyHandles
    }
    return $status
}

# Opens the database of the kind, the first time a key of the kind comes;
# gives its handle, or "" when its files are missing, which is said once.
proc jovlookup::manyDatabase {prefix kind} {
    variable manyHandles
    if {[catch {openDatabase $prefix $kind} handle]} {
        puts stderr "jovlookup: $handle"
        set handle ""
    }
    return [set manyHandles($kind) $handle]
}

# Looks one key of standard input up and prints its answer; gives its status.
proc jovlookup::answerKey {db kind all count format typed lineNumber} {
    if {[catch {readKey $typed $kind} parsed]} {
        puts stderr "jovlookup: line $lineNumber: $parsed"
        puts -nonewline [emptyAnswer $format $count $typed]
        return 1
    }
    lassign $parsed kind key note
    variable manyHandles
    if {[info exists manyHandles($kind)]} {
        set handle $manyHandles($kind)
    } else {
        set handle [manyDatabase $db $kind]
    }
    if {$handle eq ""} {
        puts -nonewline [emptyAnswer $format $count $typed]
        return 2
    }
    if {$note ne ""} {
        puts stderr "jovlookup: $note"
    }
    if {$count} {
        set found [JOV_GetCount $handle [currentKey $handle $kind $key]]
        puts -nonewline [countAnswer $format $typed $found]
        return [expr {$found > 0 ? 0 : 1}]
    }
    if {$all} {
        set key [currentKey $handle $kind $key]
        set found [printRun $handle $key $format $typed]
    } elseif {[JOV_FindRecord $handle $key] || [formerCallFound $handle $kind $key]} {
        puts -nonewline [firstAnswer $format $typed $handle]
        set found 1
    } else {
        puts -nonewline [emptyAnswer $format 0 $typed]
        set found 0
    }
    if {$found == 0} {
        puts stderr "jovlookup: no record for [shown $key]"
        return 1
    }
    return 0
}

# The key a callsign database is searched with for a run or a count: the
# callsign a former one refers to; any other key as it is.
proc jovlookup::currentKey {handle kind key} {
    if {$kind eq "call"} {
        return [currentCall $handle $key]
    }
    return $key
}

# After a key found no record of its own: finds the record of the callsign
# that the key, a former callsign, refers to (saying so); gives 1 or 0. A key
# that finds a record of its own is no former callsign, so the cross-reference
# is looked for only after a miss.
proc jovlookup::formerCallFound {handle kind key} {
    if {$kind ne "call" || [set now [currentCall $handle $key]] eq $key} {
        return 0
    }
    return [JOV_FindRecord $handle $now]
}

# Prints the answer of the key's whole run, record by record as they are
# read; gives the number of records.
proc jovlookup::printRun {handle key format typed} {
    puts -nonewline [answerOpening $format $typed]
    set found 0
    jov::each record $handle $key {
        puts -nonewline [answerRecord $format $typed $record $found]
        incr found
    }
    puts -nonewline [answerClosing $format $typed $found]
    return $found
}

# The answer of a key with the current record of handle; csv, the format of
# bulk lookups, in one step.
proc jovlookup::firstAnswer {format typed handle} {
    variable answersPrinted
    if {$format eq "csv"} {
        incr answersPrinted
        return "[jov::csv -key $typed $handle]\n"
    }
    set record [jov::record $handle]
    return [answerOpening $format $typed][answerRecord $format $typed $record 0][answerClosing \
        $format $typed 1]
}

# The answer of a key that found nothing, or could not be looked up.
proc jovlookup::emptyAnswer {format count typed} {
    if {$count} {
        return [countAnswer $format $typed 0]
    }
    return [answerOpening $format $typed][answerClosing $format $typed 0]
}

proc jovlookup::manyHeading {format count} {
    variable csvFields
    switch -exact -- $format {
        csv {return [expr {$count ? "key,count\n" : "key,[join $csvFields ,]\n"}]}
        json {return "\[\n"}
        default {return ""}
    }
}

proc jovlookup::manyEnding {format} {
    variable answersPrinted
    return [expr {$format ne "json" ? "" : $answersPrinted > 0 ? "\n\]\n" : "\]\n"}]
}

proc jovlookup::countAnswer {format typed found} {
    variable answersPrinted
    switch -exact -- $format {
        text {set answer "$found $typed\n"}
        csv {set answer "[csvField $typed],$found\n"}
        dict {set answer "[list key $typed count $found]\n"}
        json {
            set answer [expr {$answersPrinted > 0 ? ",\n" : ""}]
            append answer "{\"key\":[jsonString $typed],\"count\":$found}"
        }
    }
    incr answersPrinted
    return $answer
}

# What comes before a key's records, each record (index from 0) and after
# them, found being the number of records.
proc jovlookup::answerOpening {format typed} {
    variable answersPrinted
    if {$format ne "json"} {
        return ""
    }
    set opening [expr {$answersPrinted > 0 ? ",\n" : ""}]
    return "$opening\{\"key\":[jsonString $typed],\"records\":\["
}

proc jovlookup::answerRecord {format typed record index} {
    variable blocksPrinted
    switch -exact -- $format {
        text {
            set separator [expr {$blocksPrinted > 0 ? "\n" : ""}]
            incr blocksPrinted
            return "$separator[textBlock $record]\n"
        }
        csv {return "[csvField $typed],[csvLine $record]\n"}
        dict {return "[linsert $record 0 key $typed]\n"}
        json {return "[expr {$index > 0 ? "," : ""}][jsonObject $record]"}
    }
}

proc jovlookup::answerClosing {format typed found} {
    variable answersPrinted
    variable csvMiss
    incr answersPrinted
    switch -exact -- $format {
        csv {return [expr {$found ? "" : "[csvField $typed]$csvMiss\n"}]}
        dict {return [expr {$found ? "" : "[list key $typed]\n"}]}
        json {return "\]\}"}
        default {return ""}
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
        calls {
            set status [searchCalls $settings]
        }
        lookup {
            if {[dict get $settings stdin]} {
                set status [lookupMany $settings]
            } else {
                set status [lookup $settings]
            }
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
