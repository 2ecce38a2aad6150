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

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
  int threads = 0;  // kinds built at once; 0: as many as the process may use cores
};

// The block size of -b, 1 to 32767; false for anything else.
bool ParseBlockSize(const char *text, long *out);
extern const char kBlockSizeError[];  // "-b: block size must be a number from 1 to 32767"

// The lines of a build as the data files hold them (the callsign padded with
// blanks to six characters, a newline after each), in chunks that never
// move: one copy of each line for every kind.
class LineStore {
 public:
  LineStore();
  ~LineStore();
  LineStore(const LineStore &) = delete;
  LineStore &operator=(const LineStore &) = delete;

  size_t size() const { return refs_.size(); }
  // Line i without its newline; Bytes(i) with it.
  std::string_view Text(size_t i) const {
    return std::string_view(At(refs_[i]), (size_t)(refs_[i] & 0xffff));
  }
  std::string_view Bytes(size_t i) const {
    return std::string_view(At(refs_[i]), (size_t)(refs_[i] & 0xffff) + 1);
  }
  // A line of at most kCrossRefMax characters is a cross-reference line.
  bool CrossRef(size_t i) const { return (long)(refs_[i] & 0xffff) <= jovformat::kCrossRefMax; }
  // The callsign as the source wrote it, for messages.
  std::string Call(size_t i) const;

  // Adds a padded line; `padding` blanks were added after its callsign.
  void Add(std::string_view text, size_t padding);
  // Gives back the memory of every line; the store is then empty.
  void Release();

 private:
  static constexpr size_t kChunk = size_t(1) << 24;
  const char *At(uint64_t ref) const {
    return chunks_[ref >> 48].get() + ((ref >> 16) & 0xffffffff);
  }
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t used_ = kChunk;        // bytes taken of the last chunk
  std::vector<uint64_t> refs_;  // chunk << 48 | offset << 16 | length
  std::vector<uint8_t> padding_;
};

// Checks one record or cross-reference line (without its line end), pads its
// callsign and adds it to `lines`; fails naming source and number.
void ParseLine(const std::string &source, std::string_view raw, long number, LineStore *lines);

// Whether the callsign search can ever find a line keyed by this callsign.
bool Searchable(std::string_view call);

// The rank of a callsign's six-character key, which orders and identifies it
// as the callsign search does.
uint64_t CallRank(std::string_view call);

// Writes every kind of options.kinds from the lines (numbered from 1 in the
// order added), and the call list when the kinds include c, replacing
// earlier files only once all of them are complete. The lines are released
// once the data files are written (the call list is made after them, from
// its own copy of the callsigns). Fails on an empty input, one without a
// record line, and two callsigns with one key.
void WriteDatabases(const BuildOptions &options, LineStore &lines, const std::string &source);

}  // namespace jovbuild

#endif  // JOV_TOOLS_DBBUILD_H
