// Record text as scripts get it. The data files hold UTF-8, but a file may
// hold any bytes: valid UTF-8 characters pass as they are, and every byte
// that is not part of one (a stray Latin-1 letter, a surrogate, an overlong
// form) is taken as the ISO-8859-1 character of its value, so that every
// string handed to Tcl is a valid one and no byte is lost.
#ifndef JOV_WRAP_TCL_TEXT_H
#define JOV_WRAP_TCL_TEXT_H

#include <tcl.h>

#include <cstddef>
#include <string>

#include "utf8.h"

// The text with each byte that is not part of a valid character replaced by
// the UTF-8 form of the ISO-8859-1 character of its value.
std::string ValidUtf8Of(const char *text, size_t length);

// A new value holding the text as scripts get it.
Tcl_Obj *NewRecordTextObj(const char *text, int length);

// Sets the interpreter's result to the text as scripts get it (copied).
void SetRecordTextResult(Tcl_Interp *interp, const char *text);

#endif  // JOV_WRAP_TCL_TEXT_H
