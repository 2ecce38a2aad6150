// jov::record: the current record of an object as a dict of its thirteen
// fields, from one command. The package adds it beside its Tcl helpers, not
// through Jov_Init; jov::each reads its records through it.
#include "record.h"

#include <cstdint>
#include <cstring>

#include "fields.h"
#include "helpers.h"
#include "jovlib.h"
#include "lifetime.h"
#include "lock.h"
#include "tcl_text.h"

namespace {

// The fields that the getters hand out, read straight from the object, and
// whether the next of them follows directly in a record line.
struct Field {
  const char *key;
  char *JOV::*text;
  bool nextFollows;
};

// In the order of the fields in a record line (fields.h), each keyed by its member's name.
const Field kFields[] = {
#define JOV_RECORD_FIELD(X, getter, member, nextFollows) {#member, &JOV::member, nextFollows},
    JOV_FIELDS(JOV_RECORD_FIELD, )
#undef JOV_RECORD_FIELD
};
constexpr int kFieldCount = sizeof kFields / sizeof kFields[0];

// Values of at most two characters (an empty field, a state, a class), made
// once per interpreter and shared by the records that hold them: most
// records hold several, and a shared value costs no allocation. Tcl copies a
// shared value before changing it, so no record sees another's change.
class ShortValues {
 public:
  static constexpr int kLongest = 2;

  ShortValues() = default;
  ShortValues(const ShortValues &) = delete;
  ShortValues &operator=(const ShortValues &) = delete;
  ~ShortValues() {
    for (Slot &slot : slots_)
      if (slot.value) Tcl_DecrRefCount(slot.value);
  }

  // The value of the text's `length` (at most kLongest) characters.
  Tcl_Obj *Of(const char *text, int length) {
    const unsigned first = length > 0 ? (unsigned char)text[0] : 0;
    const unsigned second = length > 1 ? (unsigned char)text[1] : 0;
    const uint32_t key = (uint32_t)(length + 1) | first << 8 | second << 16;
    Slot &slot = slots_[(first * 31 + second * 7 + (unsigned)length) % kSlots];
    if (slot.key != key) {
      if (slot.value) Tcl_DecrRefCount(slot.value);
      slot.value = Tcl_NewStringObj(text, length);
      Tcl_IncrRefCount(slot.value);
      slot.key = key;
    }
    return slot.value;
  }

 private:
  static constexpr unsigned kSlots = 256;
  struct Slot {
    uint32_t key = 0;  // length + 1 and the characters; 0 for an empty slot
    Tcl_Obj *value = nullptr;
  };
  Slot slots_[kSlots];
};

// Values of up to 15 characters keep their text in the value itself, where
// Tcl keeps a value's internal form, and make their string only when it is
// first asked for: a record's value costs no allocation of its own until a
// script reads it, and none when the record is dropped unread. The string is
// the text as a string value would hold it, so no script can tell the two
// apart; as any value, it turns into another type when used as one.
constexpr int kInlineLongest = 15;
static_assert(sizeof(Tcl_Obj::internalRep) >= kInlineLongest + 1,
              "the text fits a value's own room");

void MakeInlineString(Tcl_Obj *value) {
  unsigned char held[kInlineLongest + 1];
  std::memcpy(held, &value->internalRep, sizeof held);
  const int length = held[kInlineLongest];
  value->bytes = Tcl_Alloc((unsigned)length + 1);
  std::memcpy(value->bytes, held, (size_t)length);
  value->bytes[length] = '\0';
  value->length = length;
}

// The text lives in the value: nothing to free, and a copy of the value
// copies it (Tcl copies an internal form bit for bit when no procedure says
// otherwise).
const Tcl_ObjType kInlineText = {"jovfield", nullptr, nullptr, MakeInlineString, nullptr};

// A value of the text's `length` characters (at most kInlineLongest).
Tcl_Obj *NewInlineValue(const char *text, int length) {
  Tcl_Obj *value = Tcl_NewObj();
  Tcl_InvalidateStringRep(value);
  unsigned char held[kInlineLongest + 1] = {};
  std::memcpy(held, text, (size_t)length);
  held[kInlineLongest] = (unsigned char)length;
  std::memcpy(&value->internalRep, held, sizeof held);
  value->typePtr = &kInlineText;
  return value;
}

// The dict keys, made once per interpreter and shared by every record it
// gets, and its short values.
struct Keys {
  Tcl_Obj *key[kFieldCount];
  ShortValues shortValues;
};

int BadOption(Tcl_Interp *interp, const char *option) {
  Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad option \"%s\": must be -padded", option));
  Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "option", option,
                   static_cast<char *>(nullptr));
  return TCL_ERROR;
}

