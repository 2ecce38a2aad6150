// Callsign keys, their order, and the callsign search.
#include "jovlib.h"

char *Composite(const char *) {
  static char newstr[7] = "      ";
  return newstr;
}
int JOV::CallComp(const char *, const char *) { return 0; }
int JOV::FindCallsign(const char *) { return 0; }
