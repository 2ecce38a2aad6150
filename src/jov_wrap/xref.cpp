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

#include "commands.h"
#include "jovlib.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

const char kUsage[] = "wrong # args: should be \"jov::xref handle callsign\"";

int Fail(Tcl_Interp *interp, const char *handle, const char *code, const char *before,
         const char *after) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s\"%s\"%s", before, handle, after));
  Tcl_SetErrorCode(interp, "JOV", code, handle, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

int XrefCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 3) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(kUsage, -1));
    Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", static_cast<char *>(nullptr));
    return TCL_ERROR;
  }
  const char *handle = Tcl_GetString(objv[1]);
  BindingLock lock;
  JOV *db = JovLiveObject(handle);
  if (!db) return Fail(interp, handle, "HANDLE", "invalid callbook handle ", "");
  if (!db->getJOVvalid())
    return Fail(interp, handle, "NOTOPEN", "callbook ",
                " is not open: its files are in neither /mnt/cdrom/callbk/ nor /cdrom/callbk/");
  // FindRecord leaves found at -1 and the referred callsign in record after
  // a cross-reference line; only the callsign search finds such lines.
  db->FindRecord(Tcl_GetString(objv[2]));
  const bool crossRef = db->dbType == 'c' && db->found == -1;
  const char *now = crossRef ? db->record : "";
  Tcl_SetObjResult(interp, NewRecordTextObj(now, (int)std::strlen(now)));
  return TCL_OK;
}

}  // namespace

void JovCreateXrefCommand(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::xref", XrefCmd, nullptr, nullptr);
}
