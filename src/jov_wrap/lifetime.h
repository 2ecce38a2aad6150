// Lifetimes: the record of the objects that the binding has made and not yet
// destroyed, the references that object commands hold to them, and the one
// way an object is destroyed. Every command checks a decoded handle against
// the record, so no operation ever runs on memory that is not a live object.
// All of it is process-wide; callers hold the binding lock.
#ifndef JOV_WRAP_LIFETIME_H
#define JOV_WRAP_LIFETIME_H

#include <tcl.h>

#include "handles.h"

class JOV;

// The record of live objects.
void HandleLiveAdd(const void *object);
void HandleLiveRemove(const void *object);
bool HandleLiveHas(const void *object);

// Waits while another thread's command uses the object with the binding lock
// let go (ObjectInUse), letting the lock go meanwhile; then gives whether the
// object is still live, since it may have ended in the wait. Every command
// that works on an object passes here after the object's handle is checked.
bool JovAwaitObject(const void *object);

// For the scope, within a command that holds the binding lock and has
// checked the object live and awaited it: the lock is let go while the
// command reads the object, so that the other threads' commands on their own
// objects run meanwhile, and taken back at the end. The object is marked in
// use meanwhile: a command of another thread on the same object, its
// destruction included, waits in JovAwaitObject. The scope must touch only
// the object and the interpreter's own values, nothing shared.
class ObjectInUse {
 public:
  explicit ObjectInUse(const void *object);
  ~ObjectInUse();
  ObjectInUse(const ObjectInUse &) = delete;
  ObjectInUse &operator=(const ObjectInUse &) = delete;

 private:
  const void *object_;
  bool unlocked_;
};

// Destroys an object that the binding made and has not yet destroyed, marks
// every reference to it, and forgets it; does nothing for any other pointer
// (null included).
void JovDestroyObject(JOV *object);

// What an object command holds: its object's address, whether the object is
// still the one it was made for, and whether the command owns it. An address
// alone cannot tell: once an object is destroyed, the allocator may hand the
// same address to the next one.
struct ObjectRef {
  JOV *object;
  bool alive;
  bool owns;
  ObjectRef *prev;  // the other live references to the same object
  ObjectRef *next;
  char handle[kHandleTextSize];  // the object's handle string, made once
};

ObjectRef *JovNewRef(JOV *object, bool owns);

// Frees the reference; an owning one whose object is still its own destroys
// the object first.
void JovReleaseRef(ObjectRef *ref);

// The client data an object command hands to a procedural command's
// procedure: its object, or a marker saying that the object is gone (its
// handle text may by now name a newer object at the same address).
ClientData JovCallerData(const ObjectRef *ref);
bool JovIsDeadObject(ClientData clientData);

#endif  // JOV_WRAP_LIFETIME_H
