# The country a callsign belongs to, from the country file (--cty FILE):
# its entity's name, DXCC number, ITU and CQ zones and continent. The
# callbook's state of a call decides the entity where the call itself does not.
#
#   jovserve::country::of CALL STATE   a dict: name dxcc itu cq continent

namespace eval jovserve::country {
    variable empty {name "" dxcc "" itu "" cq "" continent ""}
}

proc jovserve::country::of {call state} {
    variable empty
    return $empty
}
