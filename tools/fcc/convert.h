// The FCC licence files' rows (EN, AM and HD, pipe-separated) turned into
// callbook record lines: rows joined on the unique system identifier, later
// rows replacing earlier ones, one licence kept per callsign, cross-reference
// lines for prior callsigns.
//
//   fcc::Converter converter(options);
//   converter.BeginInput("l_amat.zip");
//   converter.AddRow(fcc::kEN, row) ...;   // the rows of each member
//   converter.AddRows(batch);               // or a batch of them (rows.h)
//   fcc::Result result = converter.Finish([](std::string_view line) { ... });
//
// A malformed row is skipped and counted.
#ifndef JOV_TOOLS_FCC_CONVERT_H
#define JOV_TOOLS_FCC_CONVERT_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows.h"
#include "tables.h"

namespace fcc {

struct ConvertOptions {
  bool keepInactive = false;  // keep licences of every status, not only A
};

// What one input gave, for the summary.
struct InputCounts {
  std::string name;
  long rows[kTables] = {0, 0, 0};
};

// A reason and how many rows or licences it applies to, in a stable order.
using Tally = std::map<std::string, long>;

struct Result {
  long licencesKept = 0;
  long crossReferences = 0;
  std::vector<InputCounts> inputs;
  Tally skippedRows;       // "EN: too few fields" ...
  Tally leftOut;           // licences not kept, by reason
  Tally crossRefsSkipped;  // prior callsigns that got no cross-reference, by reason
  long linesCut = 0;       // record lines cut to the longest line the engine holds
};

// Takes each record line, without its line end: one per kept licence in the
// order of their identifiers, then the cross-references.
using LineFn = std::function<void(std::string_view line)>;

class Converter {
 public:
  explicit Converter(ConvertOptions options);
  ~Converter();
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // Starts the counts of a new input; its rows follow. Returns its number.
  size_t BeginInput(const std::string &name);
  // The rows that follow belong to input `input` (a number BeginInput gave).
  void SelectInput(size_t input);
  // One row of a member, without its line end.
  void AddRow(Table table, std::string_view row);
  // The rows of a batch (rows.h) in their order, as AddRow would add them.
  void AddRows(const RowBatch &rows);
  // Every row of `table` is in, of every input. Once the HD and AM rows are,
  // an EN row's texts are kept only for a licence that may be kept; the
  // result is the same as without the call.
  void TableDone(Table table);
  // Chooses the licences and hands the record lines to `emit`.
  Result Finish(const LineFn &emit);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_CONVERT_H
