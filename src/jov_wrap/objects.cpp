// The class command JOV, the object commands it creates, and their delete
// procedure. An object command does no engine call of its own: it hands each
// engine method to the procedural command's procedure with the object's handle
// string in word 1, so arguments, results, messages and the liveness check are
// those of the procedural commands.
#include "objects.h"

#include <cstring>

#include "commands.h"
#include "handles.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"
#include "methods.h"

namespace {

// Fixed texts, handed to Tcl without copying (TCL_STATIC): they live as long
// as the process.
const char kMethodList[] = "JOV methods : { cget configure " JOV_METHOD_NAMES " }";
const char kInvalidMethod[] = "Invalid Method. Must be { cget configure " JOV_METHOD_NAMES "}";
const char kConfigureOptions[] = "{  }";
const char kInvalidConfigure[] = "Invalid configure option. Must be {  }";
const char kCgetOptions[] = "{ -this  }";
const char kInvalidCget[] = "Invalid cget option. Must be { -this  }";
const char kWrongArgs[] = "wrong # args.";
const char kNotAnObject[] = "Type error. not a JOV object.";
const char kEmpty[] = "";

struct Method {
  const char *name;
  MethodId id;
};

// Compared in this order, exactly and case-sensitively, before the
// abbreviations of configure and cget.
const Method kMethods[] = {
#define JOV_METHOD_ENTRY(name, result, words, arguments) {#name, kMethod_##name},
    JOV_METHODS(JOV_METHOD_ENTRY)
#undef JOV_METHOD_ENTRY
};

// ---------------------------------------------------------------------------
// The class command.

// How the class command's words read. For a construction, `first` is the word
// that stands in the command word's place for the constructor; for an
// adoption, it is the word that holds the handle string.
struct Form {
  bool adopt;
  int first;
  const char *name;  // null: the command takes the handle string as its name
};

// The first rule that applies decides.
Form ReadForm(int argc, const char *argv[]) {
  if (argc == 1) return {false, 0, nullptr};
  if (std::strcmp(argv[1], "-this") == 0) return {true, 2, nullptr};
  if (std::strcmp(argv[1], "-args") == 0) return {false, 1, nullptr};
  if (argc == 2) return {false, 1, argv[1]};
  if (std::strcmp(argv[2], "-this") == 0) return {true, 3, argv[1]};
  return {false, 1, argv[1]};
}

// What the class command has in hand once the object is known.
struct Made {
  JOV *object;
  const char *handle;                 // the handle string, also the command's result
  bool owned;                         // constructed here: the object command destroys it
  char constructed[kHandleTextSize];  // the constructor's handle string, kept off the result
};

// Runs the constructor on the handed words and takes the new object from the
// handle string it leaves as the result.
int Construct(Tcl_Interp *interp, int argc, const char *argv[], const Form &form, Made &made) {
  int code = JovNewObject(interp, argc - form.first, argv + form.first);
  if (code != TCL_OK) return code;
  std::strncpy(made.constructed, Tcl_GetStringResult(interp), kHandleTextSize - 1);
  made.constructed[kHandleTextSize - 1] = '\0';
  void *pointer = nullptr;
  Handle_GetPtr(made.constructed, &pointer, kTag);
  made.object = static_cast<JOV *>(pointer);
  made.handle = made.constructed;
  made.owned = true;
  return TCL_OK;
}

// Takes an existing object by its handle string, as written. A handle that
// decodes to the address of an object that is gone is refused like text that
// does not decode, so no command starts out pointing at freed memory; "NULL"
// is let through, and the procedural commands refuse its methods themselves.
int Adopt(Tcl_Interp *interp, int argc, const char *argv[], const Form &form, Made &made) {
  if (argc <= form.first) return Fail(interp, kWrongArgs);
  const char *word = argv[form.first];
  void *pointer = nullptr;
  // The decoder only reads the text.
  if (Handle_GetPtr(const_cast<char *>(word), &pointer, kTag) != nullptr) {
    return Fail(interp, kNotAnObject);
  }
  if (pointer != nullptr && !HandleLiveHas(pointer)) return Fail(interp, kNotAnObject);
  made.object = static_cast<JOV *>(pointer);
  made.handle = word;
  made.owned = false;
  return TCL_OK;
}

bool CommandExists(Tcl_Interp *interp, const char *name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp, name, &info) != 0;
}

