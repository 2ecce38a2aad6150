// jov::calls and jov::basecall, in C (see calls.cpp).
#ifndef JOV_WRAP_CALLS_H
#define JOV_WRAP_CALLS_H

#include <tcl.h>

// Creates ::jov::calls and ::jov::basecall in the interpreter.
void JovCreateCallsCommands(Tcl_Interp *interp);

#endif  // JOV_WRAP_CALLS_H
