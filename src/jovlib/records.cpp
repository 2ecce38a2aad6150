// The current record: taking a line, splitting it into fields, the getters
// and the two summaries.
#include "records.h"

#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "format.h"
#include "jovlib.h"
#include "text.h"

namespace {

char empty[1] = "";

using jovformat::kRecordFields;
const size_t kSummarySize = 256;

using FieldPointer = char *JOV::*;

// The field pointer of each field of a record line; fields 2 and 4 are not
// handed out.
constexpr FieldPointer kLayout[kRecordFields] = {
    &JOV::call,  &JOV::lname,  nullptr,       &JOV::fname,     nullptr,
    &JOV::dob,   &JOV::efdate, &JOV::expdate, &JOV::street,    &JOV::city,
    &JOV::state, &JOV::zip,    &JOV::opclass, &JOV::priorcall, &JOV::priorclass};
static_assert(&JOV::lname == kLayout[jovformat::kLastNameField] &&
                  &JOV::fname == kLayout[jovformat::kFirstNameField] &&
                  &JOV::city == kLayout[jovformat::kCityField] &&
                  &JOV::state == kLayout[jovformat::kStateField] &&
                  &JOV::zip == kLayout[jovformat::kZipField] &&
                  &JOV::priorclass == kLayout[jovformat::kPriorClassField],
              "the layout follows the record fields");

// The record buffer is read in whole 64-byte chunks from its start: it is
// made zeroed, and every chunk of it lies within it.
static_assert(JOV_RECORD_SIZE % 64 == 0, "the record buffer holds whole chunks");

// Splits the NUL-terminated line in `record` in place. Fields missing from a
// short line read as empty text. The commas are met in one pass over the
// line, with no call per field.
void SplitRecord(JOV &db) {
  char *p = db.record;
  char *const end = p + std::strlen(p);
  jovbytes::ByteFinder commas(p, end, ',');
  for (int i = 0; i < kRecordFields; ++i) {
    FieldPointer field = kLayout[i];
    if (!p) {
      if (field) db.*field = empty;
      continue;
    }
    if (field) db.*field = p;
    if (i == jovformat::kPriorClassField) {
      if (p < end) p[1] = '\0';  // only the first character of the prior class counts
      break;
    }
    char *comma = commas.From(p);
    if (comma && field) *comma = '\0';
    p = comma ? comma + 1 : nullptr;
  }
}

}  // namespace

namespace jovrecords {

void ClearFields(JOV &db) {
  for (FieldPointer field : kLayout)
    if (field) db.*field = empty;
}

void SetCurrentLine(JOV &db, const char *text, size_t length, Split split) {
  ClearFields(db);
  jovtext::CopyLine(db.record, text, length);
  if (split == Split::kNow && db.found == 1) SplitRecord(db);
}

}  // namespace jovrecords

int JOV::ReadRec() {
  if (found != 1) {
    jovrecords::ClearFields(*this);
    return 0;
  }
  if (call != record) SplitRecord(*this);
  return 1;
}

#define JOV_FIELD_GETTER(getter, field) \
  char *JOV::getter() { return field; }
JOV_FIELD_GETTER(GetCall, call)
JOV_FIELD_GETTER(GetLname, lname)
JOV_FIELD_GETTER(GetFname, fname)
JOV_FIELD_GETTER(GetDOB, dob)
JOV_FIELD_GETTER(GetEFdate, efdate)
JOV_FIELD_GETTER(GetEXPdate, expdate)
JOV_FIELD_GETTER(GetStreet, street)
JOV_FIELD_GETTER(GetCity, city)
JOV_FIELD_GETTER(GetState, state)
JOV_FIELD_GETTER(GetZIP, zip)
JOV_FIELD_GETTER(GetOPclass, opclass)
JOV_FIELD_GETTER(GetPriorCall, priorcall)
JOV_FIELD_GETTER(GetPriorClass, priorclass)
#undef JOV_FIELD_GETTER

char *JOV::CSV_Record() {
  static thread_local char info[kSummarySize];
  std::memset(info, 0, sizeof info);
  std::snprintf(info, sizeof info, "%s,%s,%s,%s,%s,%s,%s,%s,%s", call, opclass, efdate, lname,
                fname, street, city, state, zip);
  return info;
}

char *JOV::Fmt_Record() {
  static thread_local char info[kSummarySize];
  std::memset(info, 0, sizeof info);
  std::snprintf(info, sizeof info, "%s   %s : %s\n%s %s\n%s\n%s, %s  %s", call, opclass, efdate,
                fname, lname, street, city, state, zip);
  return info;
}
