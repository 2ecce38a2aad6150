// The helper commands' one way in (see helpers.h).
#include "helpers.h"

#include <cstring>

#include "handles.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"

namespace {

int InvalidHandle(Tcl_Interp *interp, const char *handle) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid callbook handle \"%s\"", handle));
  // Tcl_SetErrorCode takes a variable argument list, which ends at a null pointer. The handle is a
  // list element of its own, so scripts can read it back whole.
  Tcl_SetErrorCode(interp, "JOV", "HANDLE", handle, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

int NotOpen(Tcl_Interp *interp, const char *handle) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("callbook \"%s\" is not open: its files are in neither "
                                         "/mnt/cdrom/callbk/ nor /cdrom/callbk/",
                                         handle));
  Tcl_SetErrorCode(interp, "JOV", "NOTOPEN", handle, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

int CheckCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  // The option counts only among three words: "jov::Check -invalid" has two, so there "-invalid"
  // is itself checked as a handle.
  const bool invalid = objc == 3 && std::strcmp(Tcl_GetString(objv[1]), "-invalid") == 0;
  if (objc != 2 && !invalid) return JovWrongArgs(interp, "jov::Check ?-invalid? handle");
  const char *handle = Tcl_GetString(objv[objc - 1]);
  // Needs no lock, as the text is only quoted, never decoded.
  if (invalid) return InvalidHandle(interp, handle);
  BindingLock lock;
  return JovOpenObject(interp, handle) ? TCL_OK : TCL_ERROR;
}

}  // namespace

JOV *JovLiveObject(const char *handle) {
  void *pointer = nullptr;
  if (!HandleDecode(handle, &pointer)) return nullptr;
  // A null pointer is never in the record, so it fails here. The wait may let the lock go, hence
  // JovAwaitObject looks the object up again afterwards.
  return HandleLiveHas(pointer) && JovAwaitObject(pointer) ? static_cast<JOV *>(pointer) : nullptr;
}

JOV *JovOpenObject(Tcl_Interp *interp, const char *handle) {
  JOV *object = JovLiveObject(handle);
  if (!object) {
    InvalidHandle(interp, handle);
    return nullptr;
  }
  // Asked only of an object found live, since the call reads its memory.
  if (!object->getJOVvalid()) {
    NotOpen(interp, handle);
    return nullptr;
  }
  return object;
}

int JovWrongArgs(Tcl_Interp *interp, const char *usage) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: should be \"%s\"", usage));
  Tcl_SetErrorCode(interp, "TCL", "WRONGARGS", static_cast<char *>(nullptr));
  return TCL_ERROR;
}

void JovCreateCheckCommand(Tcl_Interp *interp) {
  // Tcl creates the ::jov namespace if it does not exist yet.
  Tcl_CreateObjCommand(interp, "::jov::Check", CheckCmd, nullptr, nullptr);
}
