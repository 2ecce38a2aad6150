// Fuzz target for the FCC converter (tools/fcc/convert.cpp): each input is cut into
// rows at newlines, and each row goes to the member its first byte names
// ('E' EN, 'A' AM, anything else HD); a row that begins "EN|", "AM|" or
// "HD|" goes to its own member. After the rows, the converter's lines must be
// what the database builder accepts: every line passes its check (length,
// fields, a callsign that can be looked up), the callsign keys are distinct,
// and cross-reference lines refer to a kept callsign.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "convert.h"
#include "dbbuild.h"
#include "format.h"

namespace {

[[noreturn]] void Fail(const std::string &what, const std::string &line) {
  std::fprintf(stderr, "fcc_fuzz: %s: \"%s\"\n", what.c_str(), line.c_str());
  std::abort();
}

fcc::Table TableOf(std::string_view row) {
  if (row.substr(0, 3) == "EN|") return fcc::kEN;
  if (row.substr(0, 3) == "AM|") return fcc::kAM;
  if (row.substr(0, 3) == "HD|") return fcc::kHD;
  if (!row.empty() && row[0] == 'E') return fcc::kEN;
  if (!row.empty() && row[0] == 'A') return fcc::kAM;
  return fcc::kHD;
}

void CheckLines(const std::vector<std::string> &lines) {
  std::set<uint64_t> keys;
  std::set<std::string> calls;
  for (const std::string &text : lines) {
    jovbuild::LineStore store;
    try {
      jovbuild::ParseLine("fuzz", text, 1, &store);
    } catch (const jovbuild::Failure &failure) {
      Fail("the builder refuses a line: " + failure.message, text);
    }
    std::string call = store.Call(0);
    if (!keys.insert(jovbuild::CallRank(call)).second) Fail("a callsign key twice", text);
    if (!store.CrossRef(0)) calls.insert(call);
  }
  for (const std::string &text : lines) {
    size_t comma = text.find(',');
    if ((long)text.size() <= jovformat::kCrossRefMax && !calls.count(text.substr(comma + 1)))
      Fail("a cross-reference to a callsign without a record", text);
  }
}

// The rows of the input, each with the member it goes to.
std::vector<std::pair<fcc::Table, std::string_view>> Rows(std::string_view input) {
  std::vector<std::pair<fcc::Table, std::string_view>> rows;
  size_t start = 0;
  while (start < input.size()) {
    size_t nl = input.find('\n', start);
    if (nl == std::string_view::npos) nl = input.size();
    std::string_view row = input.substr(start, nl - start);
    rows.emplace_back(TableOf(row), row);
    start = nl + 1;
  }
  return rows;
}

std::string Summary(const fcc::Result &r) {
  std::string text = std::to_string(r.licencesKept) + " " + std::to_string(r.crossReferences) +
                     " " + std::to_string(r.linesCut);
  for (const fcc::Tally *tally : {&r.skippedRows, &r.leftOut, &r.crossRefsSkipped})
    for (const auto &entry : *tally) text += "|" + entry.first + "=" + std::to_string(entry.second);
  return text;
}

}  // namespace

// The rows in the order given, as the tests give them; and the way the
// importer reads them, table by table (HD, AM, EN) with each table's end
// announced, which keeps fewer texts: both must give the same lines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  fcc::ConvertOptions options;
  options.keepInactive = size > 0 && (data[0] & 1);
  const auto rows = Rows(input);

  fcc::Converter plain(options);
  plain.BeginInput("fuzz");
  for (const auto &row : rows) plain.AddRow(row.first, row.second);
  std::vector<std::string> lines;
  fcc::Result result = plain.Finish([&](std::string_view line) { lines.emplace_back(line); });
  CheckLines(lines);

  fcc::Converter byTable(options);
  byTable.BeginInput("fuzz");
  for (fcc::Table table : {fcc::kHD, fcc::kAM, fcc::kEN}) {
    for (const auto &row : rows)
      if (row.first == table) byTable.AddRow(row.first, row.second);
    byTable.TableDone(table);
  }
  std::vector<std::string> tableLines;
  fcc::Result tableResult =
      byTable.Finish([&](std::string_view line) { tableLines.emplace_back(line); });
  if (tableLines != lines || Summary(tableResult) != Summary(result))
    Fail("read table by table, the rows give other lines", Summary(tableResult));
  return 0;
}
