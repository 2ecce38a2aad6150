// Handle strings: the text form of object pointers ("_" + lower-case hex digits
// + type tag, or "NULL"), the process-wide registry of type equivalences that
// the decoder consults, and the record of live objects that every command
// checks a decoded handle against.
#ifndef JOV_WRAP_HANDLES_H
#define JOV_WRAP_HANDLES_H

// Encoder, decoder and registration (see handles.cpp).
void Handle_MakePtr(char *out, const void *pointer, char *type);
char *Handle_GetPtr(char *text, void **out, char *expected);
void Handle_RegisterMapping(char *type, char *equivalent, void *(*convert)(void *));

// The objects that the binding has made and not yet destroyed.
void HandleLiveAdd(const void *object);
void HandleLiveRemove(const void *object);
bool HandleLiveHas(const void *object);

#endif  // JOV_WRAP_HANDLES_H
