// The one list of the engine methods that scripts reach: as procedural
// commands JOV_<name> and as methods of object commands. Everything that
// differs between them is in its row; the command ids, the frame rows, the
// _wrap_ procedures, the registration rows, the method table and both
// method-list messages are made from this list.
//
//   X(name, result, words, arguments)
//     name       the engine method, and the method's name
//     result     how its result reaches the interpreter (see commands.cpp)
//     words      the command's exact word count, command word included
//     arguments  the words after the handle, as the wrong-count message names them
#ifndef JOV_WRAP_METHODS_H
#define JOV_WRAP_METHODS_H

#include "fields.h"

// A getter's row: the getters of the field list (fields.h), in its order.
#define JOV_GETTER_METHOD(X, getter, member, nextFollows) X(getter, TextResult, 2, "")

#define JOV_METHODS(X)                                \
  X(getJOVvalid, IntegerResult, 2, "")                \
  X(FindRecord, KeyedIntegerResult, 3, "{ char * } ") \
  X(NextRecord, IntegerResult, 2, "")                 \
  X(ReadRec, IntegerResult, 2, "")                    \
  X(GetCount, KeyedIntegerResult, 3, "{ char * } ")   \
  JOV_FIELDS(JOV_GETTER_METHOD, X)                    \
  X(CSV_Record, TextResult, 2, "")                    \
  X(Fmt_Record, TextResult, 2, "")

// The ids, in list order.
enum MethodId {
#define JOV_METHOD_ID(name, result, words, arguments) kMethod_##name,
  JOV_METHODS(JOV_METHOD_ID)
#undef JOV_METHOD_ID
      kMethodCount
};

// The names, each followed by a blank, in list order.
#define JOV_METHOD_NAME_BLANK(name, result, words, arguments) #name " "
#define JOV_METHOD_NAMES JOV_METHODS(JOV_METHOD_NAME_BLANK)

#endif  // JOV_WRAP_METHODS_H
