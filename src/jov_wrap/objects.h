// The class command JOV, the object commands it creates, and their delete procedure.
#ifndef JOV_WRAP_OBJECTS_H
#define JOV_WRAP_OBJECTS_H

#include <tcl.h>

int TclJOVCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
int TclJOVMethodCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
void TclDeleteJOV(ClientData clientData);

class JOV;

// Marks every object command that refers to this object as referring to a
// destroyed one; called whenever the binding destroys an object.
void JovObjectDestroyed(const JOV *object);

// Whether the client data handed to a procedural command's procedure says that
// the calling object command's object is gone.
bool JovIsDeadObject(ClientData clientData);

#endif  // JOV_WRAP_OBJECTS_H
