// The engine's FindRecord, and a bare positioned read of its window, timed
// inside the Tcl process that times the commands: a Tcl extension of the
// bench's own, so that "JOV_FindRecord from Tcl", "FindRecord itself" and "one
// read of the window" are measured side by side, batch by batch, on the same
// keys and under the same load.
//
//   jovengine finds BASE KEYS      opens BASE once (kept open), runs FindRecord
//                                  for each key of the list, gives the
//                                  microseconds spent.
//   jovengine offsets BASE KEYS    the offset of the window each key's
//                                  FindRecord filled, untimed.
//   jovengine preads BASE OFFSETS  reads blockSize + 512 bytes of BASE's data
//                                  file at each offset with one pread, into
//                                  a buffer of that size, gives the
//                                  microseconds spent.
#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jovlib.h"

namespace {

struct Opened {
  std::unique_ptr<JOV> db;
  int dataFd = -1;  // the data file, opened apart from the engine's
  std::vector<char> window;
};

std::map<std::string, Opened> gOpen;

Opened *OpenedBase(const std::string &base) {
  Opened &opened = gOpen[base];
  if (!opened.db) {
    opened.db = std::make_unique<JOV>(base.c_str());
    if (opened.db->getJOVvalid()) {
      // The open leaves JOVpath at the prefix where it found the pair.
      opened.dataFd = open((std::string(JOVpath) + base + ".dat").c_str(), O_RDONLY);
      opened.window.resize(opened.db->blockSize + JOV_WINDOW_TAIL);
    }
  }
  return opened.db->getJOVvalid() && opened.dataFd >= 0 ? &opened : nullptr;
}

using Clock = std::chrono::steady_clock;

Tcl_Obj *Microseconds(Clock::duration spent) {
  return Tcl_NewWideIntObj(std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
}

// The texts first, so that only the searches are timed.
int Finds(Tcl_Interp *interp, Opened &opened, Tcl_Obj *list) {
  int count;
  Tcl_Obj **keys;
  if (Tcl_ListObjGetElements(interp, list, &count, &keys) != TCL_OK) return TCL_ERROR;
  std::vector<const char *> texts;
  for (int i = 0; i < count; ++i) texts.push_back(Tcl_GetString(keys[i]));
  JOV &db = *opened.db;
  const auto start = Clock::now();
  int found = 0;
  for (const char *key : texts) found += db.FindRecord(key);
  const auto spent = Clock::now() - start;
  (void)found;
  Tcl_SetObjResult(interp, Microseconds(spent));
  return TCL_OK;
}

int Offsets(Tcl_Interp *interp, Opened &opened, Tcl_Obj *list) {
  int count;
  Tcl_Obj **keys;
  if (Tcl_ListObjGetElements(interp, list, &count, &keys) != TCL_OK) return TCL_ERROR;
  Tcl_Obj *offsets = Tcl_NewListObj(0, nullptr);
  for (int i = 0; i < count; ++i) {
    opened.db->FindRecord(Tcl_GetString(keys[i]));
    Tcl_ListObjAppendElement(interp, offsets, Tcl_NewWideIntObj(opened.db->blockOffset));
  }
  Tcl_SetObjResult(interp, offsets);
  return TCL_OK;
}

int Preads(Tcl_Interp *interp, Opened &opened, Tcl_Obj *list) {
  int count;
  Tcl_Obj **items;
  if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK) return TCL_ERROR;
  std::vector<off_t> offsets;
  for (int i = 0; i < count; ++i) {
    Tcl_WideInt offset;
    if (Tcl_GetWideIntFromObj(interp, items[i], &offset) != TCL_OK) return TCL_ERROR;
    offsets.push_back((off_t)offset);
  }
  char *const window = opened.window.data();
  const size_t size = opened.window.size();
  const auto start = Clock::now();
  bool failed = false;
  for (off_t offset : offsets) failed |= pread(opened.dataFd, window, size, offset) < 0;
  const auto spent = Clock::now() - start;
  if (failed) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("pread: %s", std::strerror(errno)));
    return TCL_ERROR;
  }
  Tcl_SetObjResult(interp, Microseconds(spent));
  return TCL_OK;
}

int EngineCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  static const char *const kVerbs[] = {"finds", "offsets", "preads", nullptr};
  int verb;
  if (objc != 4) {
    Tcl_WrongNumArgs(interp, 1, objv, "finds|offsets|preads base list");
    return TCL_ERROR;
  }
  if (Tcl_GetIndexFromObj(interp, objv[1], kVerbs, "verb", 0, &verb) != TCL_OK) return TCL_ERROR;
  Opened *opened = OpenedBase(Tcl_GetString(objv[2]));
  if (!opened) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot open %s", Tcl_GetString(objv[2])));
    return TCL_ERROR;
  }
  switch (verb) {
    case 0:
      return Finds(interp, *opened, objv[3]);
    case 1:
      return Offsets(interp, *opened, objv[3]);
    default:
      return Preads(interp, *opened, objv[3]);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Jovengine_Init(Tcl_Interp *interp) {
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "jovengine", EngineCmd, nullptr, nullptr);
  return TCL_OK;
}
