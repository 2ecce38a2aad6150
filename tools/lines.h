// The record and cross-reference lines of a build, checked as the engine
// will read them and held once for every kind of database.
//
//   jovbuild::LineStore lines;
//   jovbuild::ParseLine("records.txt", text, 1, &lines);   // for each line
#ifndef JOV_TOOLS_LINES_H
#define JOV_TOOLS_LINES_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "format.h"

namespace jovbuild {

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

}  // namespace jovbuild

#endif  // JOV_TOOLS_LINES_H
