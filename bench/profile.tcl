# One benchmark row's work through the Tcl commands, for an instruction
# profile (bench/profile.sh runs it under callgrind): the same commands, in the
# same shape, as the row of lookups.tcl.
#
#   tclsh profile.tcl LIB BASE ROW RECORDS [COUNT]
#
# BASE is the base name without its kind letter (b8192/n750000); ROW one of
# found, name, place, zip, steps, count-name, count-zip; the keys are those of
# the first COUNT records (default 2000) of RECORDS.
lassign $argv lib base row records count
if {$records eq ""} {
    puts stderr "usage: tclsh profile.tcl LIB BASE ROW RECORDS \[COUNT\]"
    exit 2
}
if {$count eq ""} { set count 2000 }
set kinds {found c name n place s zip z steps n count-name n count-zip z}
if {![dict exists $kinds $row]} {
    puts stderr "profile: ROW must be one of [dict keys $kinds]"
    exit 2
}

# The record file is in no particular order: its first records are a sample.
set f [open $records]
set keys {}
while {[llength $keys] < $count && [gets $f line] >= 0} {
    if {[string length $line] <= 14} continue
    set field [split $line ,]
    switch -- $row {
        found { lappend keys [string trimright [lindex $field 0]] }
        name - steps - count-name { lappend keys "[lindex $field 1],[lindex $field 3]" }
        place { lappend keys "[lindex $field 10][lindex $field 9]" }
        zip - count-zip { lappend keys [string range [lindex $field 11] 0 4] }
    }
}
close $f

load $lib
set h [new_JOV $base[dict get $kinds $row]]
if {[JOV_getJOVvalid $h] != 1} {
    puts stderr "profile: cannot open $base[dict get $kinds $row]"
    exit 1
}

proc getters {h} {
    set call [JOV_GetCall $h]
    set lname [JOV_GetLname $h]
    set fname [JOV_GetFname $h]
    set dob [JOV_GetDOB $h]
    set efdate [JOV_GetEFdate $h]
    set expdate [JOV_GetEXPdate $h]
    set street [JOV_GetStreet $h]
    set city [JOV_GetCity $h]
    set state [JOV_GetState $h]
    set zip [JOV_GetZIP $h]
    set opclass [JOV_GetOPclass $h]
    set priorcall [JOV_GetPriorCall $h]
    set priorclass [JOV_GetPriorClass $h]
}

proc run {h row keys} {
    set found 0
    foreach key $keys {
        switch -- $row {
            steps {
                incr found [JOV_FindRecord $h $key]
                for {set i 0} {$i < 20} {incr i} {
                    JOV_NextRecord $h
                    getters $h
                }
            }
            count-name - count-zip { incr found [expr {[JOV_GetCount $h $key] > 0}] }
            default {
                incr found [JOV_FindRecord $h $key]
                getters $h
            }
        }
    }
    return $found
}
# Under callgrind started with --instr-atstart=no, only the run is counted.
proc instrument {state} {
    if {[info exists ::env(JOV_PROFILE_TOGGLE)]} { exec callgrind_control --instr=$state [pid] >/dev/null 2>/dev/null }
}
instrument on
set found [run $h $row $keys]
instrument off
puts "$row: $found of [llength $keys] keys found"
