// jov::calls, a command per call list (as "sqlite3 db FILE" makes one),
// jov::basecall, the home call of a stroked callsign, and jov::iscall, the
// shape of a plain callsign. Like jov::record, the package adds them (static
// package Jovhelpers), not Jov_Init.
//
//   jov::calls NAME SOURCE
//   NAME partial FRAGMENT ?-limit N?
//   NAME match PATTERN ?-limit N?
//   NAME near CALL ?-limit N?
//   NAME size
//   jov::basecall TEXT
//   jov::iscall TEXT
//
// A call list is never changed once open; the commands hold the binding lock
// as every command of the binding does.
#include "calls.h"

#include <memory>
#include <string>

#include "basecall.h"
#include "call_list.h"
#include "helpers.h"
#include "lock.h"

namespace {

using jovcalls::CallList;
using jovcalls::Query;

int Error(Tcl_Interp *interp, const std::string &message, const char *code) {
  Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), (int)message.size()));
  Tcl_SetErrorCode(interp, "JOV", "CALLS", code, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

// The -limit option after a search's query, if any: 0 for none.
int ParseLimit(Tcl_Interp *interp, Tcl_Obj *const words[], int count, size_t *limit) {
  *limit = 0;
  if (count == 0) return TCL_OK;
  if (std::string(Tcl_GetString(words[0])) != "-limit") {
    Tcl_SetObjResult(interp,
                     Tcl_ObjPrintf("bad option \"%s\": must be -limit", Tcl_GetString(words[0])));
    Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "option", Tcl_GetString(words[0]),
                     static_cast<char *>(nullptr));
    return TCL_ERROR;
  }
  if (count != 2) return TCL_CONTINUE;  // the caller says what the words should be
  Tcl_WideInt n;
  if (Tcl_GetWideIntFromObj(nullptr, words[1], &n) != TCL_OK || n < 0) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad limit \"%s\": must be a non-negative integer",
                                           Tcl_GetString(words[1])));
    Tcl_SetErrorCode(interp, "JOV", "CALLS", "LIMIT", static_cast<char *>(nullptr));
    return TCL_ERROR;
  }
  *limit = (size_t)n;
  return TCL_OK;
}

int ListCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  static const char *const kSubcommands[] = {"match", "near", "partial", "size", nullptr};
  enum { kMatch, kNear, kPartial, kSize };
  const CallList *list = static_cast<const CallList *>(data);
  BindingLock lock;
  if (objc < 2)
    return JovWrongArgs(interp,
                        (std::string(Tcl_GetString(objv[0])) + " subcommand ?arg ...?").c_str());
  int which;
  if (Tcl_GetIndexFromObj(interp, objv[1], kSubcommands, "subcommand", 0, &which) != TCL_OK)
    return TCL_ERROR;
  if (which == kSize) {
    if (objc != 2)
      return JovWrongArgs(interp, (std::string(Tcl_GetString(objv[0])) + " size").c_str());
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(list->Size()));
    return TCL_OK;
  }
  const char *argument = which == kMatch ? "pattern" : which == kNear ? "callsign" : "fragment";
  const std::string usage = std::string(Tcl_GetString(objv[0])) + " " + kSubcommands[which] + " " +
                            argument + " ?-limit N?";
  if (objc < 3) return JovWrongArgs(interp, usage.c_str());
  size_t limit;
  int status = ParseLimit(interp, objv + 3, objc - 3, &limit);
  if (status == TCL_CONTINUE) return JovWrongArgs(interp, usage.c_str());
  if (status != TCL_OK) return status;

  int length;
  const char *text = Tcl_GetStringFromObj(objv[2], &length);
  const Query kind = which == kMatch  ? Query::kPattern
                     : which == kNear ? Query::kCall
                                      : Query::kFragment;
  std::string query;
  std::string problem = jovcalls::CheckQuery(kind, std::string_view(text, (size_t)length), &query);
  if (!problem.empty()) return Error(interp, problem, "QUERY");
  std::vector<uint32_t> ids = which == kMatch  ? list->Match(query, limit)
                              : which == kNear ? list->Near(query, limit)
                                               : list->Partial(query, limit);
  Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
  for (uint32_t id : ids) {
    std::string_view call = list->Call(id);
    Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(call.data(), (int)call.size()));
  }
  Tcl_SetObjResult(interp, result);
  return TCL_OK;
}

void DeleteList(ClientData data) { delete static_cast<CallList *>(data); }

int CallsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 3) return JovWrongArgs(interp, "jov::calls NAME SOURCE");
  BindingLock lock;
  std::string error;
  std::unique_ptr<CallList> list = jovcalls::OpenSource(Tcl_GetString(objv[2]), &error);
  if (!list) return Error(interp, error, "OPEN");
  if (!Tcl_CreateObjCommand(interp, Tcl_GetString(objv[1]), ListCmd, list.get(), DeleteList))
    return Error(interp,
                 std::string("cannot make a command named \"") + Tcl_GetString(objv[1]) + "\"",
                 "NAME");
  list.release();  // the command's deletion frees it
  return TCL_OK;
}

int BasecallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 2) return JovWrongArgs(interp, "jov::basecall TEXT");
  int length;
  const char *text = Tcl_GetStringFromObj(objv[1], &length);
  std::string base = jovcalls::BaseCall(std::string_view(text, (size_t)length));
  Tcl_SetObjResult(interp, Tcl_NewStringObj(base.data(), (int)base.size()));
  return TCL_OK;
}

int IsCallCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 2) return JovWrongArgs(interp, "jov::iscall TEXT");
  int length;
  const char *text = Tcl_GetStringFromObj(objv[1], &length);
  Tcl_SetObjResult(
      interp, Tcl_NewBooleanObj(jovcalls::IsPlainCallsign(std::string_view(text, (size_t)length))));
  return TCL_OK;
}

}  // namespace

void JovCreateCallsCommands(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::calls", CallsCmd, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, "::jov::basecall", BasecallCmd, nullptr, nullptr);
  Tcl_CreateObjCommand(interp, "::jov::iscall", IsCallCmd, nullptr, nullptr);
}
