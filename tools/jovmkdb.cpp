// jovmkdb: builds callbook databases from a text file of licensee records.
//
//   jovmkdb [-b BLOCKSIZE] [-w [KIND=]WIDTH]... [-k KINDS] RECORDS DIR BASE
//
// RECORDS holds one line per licensee: fifteen comma-separated fields
// (callsign, last name, field 2, first name, field 4, date of birth, effective
// date, expiry date, street, city, state, ZIP code, operator class, prior
// callsign, prior class). A line of 14 characters or fewer is a
// cross-reference line: a callsign, a comma and the callsign it refers to.
//
// For each kind letter K of KINDS (default "cnsz") the pair DIR/BASE K .idx
// and .dat is written: "c" sorted by callsign key (cross-reference lines
// included), "n" by last and first name, "s" by state and city, "z" by ZIP
// code. Nothing is written unless the whole input is good: every file is
// written under a temporary name in DIR and renamed into place at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "format.h"
#include "jovlib.h"

namespace {

const char kUsage[] =
    "usage: jovmkdb [-b BLOCKSIZE] [-w [KIND=]WIDTH]... [-k KINDS] RECORDS DIR BASE\n"
    "  writes DIR/BASE<K>.idx and DIR/BASE<K>.dat for each kind letter K of KINDS:\n"
    "  c callsign, n last and first name, s state and city, z ZIP code (default cnsz)\n"
    "  -b BLOCKSIZE  data block size, 1 to 32767 (default 8192)\n"
    "  -w WIDTH      index entry width of every kind; -w K=WIDTH of kind K only\n"
    "                (defaults c=6 n=34 s=13 z=6)\n";

const size_t kLineMax = JOV_RECORD_SIZE - 1;          // the engine copies lines into 512 bytes
const size_t kCrossRefMax = jovformat::kCrossRefMax;  // longer lines are record lines
const size_t kCallWidth = jovformat::kCallKeyLength;  // a line's callsign key is read from 6 bytes
const size_t kNameMax = jovformat::kNameMax;          // the name search cuts each name to this
using jovformat::kBlockSizeMax;
using jovformat::kRecordFields;
const long kWidthMax = 4096;
// The entry count must end before the width field at byte 32: seven digits.
const long kCountMax = 9999999;

using jovformat::kKinds;
int KindIndex(char kind) { return (int)(std::strchr(kKinds, kind) - kKinds); }

// Each kind's least width, and one byte more: a NUL after the longest key.
const long *const kWidthMin = jovformat::kLeastEntryWidth;
const long kWidthDefault[4] = {kWidthMin[0], kWidthMin[1] + 1, kWidthMin[2] + 1, kWidthMin[3] + 1};

struct Options {
  long blockSize = 8192;
  long width[4] = {kWidthDefault[0], kWidthDefault[1], kWidthDefault[2], kWidthDefault[3]};
  std::string kinds = kKinds;
  std::string records, dir, base;
};

// The input, one entry per line, as it goes into the data files.
struct Line {
  std::string text;  // the callsign padded with blanks to six characters
  std::string call;  // the callsign as written, for messages
  long number;       // 1-based line number in RECORDS
  bool crossRef;
};

// A failure with the message that goes to standard error.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string &message) { throw Failure{message}; }

std::string InputError(const Options &options, long line, const std::string &what) {
  return options.records + ": line " + std::to_string(line) + ": " + what;
}

// ---------------------------------------------------------------------------
// Options.

bool ParseNumber(const char *text, long min, long max, long *out) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return false;
  *out = value;
  return true;
}

