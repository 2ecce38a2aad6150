// Reading the FCC's licence files: each input an FCC zip (read directly,
// never extracted) or a folder holding EN.dat, AM.dat and HD.dat, opened and
// checked once; their rows handed on through callbacks.
//
//   fcc::Inputs inputs(paths);       // "l_amat.zip", "l_am_mon.zip" ...
//   inputs.Read(sink);               // every row, table by table
//
// A bad input (missing, damaged, a member missing) is thrown as an
// fcc::InputError naming the file.
#ifndef JOV_TOOLS_FCC_INPUT_H
#define JOV_TOOLS_FCC_INPUT_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables.h"

namespace fcc {

struct InputError {
  std::string message;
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

// One table's member of one input.
struct Member {
  size_t input;  // counted from 0, in the order given
  Table table;
};

// The inputs of one import, each opened and checked once: every one is known
// to hold the three members before any row is read.
class Inputs {
 public:
  explicit Inputs(const std::vector<std::string> &paths);
  ~Inputs();
  Inputs(const Inputs &) = delete;
  Inputs &operator=(const Inputs &) = delete;

  const std::string &Path(size_t input) const;
  // Every member, in the order their rows apply: the HD members of the
  // inputs in their order, then the AM members, then the EN ones.
  std::vector<Member> Members() const;

  // Hands one member's rows to `onRow` in this thread, each without its line
  // end; rows end at "\n", "\r\n" or a "\r" alone. Several threads may
  // each read a member of their own at once: a zip is read through a view of
  // its own per member, of the one file opened.
  void ReadMember(const Member &member, const std::function<void(std::string_view row)> &onRow);

  // Streams every member's rows into the sink in the order of Members(),
  // each table followed by tableDone.
  void Read(const RowSink &sink);

 private:
  struct Input;
  std::vector<std::unique_ptr<Input>> inputs_;
};

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_INPUT_H
