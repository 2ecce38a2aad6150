// The engine's FindRecord, timed inside the Tcl process that times the
// commands: a Tcl extension of the bench's own, so that "JOV_FindRecord from
// Tcl" and "FindRecord itself" are measured side by side, batch by batch, on
// the same keys and under the same load.
//
//   jovengine finds BASE KEYS   opens BASE once (kept open), runs FindRecord
//                               for each key of the list, gives the
//                               microseconds spent.
#include <tcl.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jovlib.h"

namespace {

std::map<std::string, std::unique_ptr<JOV>> gOpen;

JOV *Opened(const std::string &base) {
  auto &db = gOpen[base];
  if (!db) db = std::make_unique<JOV>(base.c_str());
  return db->getJOVvalid() ? db.get() : nullptr;
}

int EngineCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 4 || std::string(Tcl_GetString(objv[1])) != "finds") {
    Tcl_WrongNumArgs(interp, 1, objv, "finds base keys");
    return TCL_ERROR;
  }
  JOV *db = Opened(Tcl_GetString(objv[2]));
  if (!db) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot open %s", Tcl_GetString(objv[2])));
    return TCL_ERROR;
  }
  int count;
  Tcl_Obj **keys;
  if (Tcl_ListObjGetElements(interp, objv[3], &count, &keys) != TCL_OK) return TCL_ERROR;
  // The texts first, so that only the searches are timed.
  std::vector<const char *> texts;
  for (int i = 0; i < count; ++i) texts.push_back(Tcl_GetString(keys[i]));
  const auto start = std::chrono::steady_clock::now();
  int found = 0;
  for (const char *key : texts) found += db->FindRecord(key);
  const auto spent = std::chrono::steady_clock::now() - start;
  (void)found;
  Tcl_SetObjResult(
      interp,
      Tcl_NewWideIntObj(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()));
  return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Jovengine_Init(Tcl_Interp *interp) {
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "jovengine", EngineCmd, nullptr, nullptr);
  return TCL_OK;
}
