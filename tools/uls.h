// The FCC licence files (EN, AM and HD rows, pipe-separated) turned into
// callbook record lines: rows joined on the unique system identifier, later
// rows replacing earlier ones, one licence kept per callsign, cross-reference
// lines for prior callsigns.
//
//   uls::Converter converter(options);
//   uls::ReadInput("l_amat.zip", converter, progress);   // then each daily file
//   uls::Result result = converter.Finish();
//
// A bad input (missing, damaged, a member missing) is thrown as a
// uls::InputError naming the file; a malformed row is skipped and counted.
#ifndef JOV_TOOLS_ULS_H
#define JOV_TOOLS_ULS_H

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
  std::vector<std::string> recordLines;  // one per kept licence, then the cross-references
  long licencesKept = 0;
  long crossReferences = 0;
  std::vector<InputCounts> inputs;
  Tally skippedRows;       // "EN: too few fields" ...
  Tally leftOut;           // licences not kept, by reason
  Tally crossRefsSkipped;  // prior callsigns that got no cross-reference, by reason
  long linesCut = 0;       // record lines cut to the longest line the engine holds
};

// Called every so many rows with the rows read so far, for progress reports.
using ProgressFn = std::function<void(long rows)>;

class Converter {
 public:
  explicit Converter(ConvertOptions options);
  ~Converter();
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // Starts the counts of a new input; its rows follow.
  void BeginInput(const std::string &name);
  // One row of a member, without its line end.
  void AddRow(Table table, std::string_view row);
  Result Finish();

 private:
  struct Licence;
  Licence &LicenceOf(uint32_t usi);
  void SkipRow(Table table, const char *reason);
  void AddEntity(uint32_t usi, const std::vector<std::string_view> &f);
  void AddAmateur(uint32_t usi, const std::vector<std::string_view> &f);
  bool AddHeader(uint32_t usi, const std::vector<std::string_view> &f);
  std::unordered_map<std::string, uint32_t> ChooseLicences();
  void AddRecordLine(Licence &licence);
  void AddCrossReferences(const std::vector<uint32_t> &order,
                          const std::unordered_map<std::string, uint32_t> &kept);

  ConvertOptions options_;
  std::unordered_map<uint32_t, uint32_t> index_;  // unique system identifier -> licences_
  std::deque<Licence> licences_;                  // grows without moving what it holds
  Result result_;
  std::vector<std::string_view> fields_;  // reused for each row
};

// Streams the three members of one input (an FCC zip, or a folder holding
// EN.dat, AM.dat and HD.dat) into the converter, never extracting to disc.
void ReadInput(const std::string &path, Converter &converter, const ProgressFn &progress);

// Fails unless the input exists and holds the three members; lets a command
// refuse a bad daily file before reading a large full file for nothing.
void CheckInput(const std::string &path);

// Text as a record field holds it: upper case, a comma or control character
// made a blank, blanks trimmed and runs of them made one.
std::string CleanText(std::string_view text);

// "mm/dd/yyyy" as "yyyy-mm-dd"; empty stays empty. False for anything else.
bool IsoDate(std::string_view text, std::string *out);

// Digits of a ZIP code as 12345 or 12345-6789; other texts cleaned as they are.
std::string ZipText(std::string_view text);

}  // namespace uls

#endif  // JOV_TOOLS_ULS_H
