// jov::nameparts: the two fields of the current record line that the getters
// do not hand out, the middle initial (field 2) and the name suffix (field 4),
// as a dict {mi TEXT suffix TEXT}. Like jov::record, the package adds it
// (static package Jovhelpers), not Jov_Init.
//
//   jov::nameparts handle
#include "nameparts.h"

#include <cstdint>
#include <cstring>

#include "helpers.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

// Whether text points into the object's record buffer: a field of the line
// rather than the shared empty text of a field the line lacks.
bool InRecord(const JOV &object, const char *text) {
  const uintptr_t begin = (uintptr_t)object.record, end = begin + sizeof object.record;
  return (uintptr_t)text >= begin && (uintptr_t)text < end;
}

// The field that the split line holds between two handed-out fields: the
// split ended `before` with a NUL where its comma was, stepped over the
// field and its comma, and began `after` behind them. The field is read only
// when `after` is there: past the end of a shorter line the buffer holds
// what an earlier line left.
Tcl_Obj *FieldBetween(const JOV &object, const char *before, const char *after) {
  if (!InRecord(object, before) || !InRecord(object, after)) return Tcl_NewObj();
  const char *start = before + std::strlen(before) + 1;
  if (after <= start) return Tcl_NewObj();
  return NewRecordTextObj(start, (int)(after - 1 - start));
}

int NamePartsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 2) return JovWrongArgs(interp, "jov::nameparts handle");
  BindingLock lock;
  JOV *db = JovOpenObject(interp, Tcl_GetString(objv[1]));
  if (!db) return TCL_ERROR;
  ObjectInUse use(db);
  Tcl_Obj *pairs[4] = {Tcl_NewStringObj("mi", 2), FieldBetween(*db, db->lname, db->fname),
                       Tcl_NewStringObj("suffix", 6), FieldBetween(*db, db->fname, db->dob)};
  Tcl_SetObjResult(interp, Tcl_NewListObj(4, pairs));
  return TCL_OK;
}

}  // namespace

void JovCreateNamePartsCommand(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::nameparts", NamePartsCmd, nullptr, nullptr);
}
