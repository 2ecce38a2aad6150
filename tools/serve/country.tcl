# The country a callsign belongs to, from the country file (--cty FILE, else
# the one jov::country reads by default, when it is there): its DXCC
# entity's name and number, ITU and CQ zones and continent. The callbook's
# state of a call decides the entity where the call itself does not.
#
#   jovserve::country::load FILE     FILE "" for the default; gives whether one
#                                    was read
#   jovserve::country::of CALL STATE a dict: name dxcc itu cq continent, empty
#                                    texts when no file was read or no entity
#                                    has the call

namespace eval jovserve::country {
    variable command ""
    variable empty {name "" dxcc "" itu "" cq "" continent ""}
}

proc jovserve::country::load {file} {
    variable command
    set name [namespace current]::countries
    if {$file eq ""} {
        if {[catch {jov::country $name}]} {
            return 0
        }
    } else {
        jov::country $name $file
    }
    set command $name
    return 1
}

proc jovserve::country::of {call state} {
    variable command
    variable empty
    if {$command eq ""} {
        return $empty
    }
    set found [$command lookup -dxcc -state $state $call]
    if {[dict size $found] == 0} {
        return $empty
    }
    dict with found {
        return [list name $entity dxcc $dxcc itu $ituz cq $cqz continent $continent]
    }
}
