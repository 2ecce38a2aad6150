// jov::csv: the current record of an object as one quoted comma-separated
// line, optionally after a key of the caller's, in one command: what a
// script that writes many records as csv would otherwise build from
// jov::record, field by field. Like jov::record, the package adds it
// (static package Jovhelpers), not Jov_Init.
//
//   jov::csv ?-key text? handle
//
// The nine fields of JOV_CSV_Record in its order, the callsign's padding
// trimmed, with no cut at any length; a field (or the key) that holds a
// comma or a double quote is put in double quotes, its quotes doubled. The
// texts are those jov::record hands out, so the line is that of joining the
// dict's fields.
#include "csv.h"

#include <cstring>
#include <string>

#include "helpers.h"
#include "jovlib.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

// The fields of the line, in the order of JOV_CSV_Record.
char *JOV::*const kCsvFields[] = {&JOV::call,  &JOV::opclass, &JOV::efdate,
                                  &JOV::lname, &JOV::fname,   &JOV::street,
                                  &JOV::city,  &JOV::state,   &JOV::zip};

void AppendQuoted(std::string &line, const char *text, size_t length) {
  line += '"';
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '"') line += '"';
    line += text[i];
  }
  line += '"';
}

void AppendField(std::string &line, const char *text, size_t length) {
  if (std::memchr(text, '"', length) == nullptr && std::memchr(text, ',', length) == nullptr) {
    line.append(text, length);
  } else {
    AppendQuoted(line, text, length);
  }
}

// A field as scripts get it: its bytes when they are valid UTF-8, else with
// each stray byte taken as its ISO-8859-1 character. Most fields are ASCII
// with neither quote nor comma, which one pass tells.
void AppendRecordField(std::string &line, const char *text, size_t length) {
  size_t plain = 0;
  while (plain < length) {
    const unsigned char c = (unsigned char)text[plain];
    if (c == '"' || c == ',' || c >= 0x80) break;
    ++plain;
  }
  if (plain == length) {
    line.append(text, length);
  } else if (jovtext::IsValidUtf8(text, length)) {
    AppendField(line, text, length);
  } else {
    const std::string valid = ValidUtf8Of(text, length);
    AppendField(line, valid.data(), valid.size());
  }
}

// The stored callsign is padded with blanks to six characters.
size_t TrimmedLength(const char *text) {
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

void AppendCsvLine(std::string &line, const JOV &object) {
  for (char *JOV::*field : kCsvFields) {
    const char *text = object.*field;
    if (field != kCsvFields[0]) line += ',';
    AppendRecordField(line, text, field == &JOV::call ? TrimmedLength(text) : std::strlen(text));
  }
}

int BadOption(Tcl_Interp *interp, const char *option) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad option \"%s\": must be -key", option));
  Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "option", option,
                   static_cast<char *>(nullptr));
  return TCL_ERROR;
}

int CsvCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  Tcl_Obj *key = nullptr;
  if (objc == 4) {
    const char *option = Tcl_GetString(objv[1]);
    if (std::strcmp(option, "-key") != 0) return BadOption(interp, option);
    key = objv[2];
  } else if (objc != 2) {
    return JovWrongArgs(interp, "jov::csv ?-key text? handle");
  }
  std::string line;
  line.reserve(256);
  if (key) {
    int length;
    const char *text = Tcl_GetStringFromObj(key, &length);
    AppendField(line, text, (size_t)length);
    line += ',';
  }
  {
    BindingLock lock;
    JOV *object = JovOpenObject(interp, Tcl_GetString(objv[objc - 1]));
    if (!object) return TCL_ERROR;
    AppendCsvLine(line, *object);
  }
  Tcl_SetObjResult(interp, Tcl_NewStringObj(line.data(), (int)line.size()));
  return TCL_OK;
}

}  // namespace

void JovCreateCsvCommand(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::csv", CsvCmd, nullptr, nullptr);
}
