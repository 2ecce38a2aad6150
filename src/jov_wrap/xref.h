// jov::xref, in C (see xref.cpp).
#ifndef JOV_WRAP_XREF_H
#define JOV_WRAP_XREF_H

#include <tcl.h>

// Creates ::jov::xref in the interpreter (and the namespace jov if needed).
void JovCreateXrefCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_XREF_H
