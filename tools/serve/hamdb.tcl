# The HamDB shape: GET /CALL/json/APP and GET /CALL/xml/APP, no login. An
# unknown call is answered with status 200, every field NOT_FOUND.

namespace eval jovserve::hamdb {
    # The callsign element's members, in order.
    variable fields {
        call class expires status grid lat lon fname mi name suffix addr1 addr2 state zip country
    }
}

# The members of the callsign element for a record dict, or for {} (not found).
proc jovserve::hamdb::members {record} {
    variable fields
    if {$record eq ""} {
        return [concat {*}[lmap field $fields {list $field NOT_FOUND}]]
    }
    return [list call [dict get $record call] class [dict get $record opclass] \
                expires [expires [dict get $record expdate]] status A grid "" lat "" lon "" \
                fname [dict get $record fname] mi [dict get $record mi] \
                name [dict get $record lname] suffix [dict get $record suffix] \
                addr1 [dict get $record street] addr2 [dict get $record city] \
                state [dict get $record state] zip [dict get $record zip] country "United States"]
}

# YYYY-MM-DD (or YYYYMMDD) as MM/DD/YYYY; a date stored otherwise as it is.
# (A pattern without subexpressions to capture is matched many times faster:
# the digits are taken by position.)
proc jovserve::hamdb::expires {date} {
    if {[regexp {^[0-9]{4}-?[0-9]{2}-?[0-9]{2}$} $date]} {
        set digits [string map {- ""} $date]
        return [string range $digits 4 5]/[string range $digits 6 7]/[string range $digits 0 3]
    }
    return $date
}

# {STATUS TYPE BODY} for a lookup of call in format (json or xml).
proc jovserve::hamdb::answer {call format} {
    if {[catch {jovserve::callbook::call $call} record]} {
        lassign $record status message
        if {$status ne "400"} {
            return -code error $record
        }
        # A key that is no callsign is one the callbook does not know.
        set record {}
    }
    set members [members $record]
    set status [expr {$record eq "" ? "NOT_FOUND" : "OK"}]
    if {$format eq "json"} {
        return [list 200 application/json "{\"hamdb\":{\"version\":\"1\",\"callsign\":[jovserve::text::jsonObject $members],\"messages\":{\"status\":\"$status\"}}}"]
    }
    return [list 200 {text/xml; charset=utf-8} "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<hamdb version=\"1.0\"><callsign>[jovserve::text::xmlElements $members]</callsign><messages><status>$status</status></messages></hamdb>\n"]
}
