// The class command JOV, the object commands and their delete procedure.
#include "objects.h"

int TclJOVCmd(ClientData, Tcl_Interp *, int, const char *[]) { return TCL_ERROR; }
int TclJOVMethodCmd(ClientData, Tcl_Interp *, int, const char *[]) { return TCL_ERROR; }
void TclDeleteJOV(ClientData) {}
