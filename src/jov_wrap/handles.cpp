#include "handles.h"
void Handle_MakePtr(char *, const void *, char *) {}
char *Handle_GetPtr(char *text, void **, char *) { return text; }
void Handle_RegisterMapping(char *, char *, void *(*)(void *)) {}
