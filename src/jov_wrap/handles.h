// Handle strings: the text form of object pointers, and the registry of type
// equivalences that the decoder consults.
#ifndef JOV_WRAP_HANDLES_H
#define JOV_WRAP_HANDLES_H

void Handle_MakePtr(char *out, const void *pointer, char *type);
char *Handle_GetPtr(char *text, void **out, char *expected);
void Handle_RegisterMapping(char *type, char *equivalent, void *(*convert)(void *));

#endif  // JOV_WRAP_HANDLES_H
