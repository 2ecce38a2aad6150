// Rows taken apart: split at '|', checked, their fields cleaned.
//
// Fields are counted from 1, as the FCC's definitions number them.
#include "rows.h"

#include "clean.h"

namespace fcc {

namespace {

// Rows of the older layout stop earlier (EN at 27 fields, HD at 50), so a row
// needs only the fields up to the last one a record line uses.
const size_t kLeastFields[kTables] = {20, 6, 9};
// One more than the last field a record line uses (EN 24, AM 17, HD 9): the
// rest of a row is not split.
const size_t kSplitFields[kTables] = {25, 18, 10};

bool ParseIdentifier(std::string_view text, uint32_t *out) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (uint32_t)(c - '0');
  }
  *out = value;
  return value != 0;
}

// Splits a line into fields at '|' into `out` (views into the line), at
// most `most` of them: the last then holds the rest of the row, bars and all.
void SplitRow(std::string_view row, std::vector<std::string_view> *out, size_t most) {
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t bar = out->size() + 1 < most ? row.find('|', start) : std::string_view::npos;
    if (bar == std::string_view::npos) {
      out->push_back(row.substr(start));
      return;
    }
    out->push_back(row.substr(start, bar - start));
    start = bar + 1;
  }
}

const char *NotOfTable(Table table) {
  return table == kEN ? "not an EN row" : table == kAM ? "not an AM row" : "not an HD row";
}

}  // namespace

void RowBatch::Clear() {
  rows_.clear();
  texts_.clear();
}

void RowBatch::Parse(std::string_view line) {
  rows_.push_back(Row{});
  Row &row = rows_.back();
  if (line.size() >= kRowMax) {
    row.skipped = "row longer than 1 MiB";
    return;
  }
  // The fields are views into the line, or into `decoded_`.
  SplitRow(RowAsUtf8(line, &decoded_), &fields_, kSplitFields[table_]);
  if (fields_[0] != kTableNames[table_]) {
    row.skipped = NotOfTable(table_);
    return;
  }
  if (fields_.size() < kLeastFields[table_]) {
    row.skipped = "too few fields";
    return;
  }
  if (!ParseIdentifier(fields_[1], &row.usi)) {
    row.skipped = "bad unique system identifier";
    return;
  }
  switch (table_) {
    case kEN:
      return ParseEntity(row);
    case kAM:
      return ParseAmateur(row);
    default:
      return ParseHeader(row);
  }
}

void RowBatch::AddText(Row &row) {
  row.textAt = (uint32_t)texts_.size();
  row.textSize = (uint32_t)scratch_.size();
  texts_ += scratch_;
}

void RowBatch::ParseEntity(Row &row) {
  const std::vector<std::string_view> &f = fields_;
  if (f[5] != "L") {
    row.skipped = "not the licensee (entity type not L)";
    return;
  }
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  std::string &out = scratch_;
  out.clear();
  AppendClean(out, field(11));
  // A club has no last name: its name is the entity name.
  if (field(24) == "B" || out.empty()) {
    out.clear();
    AppendClean(out, field(8));
  }
  out += ',';
  AppendClean(out, field(10));
  out += ',';
  AppendClean(out, field(9));
  out += ',';
  AppendClean(out, field(12));
  out += ',';
  const size_t street = out.size();
  AppendClean(out, field(16));
  if (out.size() == street) {
    AppendClean(out, field(20));
    if (out.size() > street && out.compare(street, 7, "PO BOX ") != 0)
      out.insert(street, "PO BOX ");
  }
  out += ',';
  AppendClean(out, field(17));
  out += ',';
  AppendClean(out, field(18));
  out += ',';
  AppendZip(out, field(19));
  AddText(row);
}

void RowBatch::ParseAmateur(Row &row) {
  const std::vector<std::string_view> &f = fields_;
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  std::string &out = scratch_;
  out.clear();
  AppendClean(out, field(6));
  out += ',';
  AppendClean(out, field(16));
  out += ',';
  AppendClean(out, field(17));
  AddText(row);
}

void RowBatch::ParseHeader(Row &row) {
  const std::vector<std::string_view> &f = fields_;
  std::string &status = scratch_;
  status.clear();
  AppendClean(status, f[5]);
  if (status.size() != 1 || !IsUpper(status[0])) {
    row.skipped = "bad licence status";
    return;
  }
  row.status = status[0];
  if (!DateNumber(f[7], &row.grant) || !DateNumber(f[8], &row.expiry)) {
    row.skipped = "bad date";
    return;
  }
  scratch_.clear();
  AppendClean(scratch_, f[4]);
  AddText(row);
}

}  // namespace fcc
