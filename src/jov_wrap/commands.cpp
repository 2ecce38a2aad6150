// The command frame and the procedural commands.
//
// Every command that takes a handle runs one frame: the word count, then the
// handle (which must decode and name an object this binding made and has not
// destroyed), then one engine operation, then its result as decimal text or as
// a copied text. The commands differ only in their row of methods.h.
#include "commands.h"

#include <cstring>
#include <new>

#include "handles.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

// The type-error message followed by the offending word, as written.
int FailWithWord(Tcl_Interp *interp, const char *message, const char *word) {
  Fail(interp, message);
  Tcl_AppendResult(interp, word, static_cast<char *>(nullptr));
  return TCL_ERROR;
}

// Decimal text, written by hand: on the path of most commands, where a
// formatted print would cost more than the rest of the command.
void SetInteger(Tcl_Interp *interp, long value) {
  char text[24];
  char *p = text + sizeof text;
  *--p = '\0';
  unsigned long magnitude = value < 0 ? 0ul - (unsigned long)value : (unsigned long)value;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  Tcl_SetResult(interp, p, TCL_VOLATILE);
}

// Texts from the engine point into the object or its buffers, which the next
// search, step or summary overwrites: the interpreter copies them, as valid
// strings whatever bytes the file held.
void SetText(Tcl_Interp *interp, char *text) { SetRecordTextResult(interp, text); }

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
  bool decoded = HandleDecode(argv[1], &pointer);
  bool usable =
      !JovIsDeadObject(clientData) && ((HandleLiveHas(pointer) && JovAwaitObject(pointer)) ||
                                       (pointer == nullptr && null == NullHandle::Accept));
  if (!decoded || !usable) return FailWithWord(interp, frame.typeError, argv[1]);
  *object = static_cast<JOV *>(pointer);
  return TCL_OK;
}

// Step 4, for each kind of result. Each sets the interpreter's result.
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

struct MethodCommand {
  Frame frame;
  Operation operate;
};

// In MethodId order.
constexpr MethodCommand kMethodCommands[] = {
#define JOV_METHOD_ROW(name, result, words, arguments)                        \
  {{words, "Wrong # args. JOV_" #name " { JOV * } " arguments,                \
    "Type error in argument 1 of JOV_" #name ". Expected _JOV_p, received "}, \
   result<&JOV::name>},
    JOV_METHODS(JOV_METHOD_ROW)
#undef JOV_METHOD_ROW
};
static_assert(sizeof kMethodCommands / sizeof kMethodCommands[0] == kMethodCount,
              "one row per method, in MethodId order");

const char kNewWrongCount[] = "Wrong # args. new_JOV { char * } ";
const char kNewOutOfMemory[] = "new_JOV: out of memory";
const Frame kDeleteFrame = {2, "Wrong # args. delete_JOV { JOV * } ",
                            "Type error in argument 1 of delete_JOV. Expected _JOV_p, received "};

}  // namespace

int Fail(Tcl_Interp *interp, const char *message) {
  Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
  return TCL_ERROR;
}

namespace {

// Steps 1 to 4 of a method's row.
__attribute__((always_inline)) inline int RunMethodCommand(const MethodCommand &command,
                                                           ClientData clientData,
                                                           Tcl_Interp *interp, int argc,
                                                           const char *argv[]) {
  JOV *object = nullptr;
  if (TakeObject(clientData, interp, argc, argv, command.frame, NullHandle::Refuse, &object) !=
      TCL_OK) {
    return TCL_ERROR;
  }
  command.operate(interp, object, argv);
  return TCL_OK;
}

// The procedural command of one method: its row is known here, so its
// operation is called directly, not through the row's pointer. Scripts run
// one command after another, each a different method, where a shared
// indirect call would be mispredicted every time.
template <MethodId id>
int RunMethodOfRow(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]) {
  return RunMethodCommand(kMethodCommands[id], clientData, interp, argc, argv);
}

}  // namespace

int JovRunMethod(MethodId id, ClientData clientData, Tcl_Interp *interp, int argc,
                 const char *argv[]) {
  return RunMethodCommand(kMethodCommands[id], clientData, interp, argc, argv);
}

int JovRunMethodOn(MethodId id, JOV *object, Tcl_Interp *interp, int argc, const char *argv[]) {
  const MethodCommand &command = kMethodCommands[id];
  if (argc != command.frame.words) return Fail(interp, command.frame.wrongCount);
  command.operate(interp, object, argv);
  return TCL_OK;
}

// The object belongs to the script from here on; only its handle string goes
// out. A file pair that cannot be opened still gives an object (getJOVvalid 0).
int JovNewObject(Tcl_Interp *interp, int argc, const char *argv[]) {
  if (argc != 2) return Fail(interp, kNewWrongCount);
  JOV *object = new (std::nothrow) JOV(argv[1]);
  if (object) HandleLiveAdd(object);
  if (!HandleLiveHas(object)) {
    delete object;
    return Fail(interp, kNewOutOfMemory);
  }
  char handle[kHandleTextSize];
  Handle_MakePtr(handle, object, kTag);
  Tcl_SetResult(interp, handle, TCL_VOLATILE);
  return TCL_OK;
}

// ---------------------------------------------------------------------------
// The procedures.

JOV_COMMAND_PROC(new_JOV) {
  (void)clientData;
  BindingLock lock;
  return JovNewObject(interp, argc, argv);
}

// "NULL" names no object and is let through, doing nothing.
JOV_COMMAND_PROC(delete_JOV) {
  BindingLock lock;
  JOV *object = nullptr;
  if (TakeObject(clientData, interp, argc, argv, kDeleteFrame, NullHandle::Accept, &object) !=
      TCL_OK) {
    return TCL_ERROR;
  }
  JovDestroyObject(object);
  return TCL_OK;
}

#define JOV_METHOD_PROC(name, result, words, arguments)                    \
  JOV_COMMAND_PROC(JOV_##name) {                                           \
    BindingLock lock;                                                      \
    return RunMethodOfRow<kMethod_##name>(clientData, interp, argc, argv); \
  }
JOV_METHODS(JOV_METHOD_PROC)
#undef JOV_METHOD_PROC
