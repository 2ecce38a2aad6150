// The FCC licence files (EN, AM and HD rows, pipe-separated) turned into
// callbook record lines: rows joined on the unique system identifier, later
// rows replacing earlier ones, one licence kept per callsign, cross-reference
// lines for prior callsigns.
//
//   uls::Inputs inputs(paths);        // "l_amat.zip", "l_am_mon.zip" ...: each opened once
//   uls::Converter converter(options);
//   inputs.Read(uls::ConverterSink(converter, paths, progress));
//   uls::Result result = converter.Finish([](std::string_view line) { ... });
//
// A bad input (missing, damaged, a member missing) is thrown as a
// uls::InputError naming the file; a malformed row is skipped and counted.
#ifndef JOV_TOOLS_ULS_H
#define JOV_TOOLS_ULS_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uls {

struct InputError {
  std::string message;
};

enum Table { kEN, kAM, kHD, kTables };
extern const char *const kTableNames[kTables];  // "EN", "AM", "HD"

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

// What the inputs hand on: each row (the number of its input, counted from 0,
// its member, its text without the line end), the end of each table's rows,
// and every so many rows the input being read and the rows read of all
// inputs so far, for progress reports.
struct RowSink {
  std::function<void(size_t input, Table table, std::string_view row)> row;
  std::function<void(Table table)> tableDone;
  std::function<void(const std::string &input, long rows)> progress;
};

// A sink that feeds the converter, whose inputs are numbered as `inputs`.
RowSink ConverterSink(Converter &converter, const std::vector<std::string> &inputs,
                      std::function<void(const std::string &input, long rows)> progress);

// The inputs of one import, each an FCC zip or a folder holding EN.dat,
// AM.dat and HD.dat, opened and checked once: every one is known to hold the
// three members before any row is read.
class Inputs {
 public:
  explicit Inputs(const std::vector<std::string> &paths);
  ~Inputs();
  Inputs(const Inputs &) = delete;
  Inputs &operator=(const Inputs &) = delete;

  // Streams every member's rows into the sink, never extracting to disc: the
  // HD members of the inputs in their order, then the AM members, then the
  // EN ones, each table followed by tableDone.
  void Read(const RowSink &sink);

 private:
  struct Input;
  std::vector<std::unique_ptr<Input>> inputs_;
};

// Text as a record field holds it: upper case, a comma or control character
// made a blank, blanks trimmed and runs of them made one.
std::string CleanText(std::string_view text);

// "mm/dd/yyyy" as "yyyy-mm-dd"; empty stays empty. False for anything else.
bool IsoDate(std::string_view text, std::string *out);

// Digits of a ZIP code as 12345 or 12345-6789; other texts cleaned as they are.
std::string ZipText(std::string_view text);

}  // namespace uls

#endif  // JOV_TOOLS_ULS_H
