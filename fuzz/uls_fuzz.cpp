// Fuzz target for the FCC converter (tools/uls.cpp): each input is cut into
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

#include "dbbuild.h"
#include "format.h"
#include "uls.h"

namespace {

[[noreturn]] void Fail(const std::string &what, const std::string &line) {
  std::fprintf(stderr, "uls_fuzz: %s: \"%s\"\n", what.c_str(), line.c_str());
  std::abort();
}

uls::Table TableOf(std::string_view row) {
  if (row.substr(0, 3) == "EN|") return uls::kEN;
  if (row.substr(0, 3) == "AM|") return uls::kAM;
  if (row.substr(0, 3) == "HD|") return uls::kHD;
  if (!row.empty() && row[0] == 'E') return uls::kEN;
  if (!row.empty() && row[0] == 'A') return uls::kAM;
  return uls::kHD;
}

void CheckLines(const uls::Result &result) {
  std::set<std::string> keys, calls;
  for (const std::string &text : result.recordLines) {
    jovbuild::Line line;
    try {
      line = jovbuild::ParseLine("fuzz", text, 1);
    } catch (const jovbuild::Failure &failure) {
      Fail("the builder refuses a line: " + failure.message, text);
    }
    if (!keys.insert(jovbuild::CallKey(line.call)).second) Fail("a callsign key twice", text);
    if (!line.crossRef) calls.insert(line.call);
  }
  for (const std::string &text : result.recordLines) {
    size_t comma = text.find(',');
    if ((long)text.size() <= jovformat::kCrossRefMax && !calls.count(text.substr(comma + 1)))
      Fail("a cross-reference to a callsign without a record", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  uls::ConvertOptions options;
  options.keepInactive = size > 0 && (data[0] & 1);
  uls::Converter converter(options);
  converter.BeginInput("fuzz");
  size_t start = 0;
  while (start < input.size()) {
    size_t nl = input.find('\n', start);
    if (nl == std::string_view::npos) nl = input.size();
    std::string_view row = input.substr(start, nl - start);
    converter.AddRow(TableOf(row), row);
    start = nl + 1;
  }
  CheckLines(converter.Finish());
  return 0;
}
