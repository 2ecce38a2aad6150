// The database builder shared by jovmkdb and jovfcc: checks record lines as
// the engine will read them and writes the four kinds of database from them.
//
//   jovbuild::Line line = jovbuild::ParseLine("records.txt", text, 1);
//   jovbuild::WriteDatabases(options, lines, "records.txt");
//
// Every failure is thrown as a jovbuild::Failure whose message names the
// source and, for a bad line, its number.
#ifndef JOV_TOOLS_DBBUILD_H
#define JOV_TOOLS_DBBUILD_H

#include <string>
#include <vector>

#include "format.h"

namespace jovbuild {

// A failure with the message that goes to standard error.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string &message);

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
};

// One input line as it goes into the data files.
struct Line {
  std::string text;  // the callsign padded with blanks to six characters
  std::string call;  // the callsign as written, for messages
  long number;       // 1-based line number in the source
  bool crossRef;
};

// Checks one record or cross-reference line (without its line end) and pads
// its callsign; fails naming source and number.
Line ParseLine(const std::string &source, const std::string &raw, long number);

// Whether the callsign search can ever find a line keyed by this callsign.
bool Searchable(const std::string &call);

// The six-character callsign key that orders and identifies a callsign.
std::string CallKey(const std::string &call);

// Writes every kind of options.kinds from the lines, replacing earlier files
// only once all of them are complete. Fails on an empty input, one without a
// record line, and two callsigns with one key.
void WriteDatabases(const BuildOptions &options, const std::vector<Line> &lines,
                    const std::string &source);

}  // namespace jovbuild

#endif  // JOV_TOOLS_DBBUILD_H
