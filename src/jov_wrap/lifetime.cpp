// The live-object record, object references and the destruction of objects.
//
// The live references to each object form one chain, headed by the object's
// word in the live-object record, so that destroying an object marks its own
// commands and visits no other: deleting object commands takes time in
// proportion to the number deleted.
#include "lifetime.h"

#include <cstdint>
#include <cstdlib>

#include "jovlib.h"
#include "lock.h"

namespace {

// The live-object record: an open-addressing map from addresses to one word
// each (the head of the object's reference chain), probed linearly. Written
// by hand so that no standard-library template reaches the shared library's
// exported symbols. Trivially constructed and never torn down, so it stays
// usable however late in the process's exit an interpreter deletes an object
// command.
class AddressSet {
 public:
  // False when the table cannot grow; the address is then not recorded.
  bool Insert(const void *address) {
    uintptr_t key = reinterpret_cast<uintptr_t>(address);
    if (key == kFree || key == kErased) return false;
    if (Contains(address)) return true;
    if ((used_ + 1) * 2 > capacity_ && !Rehash()) return false;
    Slot &slot = slots_[FreeSlotFor(key)];
    if (slot.key == kFree) ++used_;
    slot = {key, nullptr};
    ++live_;
    return true;
  }

  void Erase(const void *address) {
    Slot *slot = Find(reinterpret_cast<uintptr_t>(address));
    if (!slot) return;
    *slot = {kErased, nullptr};
    --live_;
  }

  bool Contains(const void *address) const {
    return Find(reinterpret_cast<uintptr_t>(address)) != nullptr;
  }

  // The word kept for a recorded address, or null.
  void **ValueOf(const void *address) const {
    Slot *slot = Find(reinterpret_cast<uintptr_t>(address));
    return slot ? &slot->value : nullptr;
  }

 private:
  struct Slot {
    uintptr_t key;
    void *value;
  };

  // Neither value can be the address of an object.
  static constexpr uintptr_t kFree = 0;
  static constexpr uintptr_t kErased = 1;

  size_t Home(uintptr_t key) const {
    uint64_t mixed = static_cast<uint64_t>(key >> 4) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(mixed >> 32) & (capacity_ - 1);
  }

  Slot *Find(uintptr_t key) const {
    if (capacity_ == 0 || key == kFree || key == kErased) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & (capacity_ - 1)) {
      if (slots_[i].key == key) return &slots_[i];
      if (slots_[i].key == kFree) return nullptr;
    }
  }

  // The table always holds a free slot (at most half of it is used).
  size_t FreeSlotFor(uintptr_t key) const {
    size_t i = Home(key);
    while (slots_[i].key != kFree && slots_[i].key != kErased) i = (i + 1) & (capacity_ - 1);
    return i;
  }

  // Grows (or only sweeps out erased slots) so that live entries fill at most
  // a quarter of the new table.
  bool Rehash() {
    size_t capacity = 16;
    while (capacity < (live_ + 1) * 4) capacity *= 2;
    auto *slots = static_cast<Slot *>(std::calloc(capacity, sizeof(Slot)));
    if (!slots) return false;
    Slot *old = slots_;
    size_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    used_ = live_;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].key != kFree && old[i].key != kErased) slots_[FreeSlotFor(old[i].key)] = old[i];
    }
    std::free(old);
    return true;
  }

  Slot *slots_ = nullptr;
  size_t capacity_ = 0;  // zero or a power of two
  size_t used_ = 0;      // live and erased slots
  size_t live_ = 0;
};

AddressSet liveObjects;

// The objects that a command uses with the binding lock let go (ObjectInUse),
// and the condition that tells the threads waiting for one that it is free.
AddressSet busyObjects;
Tcl_Condition idleObject;

// Handed to a procedure in place of the object when the command's object is
// gone: the procedure then refuses the handle as it refuses a dead one.
char deadObject;

ObjectRef **ChainOf(const JOV *object) {
  return reinterpret_cast<ObjectRef **>(liveObjects.ValueOf(object));
}

// Marks every reference to the object as referring to a destroyed one.
void EndChain(const JOV *object) {
  ObjectRef **head = ChainOf(object);
  if (!head) return;
  for (ObjectRef *ref = *head, *next; ref; ref = next) {
    next = ref->next;
    ref->alive = false;
    ref->prev = ref->next = nullptr;
  }
  *head = nullptr;
}

}  // namespace

// A failed insertion (no memory) leaves the object unrecorded: the commands
// then refuse its handle, which is safe, and new_JOV reports it.
void HandleLiveAdd(const void *object) { liveObjects.Insert(object); }

void HandleLiveRemove(const void *object) { liveObjects.Erase(object); }

bool HandleLiveHas(const void *object) { return liveObjects.Contains(object); }

bool JovAwaitObject(const void *object) {
  while (busyObjects.Contains(object)) Tcl_ConditionWait(&idleObject, &jovBindingMutex, nullptr);
  return HandleLiveHas(object);
}

// An object that cannot be marked (no memory) keeps the lock for the scope:
// slower, never unsafe.
ObjectInUse::ObjectInUse(const void *object)
    : object_(object), unlocked_(busyObjects.Insert(object)) {
  if (unlocked_) Tcl_MutexUnlock(&jovBindingMutex);
}

ObjectInUse::~ObjectInUse() {
  if (!unlocked_) return;
  Tcl_MutexLock(&jovBindingMutex);
  busyObjects.Erase(object_);
  Tcl_ConditionNotify(&idleObject);
}

// The references learn of the end while the object is still recorded: its
// record heads their chain. One that a command still uses ends after it.
void JovDestroyObject(JOV *object) {
  if (!JovAwaitObject(object)) return;
  EndChain(object);
  HandleLiveRemove(object);
  delete object;
}

// A reference to "NULL" belongs to no chain: no object will end under it.
ObjectRef *JovNewRef(JOV *object, bool owns) {
  auto *ref = new ObjectRef{object, true, owns, nullptr, nullptr, {}};
  Handle_MakePtr(ref->handle, object, kTag);
  if (ObjectRef **head = ChainOf(object)) {
    ref->next = *head;
    if (*head) (*head)->prev = ref;
    *head = ref;
  }
  return ref;
}

// Only a live reference is in a chain; an ended object's chain is gone.
void JovReleaseRef(ObjectRef *ref) {
  if (ref->owns && ref->alive) JovDestroyObject(ref->object);  // unchains every reference
  ObjectRef **head = ref->alive ? ChainOf(ref->object) : nullptr;
  if (head) {
    if (ref->prev) {
      ref->prev->next = ref->next;
    } else {
      *head = ref->next;
    }
    if (ref->next) ref->next->prev = ref->prev;
  }
  delete ref;
}

ClientData JovCallerData(const ObjectRef *ref) {
  return ref->alive ? static_cast<ClientData>(ref->object) : &deadObject;
}

bool JovIsDeadObject(ClientData clientData) { return clientData == &deadObject; }
