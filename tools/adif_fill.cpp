// Filling an ADIF log from the callbook and the country file (see adif_fill.h).
#include "adif_fill.h"

#include <cstdio>
#include <cstring>

#include "basecall.h"

namespace adiffill {

// Fills an ADIF log record by record: the CALL field is looked up in the callbook and the country
// file, and the values found become changes that are written out with the record. The names stand
// in FillField order, since one index serves them, the values, the fill options and the summary's
// counts. The callbook comes first because its state feeds the country lookup.
const char *const kFieldNames[kFillFields] = {"NAME", "QTH", "STATE", "ADDRESS", "COUNTRY",
                                              "DXCC", "CQZ", "ITUZ",  "CONT"};

namespace {

bool InRecord(const JOV &db, const char *field) {
  return field >= db.record && field < db.record + JOV_RECORD_SIZE;
}

// Field 4 of the current record line (the name's suffix: JR, III), which no
// getter hands out: it lies, comma-ended, between the first name and the
// date of birth when the line reaches that far.
std::string_view Suffix(const JOV &db) {
  // Both pointers must lie in the record buffer before they are compared or subtracted.
  if (!InRecord(db, db.fname) || !InRecord(db, db.dob)) return {};
  const char *start = db.fname + std::strlen(db.fname) + 1;
  // With JOHN at offset 10, start is 15; a date of birth at 18 leaves 18 - 1 - 15 = 2 characters,
  // JR. Without this test, a start equal to dob would give a length of -1, wrapped to a huge size.
  if (start >= db.dob) return {};
  return std::string_view(start, (size_t)(db.dob - 1 - start));
}

// Joins the texts that are not empty with the separator.
void Join(std::string &out, const char *separator, std::initializer_list<std::string_view> parts) {
  // Cleared before the parts are read, so no part may view out itself.
  out.clear();
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += separator;
    out.append(part.data(), part.size());
  }
}

std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

void SetNumber(std::string &out, int number) {
  // The longest int takes 11 characters and a NUL, so n is never a cut length.
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  out.assign(digits, (size_t)n);
}

}  // namespace

// The home call's record; a former call's cross-reference is followed once.
bool Filler::FindHomeRecord(const std::string &home) {
  if (!callbook_ || home.empty()) return false;
  if (callbook_->FindRecord(home.c_str())) return true;
  // Only -1 marks a cross-reference, whose record text is then the call to look up.
  if (callbook_->found != -1) return false;
  char referred[JOV_RECORD_SIZE];
  // Copied so that the second lookup's argument does not lie in the callbook's own record buffer.
  std::snprintf(referred, sizeof referred, "%s", callbook_->record);
  return callbook_->FindRecord(referred) == 1;
}

bool Filler::ValuesOf(std::string_view call, Values &values, bool &inCallbook) {
  // The caller reuses the array, so values left from the previous call would otherwise fill this
  // record.
  for (int i = 0; i < kFillFields; ++i) values[i].clear();
  inCallbook = FindHomeRecord(jovcalls::BaseCall(Trimmed(call)));
  std::string_view state;
  if (inCallbook) {
    JOV &db = *callbook_;
    Join(values[kName], " ", {db.fname, db.lname, Suffix(db)});
    values[kQth] = db.city;
    values[kState] = db.state;
    std::string &address = values[kAddress];
    std::string line2, cityState;
    Join(cityState, ", ", {db.city, db.state});
    // DAYTON, OH and 45402 give "DAYTON, OH 45402"; an empty part takes its separator with it.
    Join(line2, " ", {cityState, db.zip});
    Join(address, "\r\n", {db.street, line2});
    state = db.state;
  }
  const country::Answer answer = countries_.Lookup(call, country::kDxcc, state);
  if (answer.entity) {
    values[kCountry] = answer.entity->name;
    // A negative number leaves DXCC empty, and so unfilled.
    if (answer.entity->dxcc >= 0) SetNumber(values[kDxcc], answer.entity->dxcc);
    SetNumber(values[kCqz], answer.place.cq);
    SetNumber(values[kItuz], answer.place.itu);
    values[kCont] = answer.place.continent;
  }
  return inCallbook || answer.entity;
}

void Filler::FillRecord(const adif::Log &log, const adif::Record &record, Summary &summary,
                        std::string &out) {
  changes_.clear();
  const adif::Field *callField = log.Find(record, "CALL");
  const std::string_view call = callField ? log.Data(*callField) : std::string_view();
  if (!call.empty()) {
    bool inCallbook = false;
    // A call found in neither source raises both counts.
    if (!ValuesOf(call, values_, inCallbook)) ++summary.notFound;
    if (!inCallbook) ++summary.notInCallbook;
    for (int f = 0; f < kFillFields; ++f) {
      const std::string &value = values_[f];
      // An empty value never replaces anything, even with overwrite.
      if (!options_.fill[f] || value.empty()) continue;
      const adif::Field *field = log.Find(record, kFieldNames[f]);
      // A field that already holds the value is no change, so it is not counted as filled.
      if (field && !log.Data(*field).empty() && (!options_.overwrite || log.Data(*field) == value))
        continue;
      // The change names its field by index in log.fields, or -1 for one to be added.
      changes_.push_back({field ? (long)(field - log.fields.data()) : -1, kFieldNames[f], value});
      ++summary.fields[f];
    }
  }
  if (!changes_.empty()) ++summary.filled;
  adif::WriteRecord(log, record, changes_, out);
}

std::string Filler::Fill(std::string_view text, Summary &summary) {
  const adif::Log log = adif::Read(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  out.append(text.data(), log.headerEnd);
  for (const adif::Record &record : log.records) {
    ++summary.records;
    if (record.damaged()) {
      ++summary.damaged;
      // Copied byte for byte, without a lookup.
      out.append(text.data() + record.start, record.end - record.start);
      continue;
    }
    FillRecord(log, record, summary, out);
  }
  out.append(text.data() + log.tailStart, text.size() - log.tailStart);
  return out;
}

}  // namespace adiffill
