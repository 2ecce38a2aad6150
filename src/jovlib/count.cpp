// Match counting.
#include "jovlib.h"

int JOV::GetCount(const char *) { return 0; }
