// The procedural commands and the frame they share with the object commands.
#ifndef JOV_WRAP_COMMANDS_H
#define JOV_WRAP_COMMANDS_H

#include <tcl.h>

#include "methods.h"

class JOV;

#define JOV_COMMAND_PROC(name) \
  int _wrap_##name(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])

// What Tcl calls: each takes the binding lock for the whole command.
JOV_COMMAND_PROC(new_JOV);
JOV_COMMAND_PROC(delete_JOV);
#define JOV_METHOD_PROC_DECLARATION(name, result, words, arguments) JOV_COMMAND_PROC(JOV_##name);
JOV_METHODS(JOV_METHOD_PROC_DECLARATION)
#undef JOV_METHOD_PROC_DECLARATION

// The same commands for callers that already hold the lock: new_JOV's words,
// and a method's words with the handle in word 1.
int JovNewObject(Tcl_Interp *interp, int argc, const char *argv[]);
int JovRunMethod(MethodId id, ClientData clientData, Tcl_Interp *interp, int argc,
                 const char *argv[]);

// A method on an object known to be live (an object command's own): the word
// count, then the operation.
int JovRunMethodOn(MethodId id, JOV *object, Tcl_Interp *interp, int argc, const char *argv[]);

// Sets a fixed message as the result, kept by pointer (TCL_STATIC: Tcl never
// writes through it); gives TCL_ERROR.
int Fail(Tcl_Interp *interp, const char *message);

#endif  // JOV_WRAP_COMMANDS_H
