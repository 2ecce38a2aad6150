// jov::record, in C (see record.cpp).
#ifndef JOV_WRAP_RECORD_H
#define JOV_WRAP_RECORD_H

#include <tcl.h>

// Creates ::jov::record in the interpreter (and the namespace jov if needed).
void JovCreateRecordCommand(Tcl_Interp *interp);

#endif  // JOV_WRAP_RECORD_H
