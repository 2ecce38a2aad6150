// Name, state-and-city and ZIP searches.
#include "jovlib.h"

int JOV::FindName(const char *) { return 0; }
int JOV::FindState(const char *) { return 0; }
int JOV::FindZip(const char *) { return 0; }
int JOV::CompState(const char *, const char *, const char *) { return 1; }
