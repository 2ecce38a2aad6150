// jov::nameparts, in C (see nameparts.cpp).
#ifndef JOV_WRAP_NAMEPARTS_H
#define JOV_WRAP_NAMEPARTS_H

#include <tcl.h>

// Creates ::jov::nameparts in the interpreter.
void JovCreateNamePartsCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_NAMEPARTS_H
