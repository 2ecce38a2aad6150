# Runs every *.test file of this folder, in this interpreter, against the
# package found first on the library path (TCLLIBPATH names the build folder);
# exits non-zero when a test failed or a test file stopped with an error.
package require tcltest 2
namespace import ::tcltest::*
configure -testdir [file dirname [file normalize [info script]]] -singleproc 1 {*}$argv
set ::jovFailed 0
proc ::tcltest::cleanupTestsHook {} {
    variable numTests
    incr ::jovFailed $numTests(Failed)
}
set fileErrors [runAllTests]
exit [expr {$fileErrors || $::jovFailed > 0}]
