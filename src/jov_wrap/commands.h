// The procedural commands, shared with the object commands that forward to them.
#ifndef JOV_WRAP_COMMANDS_H
#define JOV_WRAP_COMMANDS_H

#include <tcl.h>

class JOV;

#define JOV_COMMAND_PROC(name) \
  int _wrap_##name(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])

JOV_COMMAND_PROC(new_JOV);
JOV_COMMAND_PROC(delete_JOV);
JOV_COMMAND_PROC(JOV_getJOVvalid);
JOV_COMMAND_PROC(JOV_FindRecord);
JOV_COMMAND_PROC(JOV_NextRecord);
JOV_COMMAND_PROC(JOV_ReadRec);
JOV_COMMAND_PROC(JOV_GetCount);
JOV_COMMAND_PROC(JOV_GetCall);
JOV_COMMAND_PROC(JOV_GetLname);
JOV_COMMAND_PROC(JOV_GetFname);
JOV_COMMAND_PROC(JOV_GetDOB);
JOV_COMMAND_PROC(JOV_GetEFdate);
JOV_COMMAND_PROC(JOV_GetEXPdate);
JOV_COMMAND_PROC(JOV_GetStreet);
JOV_COMMAND_PROC(JOV_GetCity);
JOV_COMMAND_PROC(JOV_GetState);
JOV_COMMAND_PROC(JOV_GetZIP);
JOV_COMMAND_PROC(JOV_GetOPclass);
JOV_COMMAND_PROC(JOV_GetPriorCall);
JOV_COMMAND_PROC(JOV_GetPriorClass);
JOV_COMMAND_PROC(JOV_CSV_Record);
JOV_COMMAND_PROC(JOV_Fmt_Record);

// Destroys an object that the binding made and has not yet destroyed, and
// forgets it; does nothing for any other pointer (null included).
void JovDestroyObject(JOV *object);

#endif  // JOV_WRAP_COMMANDS_H
