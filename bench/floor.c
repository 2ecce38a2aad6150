/* The floor of a command's cost from Tcl: a string command, registered as the
 * library's commands are (Tcl_CreateCommand), that checks its word count and
 * sets a short volatile result, and does nothing else. */
#include <tcl.h>

static int FloorCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]) {
  (void)clientData;
  (void)argv;
  if (argc != 2) {
    Tcl_SetResult(interp, (char *)"wrong # args", TCL_STATIC);
    return TCL_ERROR;
  }
  Tcl_SetResult(interp, (char *)"0123456789", TCL_VOLATILE);
  return TCL_OK;
}

__attribute__((visibility("default"))) int Jovfloor_Init(Tcl_Interp *interp) {
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  Tcl_CreateCommand(interp, "jovfloor", FloorCmd, NULL, NULL);
  return TCL_OK;
}
