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

// The inputs of one import, each opened and checked once: every one is known
// to hold the three members before any row is read.
class Inputs {
 public:
  explicit Inputs(const std::vector<std::string> &paths);
  ~Inputs();
  Inputs(const Inputs &) = delete;
  Inputs &operator=(const Inputs &) = delete;

  // Streams every member's rows into the sink, each member inflated a few
  // buffers ahead in a thread of its own: the HD members of the inputs in
  // their order, then the AM members, then the EN ones, each table followed
  // by tableDone. Rows end at "\n", "\r\n" or a "\r" alone.
  void Read(const RowSink &sink);

 private:
  struct Input;
  std::vector<std::unique_ptr<Input>> inputs_;
};

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_INPUT_H
