// Jov_Init, the command frame and the procedural commands.
//
// Every command that takes a handle runs one frame: the word count, then the
// handle (which must decode and name an object this binding made and has not
// destroyed), then one engine operation, then its result as decimal text or as
// a copied text. The commands differ only in their row of kObjectCommands.
#include "commands.h"

#include <cstdio>
#include <new>

#include "handles.h"
#include "jovlib.h"
#include "lock.h"
#include "objects.h"

Tcl_Mutex jovBindingMutex;

namespace {

char kTag[] = "_JOV_p";

// Tcl keeps a TCL_STATIC result by pointer and never writes through it, so the
// fixed texts can stay constant.
int Fail(Tcl_Interp *interp, const char *message) {
  Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
  return TCL_ERROR;
}

// The type-error message followed by the offending word, as written.
int FailWithWord(Tcl_Interp *interp, const char *message, const char *word) {
  Fail(interp, message);
  Tcl_AppendResult(interp, word, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

void SetInteger(Tcl_Interp *interp, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  Tcl_SetResult(interp, text, TCL_VOLATILE);
}

// Texts from the engine point into the object or its static buffers, which
// the next search, step or summary overwrites: the interpreter copies them.
void SetText(Tcl_Interp *interp, char *text) { Tcl_SetResult(interp, text, TCL_VOLATILE); }

// ---------------------------------------------------------------------------
// The frame.

struct Frame {
  int words;  // exact, command word included
  const char *wrongCount;
  const char *typeError;
};

enum class NullHandle { Refuse, Accept };

// Steps 1 and 2: the word count, then the handle. A handle that decodes but
// names no live object (a made-up address, a destroyed object, or "NULL"
// where an object is needed) is refused exactly like text that does not
// decode, so no operation ever runs on memory that is not an object.
// An object command whose object is gone says so through the client data, since
// its handle text may by now name a newer object at the same address.
int TakeObject(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[],
               const Frame &frame, NullHandle null, JOV **object) {
  if (argc != frame.words) return Fail(interp, frame.wrongCount);
  void *pointer = nullptr;
  bool decoded = Handle_GetPtr(const_cast<char *>(argv[1]), &pointer, kTag) == nullptr;
  bool usable = !JovIsDeadObject(clientData) &&
                (HandleLiveHas(pointer) || (pointer == nullptr && null == NullHandle::Accept));
  if (!decoded || !usable) return FailWithWord(interp, frame.typeError, argv[1]);
  *object = static_cast<JOV *>(pointer);
  return TCL_OK;
}

// Step 4, for each kind of operation. Each sets the interpreter's result.
using Operation = void (*)(Tcl_Interp *interp, JOV *object, const char *argv[]);

template <int (JOV::*operation)()>
void IntegerResult(Tcl_Interp *interp, JOV *object, const char *[]) {
  SetInteger(interp, (object->*operation)());
}

// The key is word 2, passed on unexamined.
template <int (JOV::*operation)(const char *)>
void KeyedIntegerResult(Tcl_Interp *interp, JOV *object, const char *argv[]) {
  SetInteger(interp, (object->*operation)(argv[2]));
}

template <char *(JOV::*operation)()>
void TextResult(Tcl_Interp *interp, JOV *object, const char *[]) {
  SetText(interp, (object->*operation)());
}

struct ObjectCommand {
  Frame frame;
  Operation operate;
};

enum CommandId {
  kGetJOVvalid,
  kFindRecord,
  kNextRecord,
  kReadRec,
  kGetCount,
  kGetCall,
  kGetLname,
  kGetFname,
  kGetDOB,
  kGetEFdate,
  kGetEXPdate,
  kGetStreet,
  kGetCity,
  kGetState,
  kGetZIP,
  kGetOPclass,
  kGetPriorCall,
  kGetPriorClass,
  kCSVRecord,
  kFmtRecord,
  kObjectCommandCount
};

// In CommandId order.
const ObjectCommand kObjectCommands[] = {
    {{2, "Wrong # args. JOV_getJOVvalid { JOV * } ",
      "Type error in argument 1 of JOV_getJOVvalid. Expected _JOV_p, received "},
     IntegerResult<&JOV::getJOVvalid>},
    {{3, "Wrong # args. JOV_FindRecord { JOV * } { char * } ",
      "Type error in argument 1 of JOV_FindRecord. Expected _JOV_p, received "},
     KeyedIntegerResult<&JOV::FindRecord>},
    {{2, "Wrong # args. JOV_NextRecord { JOV * } ",
      "Type error in argument 1 of JOV_NextRecord. Expected _JOV_p, received "},
     IntegerResult<&JOV::NextRecord>},
    {{2, "Wrong # args. JOV_ReadRec { JOV * } ",
      "Type error in argument 1 of JOV_ReadRec. Expected _JOV_p, received "},
     IntegerResult<&JOV::ReadRec>},
    {{3, "Wrong # args. JOV_GetCount { JOV * } { char * } ",
      "Type error in argument 1 of JOV_GetCount. Expected _JOV_p, received "},
     KeyedIntegerResult<&JOV::GetCount>},
    {{2, "Wrong # args. JOV_GetCall { JOV * } ",
      "Type error in argument 1 of JOV_GetCall. Expected _JOV_p, received "},
     TextResult<&JOV::GetCall>},
    {{2, "Wrong # args. JOV_GetLname { JOV * } ",
      "Type error in argument 1 of JOV_GetLname. Expected _JOV_p, received "},
     TextResult<&JOV::GetLname>},
    {{2, "Wrong # args. JOV_GetFname { JOV * } ",
      "Type error in argument 1 of JOV_GetFname. Expected _JOV_p, received "},
     TextResult<&JOV::GetFname>},
    {{2, "Wrong # args. JOV_GetDOB { JOV * } ",
      "Type error in argument 1 of JOV_GetDOB. Expected _JOV_p, received "},
     TextResult<&JOV::GetDOB>},
    {{2, "Wrong # args. JOV_GetEFdate { JOV * } ",
      "Type error in argument 1 of JOV_GetEFdate. Expected _JOV_p, received "},
     TextResult<&JOV::GetEFdate>},
    {{2, "Wrong # args. JOV_GetEXPdate { JOV * } ",
      "Type error in argument 1 of JOV_GetEXPdate. Expected _JOV_p, received "},
     TextResult<&JOV::GetEXPdate>},
    {{2, "Wrong # args. JOV_GetStreet { JOV * } ",
      "Type error in argument 1 of JOV_GetStreet. Expected _JOV_p, received "},
     TextResult<&JOV::GetStreet>},
    {{2, "Wrong # args. JOV_GetCity { JOV * } ",
      "Type error in argument 1 of JOV_GetCity. Expected _JOV_p, received "},
     TextResult<&JOV::GetCity>},
    {{2, "Wrong # args. JOV_GetState { JOV * } ",
      "Type error in argument 1 of JOV_GetState. Expected _JOV_p, received "},
     TextResult<&JOV::GetState>},
    {{2, "Wrong # args. JOV_GetZIP { JOV * } ",
      "Type error in argument 1 of JOV_GetZIP. Expected _JOV_p, received "},
     TextResult<&JOV::GetZIP>},
    {{2, "Wrong # args. JOV_GetOPclass { JOV * } ",
      "Type error in argument 1 of JOV_GetOPclass. Expected _JOV_p, received "},
     TextResult<&JOV::GetOPclass>},
    {{2, "Wrong # args. JOV_GetPriorCall { JOV * } ",
      "Type error in argument 1 of JOV_GetPriorCall. Expected _JOV_p, received "},
     TextResult<&JOV::GetPriorCall>},
    {{2, "Wrong # args. JOV_GetPriorClass { JOV * } ",
      "Type error in argument 1 of JOV_GetPriorClass. Expected _JOV_p, received "},
     TextResult<&JOV::GetPriorClass>},
    {{2, "Wrong # args. JOV_CSV_Record { JOV * } ",
      "Type error in argument 1 of JOV_CSV_Record. Expected _JOV_p, received "},
     TextResult<&JOV::CSV_Record>},
    {{2, "Wrong # args. JOV_Fmt_Record { JOV * } ",
      "Type error in argument 1 of JOV_Fmt_Record. Expected _JOV_p, received "},
     TextResult<&JOV::Fmt_Record>},
};
static_assert(sizeof kObjectCommands / sizeof kObjectCommands[0] == kObjectCommandCount,
              "one row per command, in CommandId order");

int RunObjectCommand(CommandId id, ClientData clientData, Tcl_Interp *interp, int argc,
                     const char *argv[]) {
  const ObjectCommand &command = kObjectCommands[id];
  JOV *object = nullptr;
  if (TakeObject(clientData, interp, argc, argv, command.frame, NullHandle::Refuse, &object) !=
      TCL_OK) {
    return TCL_ERROR;
  }
  command.operate(interp, object, argv);
  return TCL_OK;
}

const char kNewWrongCount[] = "Wrong # args. new_JOV { char * } ";
const char kNewOutOfMemory[] = "new_JOV: out of memory";
const Frame kDeleteFrame = {2, "Wrong # args. delete_JOV { JOV * } ",
                            "Type error in argument 1 of delete_JOV. Expected _JOV_p, received "};

// ---------------------------------------------------------------------------
// Registration.

struct Command {
  const char *name;
  Tcl_CmdProc *proc;
};

// In the order Jov_Init registers them.
const Command kCommands[] = {
    {"new_JOV", _wrap_new_JOV},
    {"delete_JOV", _wrap_delete_JOV},
    {"JOV_getJOVvalid", _wrap_JOV_getJOVvalid},
    {"JOV_FindRecord", _wrap_JOV_FindRecord},
    {"JOV_NextRecord", _wrap_JOV_NextRecord},
    {"JOV_ReadRec", _wrap_JOV_ReadRec},
    {"JOV_GetCount", _wrap_JOV_GetCount},
    {"JOV_GetCall", _wrap_JOV_GetCall},
    {"JOV_GetLname", _wrap_JOV_GetLname},
    {"JOV_GetFname", _wrap_JOV_GetFname},
    {"JOV_GetDOB", _wrap_JOV_GetDOB},
    {"JOV_GetEFdate", _wrap_JOV_GetEFdate},
    {"JOV_GetEXPdate", _wrap_JOV_GetEXPdate},
    {"JOV_GetStreet", _wrap_JOV_GetStreet},
    {"JOV_GetCity", _wrap_JOV_GetCity},
    {"JOV_GetState", _wrap_JOV_GetState},
    {"JOV_GetZIP", _wrap_JOV_GetZIP},
    {"JOV_GetOPclass", _wrap_JOV_GetOPclass},
    {"JOV_GetPriorCall", _wrap_JOV_GetPriorCall},
    {"JOV_GetPriorClass", _wrap_JOV_GetPriorClass},
    {"JOV_CSV_Record", _wrap_JOV_CSV_Record},
    {"JOV_Fmt_Record", _wrap_JOV_Fmt_Record},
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

// ---------------------------------------------------------------------------
// The procedures.

// The object belongs to the script from here on; only its handle string goes
// out. A file pair that cannot be opened still gives an object (getJOVvalid 0).
JOV_COMMAND_PROC(new_JOV) {
  BindingLock lock;
  return _run_new_JOV(clientData, interp, argc, argv);
}

JOV_COMMAND_BODY(new_JOV) {
  (void)clientData;
  if (argc != 2) return Fail(interp, kNewWrongCount);
  JOV *object = new (std::nothrow) JOV(argv[1]);
  if (object) HandleLiveAdd(object);
  if (!HandleLiveHas(object)) {
    delete object;
    return Fail(interp, kNewOutOfMemory);
  }
  char handle[64];  // "_", two digits per pointer byte, the tag, the terminator
  Handle_MakePtr(handle, object, kTag);
  Tcl_SetResult(interp, handle, TCL_VOLATILE);
  return TCL_OK;
}

// "NULL" names no object and is let through, doing nothing.
JOV_COMMAND_PROC(delete_JOV) {
  BindingLock lock;
  return _run_delete_JOV(clientData, interp, argc, argv);
}

JOV_COMMAND_BODY(delete_JOV) {
  JOV *object = nullptr;
  if (TakeObject(clientData, interp, argc, argv, kDeleteFrame, NullHandle::Accept, &object) !=
      TCL_OK) {
    return TCL_ERROR;
  }
  JovDestroyObject(object);
  return TCL_OK;
}

// The references learn of the end while the object is still recorded: its
// record heads their chain.
void JovDestroyObject(JOV *object) {
  if (!HandleLiveHas(object)) return;
  JovObjectDestroyed(object);
  HandleLiveRemove(object);
  delete object;
}

#define JOV_OBJECT_COMMAND(name, id)                                                      \
  JOV_COMMAND_BODY(name) { return RunObjectCommand(id, clientData, interp, argc, argv); } \
  JOV_COMMAND_PROC(name) {                                                                \
    BindingLock lock;                                                                     \
    return RunObjectCommand(id, clientData, interp, argc, argv);                          \
  }

JOV_OBJECT_COMMAND(JOV_getJOVvalid, kGetJOVvalid)
JOV_OBJECT_COMMAND(JOV_FindRecord, kFindRecord)
JOV_OBJECT_COMMAND(JOV_NextRecord, kNextRecord)
JOV_OBJECT_COMMAND(JOV_ReadRec, kReadRec)
JOV_OBJECT_COMMAND(JOV_GetCount, kGetCount)
JOV_OBJECT_COMMAND(JOV_GetCall, kGetCall)
JOV_OBJECT_COMMAND(JOV_GetLname, kGetLname)
JOV_OBJECT_COMMAND(JOV_GetFname, kGetFname)
JOV_OBJECT_COMMAND(JOV_GetDOB, kGetDOB)
JOV_OBJECT_COMMAND(JOV_GetEFdate, kGetEFdate)
JOV_OBJECT_COMMAND(JOV_GetEXPdate, kGetEXPdate)
JOV_OBJECT_COMMAND(JOV_GetStreet, kGetStreet)
JOV_OBJECT_COMMAND(JOV_GetCity, kGetCity)
JOV_OBJECT_COMMAND(JOV_GetState, kGetState)
JOV_OBJECT_COMMAND(JOV_GetZIP, kGetZIP)
JOV_OBJECT_COMMAND(JOV_GetOPclass, kGetOPclass)
JOV_OBJECT_COMMAND(JOV_GetPriorCall, kGetPriorCall)
JOV_OBJECT_COMMAND(JOV_GetPriorClass, kGetPriorClass)
JOV_OBJECT_COMMAND(JOV_CSV_Record, kCSVRecord)
JOV_OBJECT_COMMAND(JOV_Fmt_Record, kFmtRecord)

// ---------------------------------------------------------------------------
// The entry point: the only symbol of the binding that libjov.so exports.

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
  return TCL_OK;
}
