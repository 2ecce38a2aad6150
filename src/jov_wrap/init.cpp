// The entry point of libjov.so. Jov_Init (load ... Jov), the only symbol of
// the binding that it exports, registers the commands and the type
// equivalences, and makes the helpers written in C available as the static
// package Jovhelpers (helpers_init.cpp), which the package loads (load {}
// Jovhelpers) beside its Tcl helpers: they are no part of Jov_Init's command
// set.
#include <tcl.h>

#include "commands.h"
#include "handles.h"
#include "helpers_init.h"
#include "lock.h"
#include "methods.h"
#include "objects.h"

namespace {

struct Command {
  const char *name;
  Tcl_CmdProc *proc;
};

// In the order Jov_Init registers them.
const Command kCommands[] = {
    {"new_JOV", _wrap_new_JOV},
    {"delete_JOV", _wrap_delete_JOV},
#define JOV_METHOD_REGISTRATION(name, result, words, arguments) {"JOV_" #name, _wrap_JOV_##name},
    JOV_METHODS(JOV_METHOD_REGISTRATION)
#undef JOV_METHOD_REGISTRATION
        {"JOV", TclJOVCmd},
};

// Type name and equivalent, in registration order. With "_JOV" -> "_class_JOV",
// a handle tagged "_class_JOV_p" is accepted wherever "_JOV_p" is expected.
const char *const kEquivalences[][2] = {
    {"_signed_long", "_long"}, {"_JOV", "_class_JOV"},        {"_long", "_unsigned_long"},
    {"_long", "_signed_long"}, {"_class_JOV", "_JOV"},        {"_unsigned_long", "_long"},
    {"_signed_int", "_int"},   {"_unsigned_short", "_short"}, {"_signed_short", "_short"},
    {"_unsigned_int", "_int"}, {"_short", "_unsigned_short"}, {"_short", "_signed_short"},
    {"_int", "_unsigned_int"}, {"_int", "_signed_int"},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int Jov_Init(Tcl_Interp *interp) {
  if (!interp) return 1;
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  BindingLock lock;
  for (const Command &command : kCommands) {
    Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
  }
  for (const auto &pair : kEquivalences) {
    // The registry keeps these pointers for the life of the process and never
    // writes through them.
    Handle_RegisterMapping(const_cast<char *>(pair[0]), const_cast<char *>(pair[1]), nullptr);
  }
  JovRegisterHelpers();
  return TCL_OK;
}
