// jov::xref, the cross-reference lookup: whether a callsign is a former one
// and the callsign it now refers to. Like jov::record, the package adds it
// (static package Jovhelpers), not Jov_Init.
//
//   jov::xref handle callsign
//
// searches the callsign database of handle for callsign, as JOV_FindRecord
// does, and gives the callsign that the key's cross-reference line refers to,
// or an empty text when the key finds a record of its own or nothing.
#include "xref.h"

#include <cstring>

#include "helpers.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

int XrefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 3) return JovWrongArgs(interp, "jov::xref handle callsign");
  BindingLock lock;
  JOV *db = JovOpenObject(interp, Tcl_GetString(objv[1]));
  if (!db) return TCL_ERROR;
  const char *key = Tcl_GetString(objv[2]);
  ObjectInUse use(db);
  // FindRecord leaves found at -1 and the referred callsign in record after
  // a cross-reference line; only the callsign search finds such lines.
  db->FindRecord(key);
  const bool crossRef = db->dbType == 'c' && db->found == -1;
  const char *now = crossRef ? db->record : "";
  Tcl_SetObjResult(interp, NewRecordTextObj(now, (int)std::strlen(now)));
  return TCL_OK;
}

}  // namespace

void JovCreateXrefCommand(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::xref", XrefCmd, nullptr, nullptr);
}
