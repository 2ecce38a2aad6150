// jov::csv, in C (see csv.cpp).
#ifndef JOV_WRAP_CSV_H
#define JOV_WRAP_CSV_H

#include <tcl.h>

// Creates ::jov::csv in the interpreter.
void JovCreateCsvCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_CSV_H
