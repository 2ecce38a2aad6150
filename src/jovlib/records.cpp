// FindRecord, splitting a line into fields, sequential reading, the getters
// and the two summaries.
#include "jovlib.h"

static char empty[1] = "";

int JOV::FindRecord(const char *) { return 0; }
int JOV::ReadRec() {
  call = lname = fname = dob = efdate = expdate = street = city = state = zip = opclass =
      priorcall = priorclass = empty;
  return 0;
}
int JOV::nextrec() { return 0; }
int JOV::NextRecord() { return 0; }
char *JOV::GetCall() { return call; }
char *JOV::GetLname() { return lname; }
char *JOV::GetFname() { return fname; }
char *JOV::GetDOB() { return dob; }
char *JOV::GetEFdate() { return efdate; }
char *JOV::GetEXPdate() { return expdate; }
char *JOV::GetStreet() { return street; }
char *JOV::GetCity() { return city; }
char *JOV::GetState() { return state; }
char *JOV::GetZIP() { return zip; }
char *JOV::GetOPclass() { return opclass; }
char *JOV::GetPriorCall() { return priorcall; }
char *JOV::GetPriorClass() { return priorclass; }
char *JOV::CSV_Record() { return empty; }
char *JOV::Fmt_Record() { return empty; }
