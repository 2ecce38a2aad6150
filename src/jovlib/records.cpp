// FindRecord, splitting a line into fields, sequential reading, the getters
// and the two summaries.
//
// Invariant: whenever a new line lands in `record`, the field pointers are
// first pointed back at `empty`. A split record therefore always has
// `call == record`, which is how ReadRec knows not to split it again.
#include <cstdio>
#include <cstring>

#include "jovlib.h"
#include "text.h"

namespace {

char empty[1] = "";

using jovtext::kCrossRefMax;
const int kRecordFields = 15;
const size_t kSummarySize = 256;

using FieldPointer = char *JOV::*;

// The field pointer of each field of a record line; fields 2 and 4 are not
// handed out.
const FieldPointer kLayout[kRecordFields] = {
    &JOV::call,  &JOV::lname,  nullptr,       &JOV::fname,     nullptr,
    &JOV::dob,   &JOV::efdate, &JOV::expdate, &JOV::street,    &JOV::city,
    &JOV::state, &JOV::zip,    &JOV::opclass, &JOV::priorcall, &JOV::priorclass};

void ClearFields(JOV &db) {
  for (FieldPointer field : kLayout)
    if (field) db.*field = empty;
}

// Splits the NUL-terminated line in `record` in place. Fields missing from a
// short line read as empty text.
void SplitRecord(JOV &db) {
  char *p = db.record;
  char *const end = p + std::strlen(p);
  for (int i = 0; i < kRecordFields; ++i) {
    FieldPointer field = kLayout[i];
    if (!p) {
      if (field) db.*field = empty;
      continue;
    }
    if (field) db.*field = p;
    if (i == kRecordFields - 1) {
      if (p < end) p[1] = '\0';  // only the first character of field 14 counts
      break;
    }
    char *comma = static_cast<char *>(std::memchr(p, ',', (size_t)(end - p)));
    if (comma && field) *comma = '\0';
    p = comma ? comma + 1 : nullptr;
  }
}

}  // namespace

int JOV::FindRecord(const char *key) {
  if (!valid) return 0;
  if (!key) key = "";
  ClearFields(*this);  // whatever the search leaves in `record` is not split yet
  switch (dbType) {
    case 'c':
      FindCallsign(key);
      break;
    case 'n':
      FindName(key);
      break;
    case 's':
      FindState(key);
      break;
    case 'z':
      FindZip(key);
      break;
    default:
      break;
  }
  return ReadRec();
}

int JOV::ReadRec() {
  if (found != 1) {
    ClearFields(*this);
    return 0;
  }
  if (call != record) SplitRecord(*this);
  return 1;
}

int JOV::nextrec() {
  if (!dataBlock) return 0;
  for (;;) {
    if (recPtr - dataBlock > (long)blockSize || recPtr >= dataBlock + blockLen) {
      long offset = (long)blockOffset + (recPtr - dataBlock);
      if (ReadDataBlock(offset) != 0 || blockLen == 0) return 0;
      recPtr = dataBlock;
    }
    char *const end = dataBlock + blockLen;
    char *eol = jovtext::LineEnd(recPtr, end);
    char *line = recPtr;
    if (eol) {
      *eol = '\0';
      recPtr = eol + 1;
    } else {
      // No newline among the bytes held: they end the line.
      eol = end;
      recPtr = end;
    }
    eolPtr = eol;
    ClearFields(*this);
    jovtext::CopyLine(record, line, (size_t)(eol - line));
    if (eol - line > kCrossRefMax) return 1;
  }
}

int JOV::NextRecord() {
  if (!nextrec()) {
    found = 0;
    ClearFields(*this);
    return 0;
  }
  return ReadRec();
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
