# Texts as JSON strings and as XML character data, whatever they hold.
#
#   jovserve::text::json TEXT        a JSON string, quotes included
#   jovserve::text::jsonObject DICT  a JSON object of string members
#   jovserve::text::xml TEXT         XML character data or attribute text

namespace eval jovserve::text {
    # JSON: the quote, the backslash and every control character.
    variable jsonEscapes [list \\ \\\\ \" \\\" \b \\b \f \\f \n \\n \r \\r \t \\t]
    for {set code 0} {$code < 0x20} {incr code} {
        set char [format %c $code]
        if {![dict exists $jsonEscapes $char]} {
            lappend jsonEscapes $char [format \\u%04x $code]
        }
    }
    # XML 1.0 has no way to write most control characters, not even as
    # character references: they become U+FFFD, the replacement character.
    variable xmlEscapes [list & &amp\; < &lt\; > &gt\; \" &quot\; ' &apos\;]
    for {set code 0} {$code < 0x20} {incr code} {
        if {$code ni {9 10 13}} {
            lappend xmlEscapes [format %c $code] \ufffd
        }
    }
    lappend xmlEscapes \ufffe \ufffd \uffff \ufffd
    unset code char
}

proc jovserve::text::json {text} {
    variable jsonEscapes
    return "\"[string map $jsonEscapes $text]\""
}

# Most records hold nothing to escape: one look at the whole list (whose
# text holds every quote, backslash and control character of its members,
# and at most a few backslashes more) spares a map per member.
proc jovserve::text::jsonObject {members} {
    variable jsonEscapes
    set text "{"
    if {[regexp {[\x00-\x1f"\\]} $members]} {
        foreach {name value} $members {
            append text \" [string map $jsonEscapes $name] \":\" [string map $jsonEscapes $value] \",
        }
    } else {
        foreach {name value} $members {
            append text \" $name \":\" $value \",
        }
    }
    if {$text eq "\{"} {
        return "{}"
    }
    return "[string range $text 0 end-1]}"
}

proc jovserve::text::xml {text} {
    variable xmlEscapes
    return [string map $xmlEscapes $text]
}

# Elements of text, one per member: <name>value</name>...
proc jovserve::text::xmlElements {members} {
    variable xmlEscapes
    set text ""
    if {[regexp {[\x00-\x08\x0b\x0c\x0e-\x1f&<>"'\ufffe\uffff]} $members]} {
        foreach {name value} $members {
            append text <$name> [string map $xmlEscapes $value] </$name>
        }
    } else {
        foreach {name value} $members {
            append text <$name> $value </$name>
        }
    }
    return $text
}
