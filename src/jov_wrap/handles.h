// Handle strings: the text form of object pointers ("_" + lower-case hex digits
// + type tag, or "NULL"), and the process-wide registry of type equivalences
// that the decoder consults.
#ifndef JOV_WRAP_HANDLES_H
#define JOV_WRAP_HANDLES_H

#include <cstdint>

// The type tag of every handle the binding makes and expects. An array, since
// the decoder's interface takes char *; it is never written.
inline char kTag[] = "_JOV_p";

// Room for any handle string the encoder makes: "_", two digits per pointer
// byte, the tag and the terminator.
constexpr int kHandleTextSize = 64;

// Encoder, decoder and registration (see handles.cpp).
void Handle_MakePtr(char *out, const void *pointer, char *type);
char *Handle_GetPtr(char *text, void **out, char *expected);

// Whether a handle string's type tag, after its digits, is the binding's own:
// decoding such a text reads nothing of the registry.
bool HandleCarriesOwnTag(const char *text);

// Handle_GetPtr against the binding's own tag, kTag: true when the text
// decodes. The last text that carried the tag itself is remembered with its
// pointer, and the next call with the same text compares instead of
// decoding. Call with the binding lock held.
bool HandleDecode(const char *text, void **pointer);
void Handle_RegisterMapping(char *type, char *equivalent, void *(*convert)(void *));

// ---------------------------------------------------------------------------
// The registry's internals. Process-wide, shared by every interpreter, hidden
// in libjov.so; declared here so that the binding's own tests can inspect them.

// One record serves both as a table element (one per distinct type name, its
// `next` heading that name's equivalence chain) and as a link of a chain.
struct HandlePtrEntry {
  const char *name;          // the caller's text, never copied: it must outlive the process
  int32_t length;            // strlen(name), measured once
  void *(*convert)(void *);  // links only; null in table elements
  HandlePtrEntry *next;
};

// A recent match through the registry: (expected tag, handle tag) -> link.
struct HandleCacheSlot {
  int32_t useCount;  // 0: free
  HandlePtrEntry *link;
  char expected[256];
  char tag[256];
};

constexpr int kHandleStartSlots = 256;
constexpr int kHandleCacheSlots = 8;

extern HandlePtrEntry *HandlePtrTable;
extern int32_t HandlePtrN;
extern int32_t HandlePtrMax;
extern int32_t HandlePtrSort;  // 1: table sorted, HandleStart current, cache not stale
extern int32_t HandleStart[kHandleStartSlots];
extern HandleCacheSlot HandleCache[kHandleCacheSlots];
extern int32_t HandleCacheIndex;  // the slot the next fill writes
extern int32_t HandleLastCache;   // the slot the next probe begins at

int handlesort(const void *a, const void *b);
int handlecmp(const void *expected, const void *element);

#endif  // JOV_WRAP_HANDLES_H
