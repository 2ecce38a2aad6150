// Jov_Init, the command frame and the procedural commands.
#include <tcl.h>

extern "C" __attribute__((visibility("default"))) int Jov_Init(Tcl_Interp *interp) {
  if (!interp) return 1;
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  return TCL_OK;
}
