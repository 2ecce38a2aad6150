// The class command JOV, the object commands it creates, and their delete procedure.
#ifndef JOV_WRAP_OBJECTS_H
#define JOV_WRAP_OBJECTS_H

#include <tcl.h>

int TclJOVCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
int TclJOVMethodCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
void TclDeleteJOV(ClientData clientData);

#endif  // JOV_WRAP_OBJECTS_H
