# Runs every *.test file of this folder, in this interpreter, against the
# library named by $env(JOV_LIB); exits non-zero when a test failed.
package require tcltest 2
namespace import ::tcltest::*
configure -testdir [file dirname [file normalize [info script]]] -singleproc 1 {*}$argv
set ::jovFailed 0
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    incr ::jovFailed $numTests(Failed)
}
runAllTests
exit [expr {$::jovFailed > 0}]