int ReportNameTaken(Tcl_Interp *interp, const char *name) {
  Tcl_SetResult(interp, const_cast<char *>(kEmpty), TCL_VOLATILE);
  Tcl_AppendResult(interp, "Object ", name, " already exists!", static_cast<char *>(nullptr));
  return TCL_ERROR;
}

// ---------------------------------------------------------------------------
// The object command.

const Method *FindMethod(const char *word) {
  for (const Method &method : kMethods) {
    if (word[0] == method.name[0] && std::strcmp(word, method.name) == 0) return &method;
  }
  return nullptr;
}

// At least two characters, and as many leading characters of `full`.
bool IsAbbreviationOf(const char *word, const char *full) {
  size_t length = std::strlen(word);
  return length >= 2 && length <= std::strlen(full) && std::strncmp(word, full, length) == 0;
}

int Forward(const Method &method, ClientData object, Tcl_Interp *interp, int argc,
            const char *argv[], const char *handle) {
  const char *methodName = argv[1];
  argv[1] = handle;
  int code = JovRunMethod(method.id, object, interp, argc, argv);
  argv[1] = methodName;
  return code;
}

// The object has no configurable options: every use fails.
int Configure(Tcl_Interp *interp, int argc) {
  return Fail(interp, argc <= 3 ? kConfigureOptions : kInvalidConfigure);
}

int Cget(Tcl_Interp *interp, int argc, const char *argv[], char *handle) {
  if (argc != 3) return Fail(interp, kCgetOptions);
  if (std::strcmp(argv[2], "-this") != 0) return Fail(interp, kInvalidCget);
  Tcl_SetResult(interp, handle, TCL_VOLATILE);
  return TCL_OK;
}

}  // namespace

int TclJOVCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]) {
  BindingLock lock;
  Form form = ReadForm(argc, argv);
  Made made{};
  int code = form.adopt ? Adopt(interp, argc, argv, form, made)
                        : Construct(interp, argc, argv, form, made);
  if (code != TCL_OK) return code;

  // The name is looked at only now, so a constructor's message wins over a
  // taken name. An object made for a name that turns out to be taken belongs
  // to nobody, so it goes at once.
  const char *name = form.name ? form.name : made.handle;
  if (CommandExists(interp, name)) {
    if (made.owned) JovDestroyObject(made.object);
    return ReportNameTaken(interp, name);
  }
  // Every object command gets the delete procedure, which frees its reference;
  // only an owning one destroys the object with it.
  Tcl_CreateCommand(interp, name, TclJOVMethodCmd, JovNewRef(made.object, made.owned),
                    TclDeleteJOV);
  Tcl_SetResult(interp, const_cast<char *>(made.handle), TCL_VOLATILE);
  return TCL_OK;
}

int TclJOVMethodCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]) {
  if (argc < 2) return Fail(interp, kMethodList);
  BindingLock lock;
  ObjectRef *ref = static_cast<ObjectRef *>(clientData);
  if (const Method *method = FindMethod(argv[1])) {
    // A live reference's object is live (its end would have marked the
    // reference), so its handle needs no decoding; any other goes through the
    // procedural command's checks, which refuse it with its message.
    if (ref->alive && ref->object && JovAwaitObject(ref->object)) {
      return JovRunMethodOn(method->id, ref->object, interp, argc, argv);
    }
    return Forward(*method, JovCallerData(ref), interp, argc, argv, ref->handle);
  }
  if (IsAbbreviationOf(argv[1], "configure")) return Configure(interp, argc);
  if (IsAbbreviationOf(argv[1], "cget")) return Cget(interp, argc, argv, ref->handle);
  return Fail(interp, kInvalidMethod);
}

// Only an owning command's object, and only while it is still the one the
// command was made for, is destroyed: one that delete_JOV has already ended is
// not freed a second time, nor is a newer object that took its address.
void TclDeleteJOV(ClientData clientData) {
  BindingLock lock;
  JovReleaseRef(static_cast<ObjectRef *>(clientData));
}
