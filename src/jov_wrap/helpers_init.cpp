// The helper package's init: the one list of the helper commands written in
// C. Each helper checks its words and handle through helpers.h.
#include "helpers_init.h"

#include <tcl.h>

#include "calls.h"
#include "country.h"
#include "csv.h"
#include "helpers.h"
#include "nameparts.h"
#include "record.h"
#include "xref.h"

namespace {

// The static package's entry: called by load {} Jovhelpers in an interpreter
// where Jov_Init has set up the stubs.
int Jovhelpers_Init(Tcl_Interp *interp) {
  JovCreateCheckCommand(interp);
  JovCreateRecordCommand(interp);
  JovCreateXrefCommand(interp);
  JovCreateNamePartsCommand(interp);
  JovCreateCountryCommand(interp);
  JovCreateCallsCommands(interp);
  JovCreateCsvCommand(interp);
  return TCL_OK;
}

bool registered = false;

}  // namespace

void JovRegisterHelpers() {
  if (registered) return;
  // tcl.h hides Tcl_StaticPackage from extensions built on the stubs, as
  // meant for programs that embed Tcl; its slot in the table serves alike.
  tclStubsPtr->tcl_StaticPackage(nullptr, "Jovhelpers", Jovhelpers_Init, nullptr);
  registered = true;
}
