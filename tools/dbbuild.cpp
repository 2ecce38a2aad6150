// The database builder: record lines checked as the engine reads them, the
// four sort orders, the data files, the index entries and the header, handed
// to the output folder's staged files (output.h).
#include "dbbuild.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "call_list_file.h"
#include "call_list_format.h"
#include "jovlib.h"
#include "output.h"
#include "stamp.h"

namespace jovbuild {

void Fail(const std::string &message) { throw Failure{message}; }

int KindIndex(char kind) { return (int)(std::strchr(kKinds, kind) - kKinds); }

namespace {

const size_t kLineMax = JOV_RECORD_SIZE - 1;          // the engine copies lines into 512 bytes
const size_t kCrossRefMax = jovformat::kCrossRefMax;  // longer lines are record lines
const size_t kCallWidth = jovformat::kCallKeyLength;  // a line's callsign key is read from 6 bytes
const size_t kNameMax = jovformat::kNameMax;          // the name search cuts each name to this
using jovformat::kRecordFields;
// The entry count must end before the width field at byte 32: seven digits.
const long kCountMax = 9999999;

std::string InputError(const std::string &source, long line, const std::string &what) {
  return source + ": line " + std::to_string(line) + ": " + what;
}

}  // namespace

// The callsign search looks up only texts of three or more characters with a
// digit in the second or third place; a line keyed by anything else would
// never be found.
bool Searchable(const std::string &call) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return call.size() >= 3 && (digit(call[1]) || digit(call[2]));
}

// A line matches a callsign only when its first six bytes normalise to the
// callsign's key, so a short callsign is followed by blanks up to six, never
// directly by its comma.
namespace {

std::string PadCall(const std::string &call) {
  return call.size() < kCallWidth ? call + std::string(kCallWidth - call.size(), ' ') : call;
}

}  // namespace

Line ParseLine(const std::string &source, const std::string &raw, long number) {
  auto error = [&](const std::string &what) { Fail(InputError(source, number, what)); };
  if (raw.empty()) error("empty line");
  if (raw.find('\0') != std::string::npos) error("the line holds a NUL byte");
  if (raw.size() > kLineMax)
    error("the line is " + std::to_string(raw.size()) + " characters long; at most " +
          std::to_string(kLineMax) + " fit");

  Line line;
  line.number = number;
  line.crossRef = raw.size() <= kCrossRefMax;
  size_t comma = raw.find(',');
  line.call = raw.substr(0, comma);
  if (line.crossRef) {
    if (comma == std::string::npos || comma == 0 || comma + 1 == raw.size())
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
  if (!Searchable(line.call))
    error("callsign \"" + line.call +
          "\" cannot be looked up: it needs at least three characters and a digit in the "
          "second or third place");

  line.text = PadCall(line.call) + raw.substr(comma);
  if (line.crossRef && line.text.size() > kCrossRefMax)
    error("the cross-reference line grows to " + std::to_string(line.text.size()) +
          " characters when its callsign is padded to six; at most " +
          std::to_string(kCrossRefMax) + " keep it a cross-reference line");
  if (line.text.size() > kLineMax)
    error("the line grows to " + std::to_string(line.text.size()) +
          " characters when its callsign is padded to six; at most " + std::to_string(kLineMax) +
          " fit");
  return line;
}

namespace {

// ---------------------------------------------------------------------------
// Orders. Text keys are compared as the searches compare them: ASCII letters
// folded to lower case, bytes unsigned, a shorter text before its extensions.

std::string Folded(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return text;
}

// Field `field` of a record line, without its comma.
std::string FieldOf(const std::string &line, int field) {
  size_t start = 0;
  for (int i = 0; i < field; ++i) {
    start = line.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = line.find(',', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CallKeyOf(const std::string &line) {
  return Composite(line.substr(0, kCallWidth).c_str());
}

// The key of a line in the form its kind's index entries take: the callsign
// key; the last name and, when there is one, a blank and the first name, each
// cut to the length the name search keeps; the state directly followed by the
// city; the ZIP code.
std::string EntryKeyOf(char kind, const std::string &line) {
  switch (kind) {
    case 'c':
      return CallKeyOf(line);
    case 'n': {
      std::string key = FieldOf(line, jovformat::kLastNameField).substr(0, kNameMax);
      std::string first = FieldOf(line, jovformat::kFirstNameField).substr(0, kNameMax);
      return first.empty() ? key : key + " " + first;
    }
    case 's':
      return FieldOf(line, jovformat::kStateField) + FieldOf(line, jovformat::kCityField);
    default:
      return FieldOf(line, jovformat::kZipField);
  }
}

// Indices of the lines in callsign key order; fails on two callsigns with one key.
std::vector<size_t> CallsignOrder(const std::string &source, const std::vector<Line> &lines) {
  std::vector<std::string> keys;
  keys.reserve(lines.size());
  for (const Line &line : lines) keys.push_back(CallKeyOf(line.text));
  JOV order("", 'c');  // CallComp uses no field of the object; it need not be open
  std::vector<size_t> sorted(lines.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
    return order.CallComp(keys[a].c_str(), keys[b].c_str()) < 0;
  });
  for (size_t i = 1; i < sorted.size(); ++i) {
    const Line &a = lines[sorted[i - 1]], &b = lines[sorted[i]];
    if (order.CallComp(keys[sorted[i - 1]].c_str(), keys[sorted[i]].c_str()) != 0) continue;
    const Line &first = a.number < b.number ? a : b, &second = a.number < b.number ? b : a;
    Fail(InputError(source, second.number,
                    "callsign \"" + second.call + "\" has the same key as callsign \"" +
                        first.call + "\" on line " + std::to_string(first.number) +
                        " (a key ignores letter case and keeps at most three suffix characters)"));
  }
  return sorted;
}

// Indices of the record lines in the order of a name, state or ZIP database:
// by the folded entry key, ties in callsign order.
std::vector<size_t> KeyOrder(char kind, const std::vector<Line> &lines,
                             const std::vector<size_t> &callOrder) {
  std::vector<size_t> rank(lines.size());
  for (size_t i = 0; i < callOrder.size(); ++i) rank[callOrder[i]] = i;
  std::vector<std::string> keys(lines.size());
  std::vector<size_t> sorted;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].crossRef) continue;
    keys[i] = Folded(EntryKeyOf(kind, lines[i].text));
    sorted.push_back(i);
  }
  std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
    int c = keys[a].compare(keys[b]);
    return c != 0 ? c < 0 : rank[a] < rank[b];
  });
  return sorted;
}

