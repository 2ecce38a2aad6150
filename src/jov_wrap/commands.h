// The procedural commands, shared with the object commands that forward to them.
#ifndef JOV_WRAP_COMMANDS_H
#define JOV_WRAP_COMMANDS_H

#include <tcl.h>

class JOV;

// _wrap_NAME is what Tcl calls: it takes the binding lock and runs _run_NAME,
// the command itself, which the class and object commands also run under the
// lock they already hold.
#define JOV_COMMAND_PROC(name) \
  int _wrap_##name(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
#define JOV_COMMAND_BODY(name) \
  int _run_##name(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
#define JOV_COMMAND(name) \
  JOV_COMMAND_PROC(name); \
  JOV_COMMAND_BODY(name)

JOV_COMMAND(new_JOV);
JOV_COMMAND(delete_JOV);
JOV_COMMAND(JOV_getJOVvalid);
JOV_COMMAND(JOV_FindRecord);
JOV_COMMAND(JOV_NextRecord);
JOV_COMMAND(JOV_ReadRec);
JOV_COMMAND(JOV_GetCount);
JOV_COMMAND(JOV_GetCall);
JOV_COMMAND(JOV_GetLname);
JOV_COMMAND(JOV_GetFname);
JOV_COMMAND(JOV_GetDOB);
JOV_COMMAND(JOV_GetEFdate);
JOV_COMMAND(JOV_GetEXPdate);
JOV_COMMAND(JOV_GetStreet);
JOV_COMMAND(JOV_GetCity);
JOV_COMMAND(JOV_GetState);
JOV_COMMAND(JOV_GetZIP);
JOV_COMMAND(JOV_GetOPclass);
JOV_COMMAND(JOV_GetPriorCall);
JOV_COMMAND(JOV_GetPriorClass);
JOV_COMMAND(JOV_CSV_Record);
JOV_COMMAND(JOV_Fmt_Record);

// Destroys an object that the binding made and has not yet destroyed, and
// forgets it; does nothing for any other pointer (null included). The caller
// holds the binding lock.
void JovDestroyObject(JOV *object);

#endif  // JOV_WRAP_COMMANDS_H
