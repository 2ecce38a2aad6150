# Tcl helpers of the jov package:
#
#   jov::record ?-padded? handle                   the current record as a dict
#   jov::each ?-padded? varName handle key body    a loop over a counted run
#   jov::xref handle callsign                      the callsign a former one now
#                                                  refers to
#   jov::nameparts handle                          the middle initial and suffix
#   jov::csv ?-key text? handle                    the current record as a quoted
#                                                  csv line, the key first
#   jov::country name ?file?                       a command for the country file:
#                                                  name lookup ?-dxcc? ?-state st? call
#   jov::calls name source                         a command for a call list:
#                                                  name partial|match|near TEXT ?-limit N?,
#                                                  name size
#   jov::basecall text                             the home call of a stroked callsign
#   jov::iscall text                               whether text is a plain callsign
#
# jov::calls, jov::country, jov::basecall and jov::iscall are written in C as
# well. All but jov::country, jov::calls, jov::basecall and jov::iscall take the
# text handle of new_JOV (an object command gives its own with "cget -this").
# jov::record, jov::xref, jov::nameparts and jov::csv are written in C
# (libjov.so's static package Jovhelpers, which pkgIndex.tcl loads); jov::each
# is written on jov::record and the library's commands.

namespace eval jov {
    namespace export record each xref nameparts csv country calls basecall iscall
}

# Fails unless handle names a live object whose files were opened, with the
# helpers' own error (jov::Check, in C, holds their messages), as from the
# helper that called. The library's own type error speaks of one command's
# argument; scripts using these helpers get a message about the handle
# instead.
proc jov::CheckHandle {handle} {
    if {[catch {::jov::Check $handle} message options]} {
        return -code error -level 2 -errorcode [dict get $options -errorcode] $message
    }
}

# Splits the optional -padded off the words; gives {padded rest}.
proc jov::Options {usage words count} {
    set padded 0
    set option [lindex $words 0]
    if {$option eq "-padded"} {
        set padded 1
        set words [lrange $words 1 end]
    } elseif {[llength $words] == $count + 1 && [string match -* $option]} {
        return -code error -level 2 -errorcode [list TCL LOOKUP INDEX option $option] \
            "bad option \"$option\": must be -padded"
    }
    if {[llength $words] != $count} {
        return -code error -level 2 -errorcode {TCL WRONGARGS} \
            "wrong # args: should be \"$usage\""
    }
    return [list $padded $words]
}

# The current record's fields as stored.
proc jov::Fields {handle} {
    return [::jov::record -padded $handle]
}

# The stored callsign is padded with blanks to six characters; unless padded
# is asked for, the record gives it without them.
proc jov::Trimmed {record padded} {
    if {!$padded} {
        dict set record call [string trimright [dict get $record call] " "]
    }
    return $record
}

# The body runs once for each record that JOV_GetCount counts: the one the
# search finds and the following ones that pass the count's test. The body
# may search or step with the same handle; when it has moved the handle, the
# loop goes back to the record it stood on before going on.
proc jov::each {args} {
    lassign [Options "jov::each ?-padded? varName handle key body" $args 4] padded words
    lassign $words varName handle key body
    CheckHandle $handle
    set guard [Guard $handle]
    try {
        EachRecord $guard $padded $varName $handle $key $body
    } finally {
        rename $guard {}
    }
}

# An object command that holds the handle's object itself for the loop: a
# handle text alone would name another object that a later new_JOV (here or
# in another thread) got at the same address. Its methods fail once the
# object it was made for is gone.
proc jov::Guard {handle} {
    variable guards
    set name ::jov::Guard[incr guards]
    if {[catch {::JOV $name -this $handle}]} {
        InvalidHandle $handle
    }
    return $name
}
set jov::guards 0

# The helpers' invalid-handle error, followed by why, as from the caller.
proc jov::InvalidHandle {handle {why ""}} {
    catch {::jov::Check -invalid $handle} message options
    return -code error -level 2 -errorcode [dict get $options -errorcode] $message$why
}

# A call of a method through the guard; the library's own type error, when
# another thread has ended the object, becomes the helpers' error.
proc jov::Call {guard handle method args} {
    if {[catch {$guard $method {*}$args} result]} {
        InvalidHandle $handle
    }
    return $result
}

# The current record, read only while the guard's object is still the
# handle's: read first, then checked, so a read of a newer object at the same
# address is never handed out.
proc jov::GuardedFields {guard handle} {
    if {[catch {Fields $handle} fields] || [catch {$guard getJOVvalid}]} {
        InvalidHandle $handle
    }
    return $fields
}

# The loop of jov::each: the variable and the body are jov::each's caller's,
# two levels up.
proc jov::EachRecord {guard padded varName handle key body} {
    upvar 2 $varName record
    set count [Call $guard $handle GetCount $key]
    if {$count == 0} {
        return
    }
    Call $guard $handle FindRecord $key
    # Each pass ends with a step, so a loop run to its end leaves the handle
    # after the run, as JOV_GetCount does.
    for {set i 0} {$i < $count} {incr i} {
        set current [GuardedFields $guard $handle]
        set record [Trimmed $current $padded]
        set code [catch {uplevel 2 $body} result options]
        if {$code == 3} {
            return
        }
        if {$code == 1} {
            dict set options -errorinfo [BodyErrorInfo [dict get $options -errorinfo]]
        }
        if {$code != 0 && $code != 4} {
            dict incr options -level 2
            return -options $options $result
        }
        if {[catch {$guard getJOVvalid}]} {
            InvalidHandle $handle ": deleted in the body of jov::each"
        }
        if {[GuardedFields $guard $handle] ne $current} {
            Reposition $guard $handle $key $i
        }
        Call $guard $handle NextRecord
    }
    return
}

# The trace of an error in the body, told as foreach tells it: the body's
# line, without the helper's own uplevel.
proc jov::BodyErrorInfo {info} {
    regsub {\("uplevel" body line (\d+)\)\n    invoked from within\n"uplevel 2 \$body"$} \
        $info {("jov::each" body line \1)} info
    return $info
}

# Puts the handle back on record number index of the run of key.
proc jov::Reposition {guard handle key index} {
    Call $guard $handle FindRecord $key
    for {set i 0} {$i < $index} {incr i} {
        Call $guard $handle NextRecord
    }
}
