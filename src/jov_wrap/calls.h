// jov::calls, jov::basecall and jov::iscall, in C (see calls.cpp).
#ifndef JOV_WRAP_CALLS_H
#define JOV_WRAP_CALLS_H

#include <tcl.h>

// Creates ::jov::calls, ::jov::basecall and ::jov::iscall in the interpreter.
void JovCreateCallsCommands(Tcl_Interp *interp);

#endif  // JOV_WRAP_CALLS_H
