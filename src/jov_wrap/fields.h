// The one list of the thirteen fields that a record hands out, in their order
// in a record line (fields 2 and 4 are not handed out). The getter rows of
// the method list (methods.h) and jov::record's fields are made from it.
//
//   JOV_FIELDS(F, X) expands F(X, getter, member, nextFollows) for each field:
//     getter       the engine's getter, and the method's name
//     member       the member of JOV the getter gives, and jov::record's key
//     nextFollows  whether the next field of the list follows this one
//                  directly in a record line
//   X is handed on to F untouched (empty where F needs nothing more), so that
//   a list of other rows can take the fields in.
#ifndef JOV_WRAP_FIELDS_H
#define JOV_WRAP_FIELDS_H

#define JOV_FIELDS(F, X)              \
  F(X, GetCall, call, true)           \
  F(X, GetLname, lname, false)        \
  F(X, GetFname, fname, false)        \
  F(X, GetDOB, dob, true)             \
  F(X, GetEFdate, efdate, true)       \
  F(X, GetEXPdate, expdate, true)     \
  F(X, GetStreet, street, true)       \
  F(X, GetCity, city, true)           \
  F(X, GetState, state, true)         \
  F(X, GetZIP, zip, true)             \
  F(X, GetOPclass, opclass, true)     \
  F(X, GetPriorCall, priorcall, true) \
  F(X, GetPriorClass, priorclass, false)

#endif  // JOV_WRAP_FIELDS_H
