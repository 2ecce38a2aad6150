// The binding's one lock. The handle registry and its cache, the live-object
// record and the object references are shared by every interpreter of every
// thread; each command holds the lock from its first word check to its result,
// so that a handle checked live stays live until its operation ends, and the
// engine's probe and open (which share JOVpath) never interleave.
#ifndef JOV_WRAP_LOCK_H
#define JOV_WRAP_LOCK_H

#include <tcl.h>

extern Tcl_Mutex jovBindingMutex;

// Held for its scope. Not recursive: only the procedures that Tcl calls take
// it, never the code they share.
class BindingLock {
 public:
  BindingLock() { Tcl_MutexLock(&jovBindingMutex); }
  ~BindingLock() { Tcl_MutexUnlock(&jovBindingMutex); }
  BindingLock(const BindingLock &) = delete;
  BindingLock &operator=(const BindingLock &) = delete;
};

#endif  // JOV_WRAP_LOCK_H
