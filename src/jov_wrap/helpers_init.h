// The helper package Jovhelpers: the helpers written in C, which the package
// loads (load {} Jovhelpers) beside its Tcl helpers; no part of Jov_Init's
// command set.
#ifndef JOV_WRAP_HELPERS_INIT_H
#define JOV_WRAP_HELPERS_INIT_H

// Makes Jovhelpers available as a static package, once per process (Tcl
// keeps every registration it is given). Called by Jov_Init, with the stubs
// set up and the binding lock held.
void JovRegisterHelpers();

#endif  // JOV_WRAP_HELPERS_INIT_H
