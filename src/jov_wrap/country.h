// jov::country, in C (see country.cpp).
#ifndef JOV_WRAP_COUNTRY_H
#define JOV_WRAP_COUNTRY_H

#include <tcl.h>

// Creates ::jov::country in the interpreter (and the namespace jov if needed).
void JovCreateCountryCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_COUNTRY_H
