// The binding's one lock (see lock.h).
#include "lock.h"

Tcl_Mutex jovBindingMutex;
