// The helper commands' one way in. Every helper of the package written in C
// (jov::record, jov::xref, ...) checks its words and its handle through these
// functions, so that the helpers share their messages, and jov::Check hands
// the same errors to the helpers written in Tcl (library/jov.tcl).
#ifndef JOV_WRAP_HELPERS_H
#define JOV_WRAP_HELPERS_H

#include <tcl.h>

class JOV;

// The live object that a handle text names, or null: a text that does not
// decode, "NULL", or an object that is gone. Call with the binding lock held.
JOV *JovLiveObject(const char *handle);

// The live object whose files were opened that a handle text names; else
// null, with the helpers' error set: "invalid callbook handle "H"" (error
// code JOV HANDLE H) or "callbook "H" is not open: ..." (JOV NOTOPEN H).
// Call with the binding lock held.
JOV *JovOpenObject(Tcl_Interp *interp, const char *handle);

// Sets the error "wrong # args: should be "USAGE"" (error code TCL
// WRONGARGS); gives TCL_ERROR.
int JovWrongArgs(Tcl_Interp *interp, const char *usage);

// Creates ::jov::Check, with which the Tcl helpers fail as the C ones do:
//   jov::Check handle            nothing when handle names a live object whose
//                                files were opened, else the helpers' error
//   jov::Check -invalid handle   the invalid-handle error, whatever handle names
void JovCreateCheckCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_HELPERS_H