// ---------------------------------------------------------------------------
// The files.

// The lines of one kind back to back, each ended by its newline. A line may
// begin exactly at a block's start: the scans of the block before examine a
// line that begins blockSize bytes into their window.
std::string DataText(const std::string &source, char kind, const std::vector<Line> &lines,
                     const std::vector<size_t> &order) {
  // Sized once: a national callbook's data file is a few hundred megabytes,
  // and growing it by doubling would hold half as much again while it copies.
  size_t size = 0;
  for (size_t i : order) size += lines[i].text.size() + 1;
  std::string dat;
  dat.reserve(size);
  for (size_t i : order) {
    dat += lines[i].text;
    dat += '\n';
  }
  if (dat.size() > (size_t)INT32_MAX)
    Fail(source + ": the " + std::string(1, kind) + " data file would be " +
         std::to_string(dat.size()) + " bytes; the engine reads at most " +
         std::to_string(INT32_MAX));
  return dat;
}

// One entry per block: the key of the line at which a search of that block
// starts scanning (block 0: the first line; a later block: the line after the
// first newline at or after its start), cut or padded with NUL bytes to the
// width. Trailing blocks in which no line starts that way get no entry.
std::string IndexEntries(const BuildOptions &options, const std::string &source, char kind,
                         const std::string &dat, long *count) {
  const size_t blockSize = (size_t)options.blockSize;
  const size_t width = (size_t)options.width[KindIndex(kind)];
  size_t blocks = (dat.size() + blockSize - 1) / blockSize;
  if (blocks > (size_t)kCountMax || blocks * width > (size_t)INT32_MAX - jovformat::kHeaderSize)
    Fail(source + ": " + std::to_string(blocks) + " blocks of " + std::to_string(blockSize) +
         " bytes are too many for one index; use a larger block size");

  std::string entries;
  size_t newline = 0;            // first newline at or after the current block's start
  size_t cachedLine = SIZE_MAX;  // the start line of the previous block, and its entry
  std::string cachedEntry;
  *count = 0;
  for (size_t start = 0; start < dat.size(); start += blockSize) {
    size_t line = 0;
    if (start > 0) {
      if (newline < start) newline = dat.find('\n', start);
      line = newline == std::string::npos ? dat.size() : newline + 1;
    }
    if (line >= dat.size()) break;
    if (line != cachedLine) {
      cachedLine = line;
      cachedEntry = EntryKeyOf(kind, dat.substr(line, dat.find('\n', line) - line));
      cachedEntry.resize(width, '\0');
    }
    entries += cachedEntry;
    ++*count;
  }
  return entries;
}

// The header: the stamp that ties the index to its data file in the 16 bytes
// the engine reads no number from, then block size, entry count and entry
// width as decimal text, NUL-padded within their fields (bytes 16, 24 and 32
// to 47).
std::string Header(const std::string &dat, long blockSize, long count, long width) {
  std::string header(jovformat::kHeaderSize, '\0');
  auto put = [&](jovformat::HeaderField field, const std::string &text) {
    header.replace((size_t)field.begin, text.size(), text);
  };
  jovstamp::Write(jovstamp::Of(dat.data(), dat.size(), blockSize), &header[0]);
  put(jovformat::kBlockSizeField, std::to_string(blockSize));
  put(jovformat::kCountField, std::to_string(count));
  put(jovformat::kWidthField, std::to_string(width));
  return header;
}

}  // namespace

std::string CallKey(const std::string &call) { return Composite(call.c_str()); }

void WriteDatabases(const BuildOptions &options, const std::vector<Line> &lines,
                    const std::string &source) {
  if (lines.empty()) Fail(InputError(source, 1, "the file is empty"));
  if (std::none_of(lines.begin(), lines.end(), [](const Line &l) { return !l.crossRef; }))
    Fail(InputError(source, lines.back().number,
                    "the file holds no record line, only cross-reference lines"));
  std::vector<size_t> callOrder = CallsignOrder(source, lines);
  StagedFiles staged(options.dir);
  for (char kind : std::string(kKinds)) {
    if (options.kinds.find(kind) == std::string::npos) continue;
    std::vector<size_t> order = kind == 'c' ? callOrder : KeyOrder(kind, lines, callOrder);
    std::string dat = DataText(source, kind, lines, order);
    long count = 0;
    std::string entries = IndexEntries(options, source, kind, dat, &count);
    // Each index goes into place before its data file: a reader that comes
    // between the two finds the new index's stamp unfitting and opens
    // nothing, even where the index there before had no stamp.
    std::string name = options.base + kind;
    staged.Add(name + ".idx",
               Header(dat, options.blockSize, count, options.width[KindIndex(kind)]) + entries);
    staged.Add(name + ".dat", dat);
  }
  if (options.kinds.find('c') != std::string::npos)
    staged.Add(options.base + jovcalls::kFileSuffix, CallListFile(source, lines));
  staged.Commit();
}

}  // namespace jovbuild