// The stored callsign is padded with blanks to six characters.
int TrimmedLength(const char *text, int length) {
  while (length > 0 && text[length - 1] == ' ') --length;
  return length;
}

// The fields as a list of key-value pairs: a dict's canonical form. The
// texts are copied while the lock is held, so another thread's step cannot
// change them half-way.
//
// A split record line holds its fields in the record buffer one after the
// other, each ended by the NUL that took the place of its comma, and no other
// NUL before that: a field that the next one follows directly ends just
// before it. Fields that a short line lacks are elsewhere, and are measured.
int LengthOf(const JOV &object, const char *text, const char *next) {
  const uintptr_t begin = (uintptr_t)object.record, end = begin + sizeof object.record;
  const uintptr_t at = (uintptr_t)text, after = (uintptr_t)next;
  if (at >= begin && after > at && after <= end) return (int)(after - at - 1);
  return (int)std::strlen(text);
}

// A shared short value is held only by its slot until the list holds it, and
// a later field of the same record may take the slot: each is held here
// while the record is built, so an eviction cannot free a value still in
// `pairs`.
class HeldValues {
 public:
  HeldValues() = default;
  HeldValues(const HeldValues &) = delete;
  HeldValues &operator=(const HeldValues &) = delete;
  ~HeldValues() {
    for (int i = 0; i < count_; ++i) Tcl_DecrRefCount(held_[i]);
  }
  Tcl_Obj *Hold(Tcl_Obj *value) {
    Tcl_IncrRefCount(value);
    held_[count_++] = value;
    return value;
  }

 private:
  Tcl_Obj *held_[kFieldCount];
  int count_ = 0;
};

Tcl_Obj *RecordOf(JOV *object, Keys &keys, bool padded) {
  Tcl_Obj *pairs[2 * kFieldCount];
  HeldValues held;
  for (int i = 0; i < kFieldCount; ++i) {
    const char *text = object->*kFields[i].text;
    int length = kFields[i].nextFollows ? LengthOf(*object, text, object->*kFields[i + 1].text)
                                        : (int)std::strlen(text);
    if (i == 0 && !padded) length = TrimmedLength(text, length);
    pairs[2 * i] = keys.key[i];
    if (!jovtext::IsValidUtf8(text, (size_t)length)) {
      pairs[2 * i + 1] = NewRecordTextObj(text, length);
      continue;
    }
    pairs[2 * i + 1] = length <= ShortValues::kLongest
                           ? held.Hold(keys.shortValues.Of(text, length))
                       : length <= kInlineLongest ? NewInlineValue(text, length)
                                                  : Tcl_NewStringObj(text, length);
  }
  return Tcl_NewListObj(2 * kFieldCount, pairs);
}

int RecordCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  Keys &keys = *static_cast<Keys *>(clientData);
  bool padded = false;
  int first = 1;
  const char *option = objc > 1 ? Tcl_GetString(objv[1]) : "";
  if (std::strcmp(option, "-padded") == 0) {
    padded = true;
    first = 2;
  } else if (objc == 3 && option[0] == '-') {
    return BadOption(interp, option);
  }
  if (objc - first != 1) return JovWrongArgs(interp, "jov::record ?-padded? handle");
  BindingLock lock;
  JOV *object = JovOpenObject(interp, Tcl_GetString(objv[first]));
  if (!object) return TCL_ERROR;
  ObjectInUse use(object);
  Tcl_SetObjResult(interp, RecordOf(object, keys, padded));
  return TCL_OK;
}

void DeleteKeys(ClientData clientData) {
  auto *keys = static_cast<Keys *>(clientData);
  for (Tcl_Obj *key : keys->key) Tcl_DecrRefCount(key);
  delete keys;
}

}  // namespace

void JovCreateRecordCommand(Tcl_Interp *interp) {
  auto *keys = new Keys;
  for (int i = 0; i < kFieldCount; ++i) {
    keys->key[i] = Tcl_NewStringObj(kFields[i].key, -1);
    Tcl_IncrRefCount(keys->key[i]);
  }
  Tcl_CreateObjCommand(interp, "::jov::record", RecordCmd, keys, DeleteKeys);
}
