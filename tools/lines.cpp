// The lines of a build: their store, and the check of each as the engine
// reads it.
#include "lines.h"

#include <algorithm>
#include <cstring>

#include "callsign_key.h"
#include "jovlib.h"

namespace jovbuild {

namespace {

const size_t kLineMax = JOV_RECORD_SIZE - 1;          // the engine copies lines into 512 bytes
const size_t kCrossRefMax = jovformat::kCrossRefMax;  // longer lines are record lines
const size_t kCallWidth = jovformat::kCallKeyLength;  // a line's callsign key is read from 6 bytes
using jovformat::kRecordFields;

}  // namespace

// ---------------------------------------------------------------------------
// The lines.

LineStore::LineStore() = default;
LineStore::~LineStore() = default;

void LineStore::Add(std::string_view text, size_t padding) {
  const size_t bytes = text.size() + 1;
  if (used_ + bytes > kChunk) {
    chunks_.emplace_back(new char[kChunk]);
    used_ = 0;
  }
  char *at = chunks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\n';
  refs_.push_back((uint64_t)(chunks_.size() - 1) << 48 | (uint64_t)used_ << 16 | text.size());
  padding_.push_back((uint8_t)padding);
  used_ += bytes;
}

void LineStore::Release() {
  std::vector<std::unique_ptr<char[]>>().swap(chunks_);
  std::vector<uint64_t>().swap(refs_);
  std::vector<uint8_t>().swap(padding_);
  used_ = kChunk;
}

std::string LineStore::Call(size_t i) const {
  std::string_view text = Text(i);
  std::string_view call = text.substr(0, text.find(','));
  return std::string(call.substr(0, call.size() - padding_[i]));
}

// The callsign search looks up only texts of three or more characters with a
// digit in the second or third place; a line keyed by anything else would
// never be found.
bool Searchable(std::string_view call) { return jovcallkey::Searchable(std::string(call).c_str()); }

uint64_t CallRank(std::string_view call) {
  return jovcallkey::CallRank(Composite(std::string(call).c_str()));
}

// A line matches a callsign only when its first six bytes normalise to the
// callsign's key, so a short callsign is followed by blanks up to six, never
// directly by its comma.
void ParseLine(const std::string &source, std::string_view raw, long number, LineStore *lines) {
  auto error = [&](const std::string &what) { Fail(InputError(source, number, what)); };
  if (raw.empty()) error("empty line");
  if (raw.find('\0') != std::string_view::npos) error("the line holds a NUL byte");
  if (raw.size() > kLineMax)
    error("the line is " + std::to_string(raw.size()) + " characters long; at most " +
          std::to_string(kLineMax) + " fit");

  const bool crossRef = raw.size() <= kCrossRefMax;
  const size_t comma = raw.find(',');
  const std::string_view call = raw.substr(0, comma);
  if (crossRef) {
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == raw.size())
      error("a line of " + std::to_string(kCrossRefMax) +
            " characters or fewer is a cross-reference line and needs a callsign, "
            "a comma and the callsign it refers to");
  } else {
    long fields = 1 + (long)std::count(raw.begin(), raw.end(), ',');
    if (fields != kRecordFields)
      error("a record line needs " + std::to_string(kRecordFields) +
            " comma-separated fields; this one has " + std::to_string(fields));
    if (comma == 0) error("the record has no callsign");
  }
  if (!Searchable(call))
    error("callsign \"" + std::string(call) +
          "\" cannot be looked up: it needs at least three characters and a digit in the "
          "second or third place");

  const size_t padding = call.size() < kCallWidth ? kCallWidth - call.size() : 0;
  const size_t length = raw.size() + padding;
  if (crossRef && length > kCrossRefMax)
    error("the cross-reference line grows to " + std::to_string(length) +
          " characters when its callsign is padded to six; at most " +
          std::to_string(kCrossRefMax) + " keep it a cross-reference line");
  if (length > kLineMax)
    error("the line grows to " + std::to_string(length) +
          " characters when its callsign is padded to six; at most " + std::to_string(kLineMax) +
          " fit");
  if (padding == 0) return lines->Add(raw, 0);
  char text[JOV_RECORD_SIZE];
  std::memcpy(text, call.data(), call.size());
  std::memset(text + call.size(), ' ', padding);
  std::memcpy(text + kCallWidth, raw.data() + call.size(), raw.size() - call.size());
  lines->Add(std::string_view(text, length), padding);
}

}  // namespace jovbuild
