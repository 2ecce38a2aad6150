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
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dbbuild.h"
#include "output.h"

namespace {

using jovbuild::Fail;
using jovbuild::KindIndex;
using jovbuild::kKinds;
using jovbuild::kWidthMin;

const char kUsage[] =
    "usage: jovmkdb [-b BLOCKSIZE] [-w [KIND=]WIDTH]... [-k KINDS] RECORDS DIR BASE\n"
    "  writes DIR/BASE<K>.idx and DIR/BASE<K>.dat for each kind letter K of KINDS:\n"
    "  c callsign, n last and first name, s state and city, z ZIP code (default cnsz)\n"
    "  -b BLOCKSIZE  data block size, 1 to 32767 (default 8192)\n"
    "  -w WIDTH      index entry width of every kind; -w K=WIDTH of kind K only\n"
    "                (defaults c=6 n=34 s=13 z=6)\n";

struct Options {
  jovbuild::BuildOptions build;
  std::string records;
};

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
  if (!ParseNumber(text.c_str(), 1, jovbuild::kWidthMax, &width))
    UsageError("-w: width must be a number from 1 to " + std::to_string(jovbuild::kWidthMax));
  for (char kind : kinds) options->build.width[KindIndex(kind)] = width;
}

Options ParseOptions(int argc, char **argv) {
  Options options;
  int opt;
  while ((opt = getopt(argc, argv, "b:w:k:h")) != -1) {
    switch (opt) {
      case 'b':
        if (!jovbuild::ParseBlockSize(optarg, &options.build.blockSize))
          UsageError(jovbuild::kBlockSizeError);
        break;
      case 'w':
        ParseWidth(optarg, &options);
        break;
      case 'k':
        options.build.kinds = optarg;
        if (options.build.kinds.empty() ||
            options.build.kinds.find_first_not_of(kKinds) != std::string::npos)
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
  options.build.dir = argv[optind + 1];
  options.build.base = argv[optind + 2];
  if (options.build.base.empty() || options.build.base.find('/') != std::string::npos)
    UsageError("BASE must be a file name without '/' (the folder is DIR)");
  for (char kind : options.build.kinds) {
    int k = KindIndex(kind);
    if (options.build.width[k] < kWidthMin[k])
      UsageError(std::string("-w: entries of kind ") + kind + " need at least " +
                 std::to_string(kWidthMin[k]) + " bytes");
  }
  return options;
}

// ---------------------------------------------------------------------------
// Reading the records: a line at a time, into the builder's store; a
// carriage return before a newline is dropped, and a last line may lack its
// newline.

void ReadRecords(const std::string &path, jovbuild::LineStore *lines) {
  FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) Fail(path + ": cannot open: " + std::strerror(errno));
  std::unique_ptr<FILE, int (*)(FILE *)> closer(in, std::fclose);
  std::vector<char> buffer(1 << 20);
  std::string carried;  // the start of a line that the buffer's end cut
  long number = 0;
  auto line = [&](std::string_view raw) {
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    jovbuild::ParseLine(path, raw, ++number, lines);
  };
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    std::string_view bytes(buffer.data(), n);
    for (size_t nl; (nl = bytes.find('\n')) != std::string_view::npos;
         bytes.remove_prefix(nl + 1)) {
      if (carried.empty()) {
        line(bytes.substr(0, nl));
      } else {
        carried.append(bytes.substr(0, nl));
        line(carried);
        carried.clear();
      }
    }
    carried.append(bytes);
  }
  if (std::ferror(in)) Fail(path + ": cannot read: " + std::strerror(errno));
  if (!carried.empty()) line(carried);
}

}  // namespace

int main(int argc, char **argv) {
  Options options = ParseOptions(argc, argv);
  try {
    jovbuild::OutputLock lock(options.build.dir, options.build.base);
    jovbuild::LineStore lines;
    ReadRecords(options.records, &lines);
    jovbuild::WriteDatabases(options.build, lines, options.records);
  } catch (const jovbuild::Failure &failure) {
    std::fprintf(stderr, "jovmkdb: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "jovmkdb: %s: out of memory\n", options.records.c_str());
    return 1;
  }
  return 0;
}
