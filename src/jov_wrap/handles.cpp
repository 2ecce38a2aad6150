#include "handles.h"
void Handle_MakePtr(char *, const void *, char *) {}
char *Handle_GetPtr(char *text, void **, char *) { return text; }
void Handle_RegisterMapping(char *, char *, void *(*)(void *)) {}
void HandleLiveAdd(const void *) {}
void HandleLiveRemove(const void *) {}
bool HandleLiveHas(const void *) { return false; }
