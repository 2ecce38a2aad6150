// jov::country, the country file as a command of its own. Like jov::record,
// the package adds it (static package Jovhelpers), not Jov_Init.
//
//   jov::country NAME ?FILE?                       makes the command NAME
//   NAME lookup ?-dxcc? ?-state ST? CALL           the entity of CALL, a dict
//   NAME entities                                  the entities' names
//
// FILE defaults to Debian's cty.dat. Texts from the file reach scripts as
// record texts do: bytes that are no valid UTF-8 as ISO-8859-1 characters. The command owns its
// tables, which no other command reads and which never change once loaded.
#include "country.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "countries.h"
#include "helpers.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

const char kUsage[] = "jov::country name ?file?";

struct CountryCommand {
  std::unique_ptr<country::Countries> countries;
};

// The wrong-arguments error of the country command's subcommand, as it was
// called.
int WrongArgs(Tcl_Interp *interp, Tcl_Obj *command, const char *words) {
  return JovWrongArgs(interp, (std::string(Tcl_GetString(command)) + " " + words).c_str());
}

Tcl_Obj *AnswerDict(const country::Answer &answer) {
  Tcl_Obj *dict = Tcl_NewObj();
  if (!answer.entity) return dict;
  const country::Entity &entity = *answer.entity;
  const country::Place &place = answer.place;
  auto put = [dict](const char *key, Tcl_Obj *value) {
    Tcl_ListObjAppendElement(nullptr, dict, Tcl_NewStringObj(key, -1));
    Tcl_ListObjAppendElement(nullptr, dict, value);
  };
  put("entity", NewRecordTextObj(entity.name.data(), (int)entity.name.size()));
  put("dxcc", entity.dxcc < 0 ? Tcl_NewObj() : Tcl_NewIntObj(entity.dxcc));
  put("prefix", NewRecordTextObj(entity.prefix.data(), (int)entity.prefix.size()));
  put("continent", Tcl_NewStringObj(place.continent, -1));
  put("cqz", Tcl_NewIntObj(place.cq));
  put("ituz", Tcl_NewIntObj(place.itu));
  put("lat", Tcl_NewDoubleObj(place.lat));
  put("lon", Tcl_NewDoubleObj(place.lon));
  put("utc", Tcl_NewDoubleObj(place.utc));
  put("wae", Tcl_NewIntObj(entity.wae ? 1 : 0));
  return dict;
}

int Lookup(const country::Countries &countries, Tcl_Interp *interp, int objc,
           Tcl_Obj *const objv[]) {
  const char kWords[] = "lookup ?-dxcc? ?-state ST? call";
  static const char *const kOptions[] = {"-dxcc", "-state", nullptr};
  country::Count count = country::kEveryEntity;
  Tcl_Obj *state = nullptr;
  int i = 2;
  for (; i < objc - 1 && Tcl_GetString(objv[i])[0] == '-'; ++i) {
    int option;
    if (Tcl_GetIndexFromObj(interp, objv[i], kOptions, "option", 0, &option) != TCL_OK)
      return TCL_ERROR;
    if (option == 0) {
      count = country::kDxcc;
    } else {
      if (i + 2 >= objc) return WrongArgs(interp, objv[0], kWords);
      state = objv[++i];
    }
  }
  if (i != objc - 1) return WrongArgs(interp, objv[0], kWords);
  int callLength = 0, stateLength = 0;
  const char *call = Tcl_GetStringFromObj(objv[i], &callLength);
  const char *stateText = state ? Tcl_GetStringFromObj(state, &stateLength) : "";
  const country::Answer answer = countries.Lookup(std::string_view(call, (size_t)callLength), count,
                                                  std::string_view(stateText, (size_t)stateLength));
  Tcl_SetObjResult(interp, AnswerDict(answer));
  return TCL_OK;
}

int Entities(const country::Countries &countries, Tcl_Interp *interp, int objc,
             Tcl_Obj *const objv[]) {
  if (objc != 2) return WrongArgs(interp, objv[0], "entities");
  Tcl_Obj *names = Tcl_NewObj();
  for (const country::Entity &entity : countries.entities())
    Tcl_ListObjAppendElement(nullptr, names,
                             NewRecordTextObj(entity.name.data(), (int)entity.name.size()));
  Tcl_SetObjResult(interp, names);
  return TCL_OK;
}

int CountryObjCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc < 2) return WrongArgs(interp, objv[0], "subcommand ?arg ...?");
  static const char *const kSubcommands[] = {"entities", "lookup", nullptr};
  int subcommand;
  if (Tcl_GetIndexFromObj(interp, objv[1], kSubcommands, "subcommand", 0, &subcommand) != TCL_OK)
    return TCL_ERROR;
  BindingLock lock;
  const country::Countries &countries = *static_cast<CountryCommand *>(data)->countries;
  return subcommand == 0 ? Entities(countries, interp, objc, objv)
                         : Lookup(countries, interp, objc, objv);
}

void DeleteCountryCommand(ClientData data) { delete static_cast<CountryCommand *>(data); }

int CountryCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  if (objc != 2 && objc != 3) return JovWrongArgs(interp, kUsage);
  const char *name = Tcl_GetString(objv[1]);
  Tcl_CmdInfo info;
  if (Tcl_GetCommandInfo(interp, name, &info)) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("can't create country command \"%s\": a command of that "
                                           "name exists",
                                           name));
    Tcl_SetErrorCode(interp, "JOV", "EXISTS", name, static_cast<char *>(nullptr));
    return TCL_ERROR;
  }
  const std::string path = objc == 3 ? Tcl_GetString(objv[2]) : country::kDefaultCountryFile;
  // The file is read outside the lock: it touches nothing that commands
  // share, and a load must not hold up other threads' lookups.
  country::CountryFile file;
  std::string error;
  if (!country::LoadCountryFile(path, file, error)) {
    Tcl_SetObjResult(interp, NewRecordTextObj(error.data(), (int)error.size()));
    Tcl_SetErrorCode(interp, "JOV", "COUNTRYFILE", path.c_str(), static_cast<char *>(nullptr));
    return TCL_ERROR;
  }
  auto command = std::make_unique<CountryCommand>();
  command->countries = std::make_unique<country::Countries>(std::move(file));
  BindingLock lock;
  Tcl_CreateObjCommand(interp, name, CountryObjCmd, command.release(), DeleteCountryCommand);
  Tcl_SetObjResult(interp, objv[1]);
  return TCL_OK;
}

}  // namespace

void JovCreateCountryCommand(Tcl_Interp *interp) {
  Tcl_CreateObjCommand(interp, "::jov::country", CountryCmd, nullptr, nullptr);
}
