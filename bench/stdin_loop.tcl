# bench/stdin_loop.tcl PACKAGE_DIR CALLSIGN_DATABASE KEYS   (bench/stdin.sh runs it)
#
# The lookups of `jovlookup --stdin --format csv` made in one Tcl loop, as a
# script would make them: the keys read from the file, each looked up with
# JOV_FindRecord, the summary of each record found written to standard output.
lassign $argv packageDir database keysFile
set auto_path [linsert $auto_path 0 $packageDir]
package require jov
set f [open $keysFile]
set keys [split [string trimright [read $f] \n] \n]
close $f
set handle [new_JOV $database]
if {![JOV_getJOVvalid $handle]} {
    puts stderr "stdin_loop: $database is in neither /mnt/cdrom/callbk/ nor /cdrom/callbk/"
    exit 2
}
foreach key $keys {
    if {[JOV_FindRecord $handle $key]} {
        puts [JOV_CSV_Record $handle]
    }
}
