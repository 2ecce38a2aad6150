/* The plain way the call-list bench compares partial searches with: the
 * packed calls (one a line, in byte order) scanned with memmem for every
 * occurrence of the fragment, each call that holds it given once.
 *
 *   callscan::load FILE.calls  reads the packed calls: the text of a call-list
 *                              file (after its 64-byte header; its size is the
 *                              little-endian word at byte 16)
 *   callscan::partial FRAGMENT every call that holds FRAGMENT (upper case) */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tcl.h>

static char *packed;
static size_t packedSize;

static int LoadCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "path");
    return TCL_ERROR;
  }
  FILE *f = fopen(Tcl_GetString(objv[1]), "rb");
  if (!f) {
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot open %s", Tcl_GetString(objv[1])));
    return TCL_ERROR;
  }
  unsigned char header[64];
  if (fread(header, 1, sizeof header, f) != sizeof header) {
    fclose(f);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("%s is too short", Tcl_GetString(objv[1])));
    return TCL_ERROR;
  }
  size_t size = (size_t)header[16] | (size_t)header[17] << 8 | (size_t)header[18] << 16 |
                (size_t)header[19] << 24;
  free(packed);
  packed = malloc(size + 1);
  packedSize = fread(packed, 1, size, f);
  fclose(f);
  Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)packedSize));
  return TCL_OK;
}

static int PartialCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  (void)data;
  if (objc != 2) {
    Tcl_WrongNumArgs(interp, 1, objv, "fragment");
    return TCL_ERROR;
  }
  int length;
  const char *fragment = Tcl_GetStringFromObj(objv[1], &length);
  Tcl_Obj *result = Tcl_NewListObj(0, NULL);
  const char *p = packed, *end = packed + packedSize;
  while (p < end) {
    const char *hit = memmem(p, (size_t)(end - p), fragment, (size_t)length);
    if (!hit) break;
    const char *start = hit;
    while (start > packed && start[-1] != '\n') --start;
    const char *stop = memchr(hit, '\n', (size_t)(end - hit));
    if (!stop) stop = end;
    Tcl_ListObjAppendElement(NULL, result, Tcl_NewStringObj(start, (int)(stop - start)));
    p = stop + 1;
  }
  Tcl_SetObjResult(interp, result);
  return TCL_OK;
}

__attribute__((visibility("default"))) int Callscan_Init(Tcl_Interp *interp) {
  if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
  Tcl_CreateObjCommand(interp, "callscan::load", LoadCmd, NULL, NULL);
  Tcl_CreateObjCommand(interp, "callscan::partial", PartialCmd, NULL, NULL);
  return TCL_OK;
}
