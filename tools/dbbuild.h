// The database builder shared by jovmkdb and jovfcc: checks record lines as
// the engine will read them, holds them once, and writes the four kinds of
// database from them, each kind in a thread of its own where the machine has
// the cores.
//
//   jovbuild::LineStore lines;
//   jovbuild::ParseLine("records.txt", text, 1, &lines);   // for each line
//   jovbuild::WriteDatabases(options, lines, "records.txt");
//
// Every failure is thrown as a jovbuild::Failure whose message names the
// source and, for a bad line, its number.
#ifndef JOV_TOOLS_DBBUILD_H
#define JOV_TOOLS_DBBUILD_H

#include <string>

#include "failure.h"
#include "format.h"
#include "lines.h"

namespace jovbuild {

using jovformat::kKinds;
int KindIndex(char kind);

// Each kind's least width, and one byte more: a NUL after the longest key.
const long *const kWidthMin = jovformat::kLeastEntryWidth;
const long kWidthDefault[4] = {kWidthMin[0], kWidthMin[1] + 1, kWidthMin[2] + 1, kWidthMin[3] + 1};
const long kBlockSizeDefault = 8192;
using jovformat::kBlockSizeMax;
const long kWidthMax = 4096;

struct BuildOptions {
  long blockSize = kBlockSizeDefault;
  long width[4] = {kWidthDefault[0], kWidthDefault[1], kWidthDefault[2], kWidthDefault[3]};
  std::string kinds = kKinds;
  std::string dir, base;
  int threads = 0;  // kinds built at once; 0: as many as the process may use cores
};

// The block size of -b, 1 to 32767; false for anything else.
bool ParseBlockSize(const char *text, long *out);
extern const char kBlockSizeError[];  // "-b: block size must be a number from 1 to 32767"

// Writes every kind of options.kinds from the lines (numbered from 1 in the
// order added), and the call list when the kinds include c, replacing
// earlier files only once all of them are complete. The lines are released
// once the data files are written (the call list is made after them, from
// its own copy of the callsigns). Fails on an empty input, one without a
// record line, and two callsigns with one key.
void WriteDatabases(const BuildOptions &options, LineStore &lines, const std::string &source);

}  // namespace jovbuild

#endif  // JOV_TOOLS_DBBUILD_H
