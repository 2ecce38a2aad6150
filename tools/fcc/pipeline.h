// The rows of every input read, taken apart and added to the converter side
// by side: a few members inflated at once, each in a thread of its own, their
// rows taken apart in batches by a pool of threads, and the batches added by
// the calling thread in the order of Inputs::Members, each table's end
// announced. The converter gets what Inputs::Read would hand it, row for row.
//
//   fcc::ConvertInputs(inputs, converter, progress);
//
// What a member's reading throws (an fcc::InputError) is thrown here once the
// rows before it are added, as the plain reading would throw it.
#ifndef JOV_TOOLS_FCC_PIPELINE_H
#define JOV_TOOLS_FCC_PIPELINE_H

#include <cstddef>
#include <functional>
#include <string>

#include "convert.h"
#include "input.h"

namespace fcc {

struct PipelineOptions {
  int threads = 0;                      // threads taking rows apart; 0: by the usable cores
  size_t members = 3;                   // members read at once
  size_t batchBytes = size_t(1) << 20;  // the rows of a batch: about this many bytes
  // The memory that batches of the members after the one being added may
  // hold: how far a later member reads ahead.
  size_t aheadBytes = size_t(96) << 20;
  size_t queued = 16;  // batches of the member being added, at most, read ahead
};

// The input being read and the rows added of all inputs so far, every so
// many rows and at the end of each member.
using ProgressFn = std::function<void(const std::string &input, long rows)>;

void ConvertInputs(Inputs &inputs, Converter &converter, const ProgressFn &progress,
                   const PipelineOptions &options = PipelineOptions());

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_PIPELINE_H
