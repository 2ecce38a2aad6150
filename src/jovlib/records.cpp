// The current record: taking a line, splitting it into fields, the getters
// and the two summaries.
#include "records.h"

#include <array>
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

// The field pointer of each field of a record line; null for the fields that
// are not handed out.
using Layout = std::array<FieldPointer, kRecordFields>;
constexpr Layout MakeLayout() {
  Layout layout{};
#define JOV_LAYOUT_ROW(number, member, getter) layout[jovformat::number] = &JOV::member;
  JOV_RECORD_FIELDS(JOV_LAYOUT_ROW)
#undef JOV_LAYOUT_ROW
  return layout;
}
constexpr Layout kLayout = MakeLayout();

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

#define JOV_FIELD_GETTER(number, member, getter) \
  char *JOV::getter() { return member; }
JOV_RECORD_FIELDS(JOV_FIELD_GETTER)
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