[[noreturn]] void UsageError(const std::string &message) {
  if (!message.empty()) std::fprintf(stderr, "jovmkdb: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  std::exit(2);
}

void ParseWidth(const char *arg, Options *options) {
  std::string text = arg;
  std::string kinds = kKinds;
  if (text.size() >= 2 && text[1] == '=') {
    if (std::string(kKinds).find(text[0]) == std::string::npos)
      UsageError("-w: unknown kind in " + text);
    kinds = text.substr(0, 1);
    text = text.substr(2);
  }
  long width;
  if (!ParseNumber(text.c_str(), 1, kWidthMax, &width))
    UsageError("-w: width must be a number from 1 to " + std::to_string(kWidthMax));
  for (char kind : kinds) options->width[KindIndex(kind)] = width;
}

Options ParseOptions(int argc, char **argv) {
  Options options;
  int opt;
  while ((opt = getopt(argc, argv, "b:w:k:h")) != -1) {
    switch (opt) {
      case 'b':
        if (!ParseNumber(optarg, 1, kBlockSizeMax, &options.blockSize))
          UsageError("-b: block size must be a number from 1 to " + std::to_string(kBlockSizeMax));
        break;
      case 'w':
        ParseWidth(optarg, &options);
        break;
      case 'k':
        options.kinds = optarg;
        if (options.kinds.empty() || options.kinds.find_first_not_of(kKinds) != std::string::npos)
          UsageError("-k: kinds must be letters of \"cnsz\"");
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        std::exit(0);
      default:
        UsageError("");
    }
  }
  if (argc - optind != 3) UsageError("");
  options.records = argv[optind];
  options.dir = argv[optind + 1];
  options.base = argv[optind + 2];
  if (options.base.empty() || options.base.find('/') != std::string::npos)
    UsageError("BASE must be a file name without '/' (the folder is DIR)");
  for (char kind : options.kinds) {
    int k = KindIndex(kind);
    if (options.width[k] < kWidthMin[k])
      UsageError(std::string("-w: entries of kind ") + kind + " need at least " +
                 std::to_string(kWidthMin[k]) + " bytes");
  }
  return options;
}

// ---------------------------------------------------------------------------
// Reading the records.

std::string ReadWholeFile(const std::string &path) {
  FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) Fail(path + ": cannot open: " + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(in);
  int error = errno;
  std::fclose(in);
  if (failed) Fail(path + ": cannot read: " + std::strerror(error));
  return bytes;
}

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
std::string PadCall(const std::string &call) {
  return call.size() < kCallWidth ? call + std::string(kCallWidth - call.size(), ' ') : call;
}

Line ParseLine(const Options &options, const std::string &raw, long number) {
  auto error = [&](const std::string &what) { Fail(InputError(options, number, what)); };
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

std::vector<Line> ReadRecords(const Options &options) {
  std::string bytes = ReadWholeFile(options.records);
  std::vector<Line> lines;
  long number = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::string raw = bytes.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    lines.push_back(ParseLine(options, raw, ++number));
    pos = end + 1;
  }
  if (lines.empty()) Fail(InputError(options, 1, "the file is empty"));
  if (std::none_of(lines.begin(), lines.end(), [](const Line &l) { return !l.crossRef; }))
    Fail(InputError(options, number, "the file holds no record line, only cross-reference lines"));
  return lines;
}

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
std::vector<size_t> CallsignOrder(const Options &options, const std::vector<Line> &lines) {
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
    Fail(InputError(options, second.number,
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
std::string DataText(const Options &options, char kind, const std::vector<Line> &lines,
                     const std::vector<size_t> &order) {
  std::string dat;
  for (size_t i : order) {
    dat += lines[i].text;
    dat += '\n';
  }
  if (dat.size() > (size_t)INT32_MAX)
    Fail(options.records + ": the " + std::string(1, kind) + " data file would be " +
         std::to_string(dat.size()) + " bytes; the engine reads at most " +
         std::to_string(INT32_MAX));
  return dat;
}

// One entry per block: the key of the line at which a search of that block
// starts scanning (block 0: the first line; a later block: the line after the
// first newline at or after its start), cut or padded with NUL bytes to the
// width. Trailing blocks in which no line starts that way get no entry.
std::string IndexEntries(const Options &options, char kind, const std::string &dat, long *count) {
  const size_t blockSize = (size_t)options.blockSize;
  const size_t width = (size_t)options.width[KindIndex(kind)];
  size_t blocks = (dat.size() + blockSize - 1) / blockSize;
  if (blocks > (size_t)kCountMax || blocks * width > (size_t)INT32_MAX - jovformat::kHeaderSize)
    Fail(options.records + ": " + std::to_string(blocks) + " blocks of " +
         std::to_string(blockSize) + " bytes are too many for one index; use a larger block size");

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

// The header: a title for people in the 16 bytes the engine does not read, then
// block size, entry count and entry width as decimal text, NUL-padded within
// their fields (bytes 16, 24 and 32 to 47).
std::string Header(char kind, long blockSize, long count, long width) {
  std::string header(jovformat::kHeaderSize, '\0');
  auto put = [&](jovformat::HeaderField field, const std::string &text) {
    header.replace((size_t)field.begin, text.size(), text);
  };
  put(jovformat::kTitleField, std::string("jov callbook ") + kind);
  put(jovformat::kBlockSizeField, std::to_string(blockSize));
  put(jovformat::kCountField, std::to_string(count));
  put(jovformat::kWidthField, std::to_string(width));
  return header;
}

// Files written under temporary names in the output folder, renamed into place
// only once all of them are complete; removed on any failure.
class StagedFiles {
 public:
  explicit StagedFiles(std::string dir) : dir_(std::move(dir)) {}
  ~StagedFiles() {
    for (const auto &file : files_) unlink(file.temporary.c_str());
  }

  void Add(const std::string &name, const std::string &bytes) {
    std::string final = dir_ + "/" + name;
    std::string temporary = dir_ + "/." + name + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) Fail(final + ": cannot create a temporary file: " + std::strerror(errno));
    files_.push_back({temporary, final});
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
      int error = errno;
      close(fd);
      Fail(temporary + ": cannot write: " + std::strerror(error));
    }
    if (close(fd) != 0) Fail(temporary + ": cannot write: " + std::strerror(errno));
  }

  void Commit() {
    for (auto &file : files_) {
      if (rename(file.temporary.c_str(), file.final.c_str()) != 0)
        Fail(file.final + ": cannot rename " + file.temporary +
             " into place: " + std::strerror(errno));
      file.temporary.clear();
    }
    files_.clear();
  }

 private:
  static bool WriteAll(int fd, const std::string &bytes) {
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= (size_t)n;
    }
    return true;
  }

  struct File {
    std::string temporary, final;
  };
  std::string dir_;
  std::vector<File> files_;
};

void Build(const Options &options) {
  std::vector<Line> lines = ReadRecords(options);
  std::vector<size_t> callOrder = CallsignOrder(options, lines);
  StagedFiles staged(options.dir);
  for (char kind : std::string(kKinds)) {
    if (options.kinds.find(kind) == std::string::npos) continue;
    std::vector<size_t> order = kind == 'c' ? callOrder : KeyOrder(kind, lines, callOrder);
    std::string dat = DataText(options, kind, lines, order);
    long count = 0;
    std::string entries = IndexEntries(options, kind, dat, &count);
    std::string name = options.base + kind;
    staged.Add(name + ".dat", dat);
    staged.Add(name + ".idx",
               Header(kind, options.blockSize, count, options.width[KindIndex(kind)]) + entries);
  }
  staged.Commit();
}

}  // namespace

int main(int argc, char **argv) {
  Options options = ParseOptions(argc, argv);
  try {
    Build(options);
  } catch (const Failure &failure) {
    std::fprintf(stderr, "jovmkdb: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "jovmkdb: %s: out of memory\n", options.records.c_str());
    return 1;
  }
  return 0;
}
