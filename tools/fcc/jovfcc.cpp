// jovfcc: builds the four callbook databases from the FCC's amateur licence
// files, the weekly full file and the daily files applied after it.
//
//   jovfcc [-i] [-b BLOCKSIZE] INPUT... DIR BASE
//   jovfcc [-i] -l INPUT...
//
// Each INPUT is an FCC zip (l_amat.zip, l_am_mon.zip ...) or a folder holding
// EN.dat, AM.dat and HD.dat; later inputs replace the rows of earlier ones.
// The first form writes DIR/BASEc, BASEn, BASEs and BASEz (.idx and .dat),
// replacing them only when the whole build succeeds; the second writes the
// record lines to standard output, as jovmkdb reads them.
//
// Exit status: 0 built, 1 the databases could not be written, 2 a usage error
// or a bad input (nothing is written then).
#include <getopt.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "dbbuild.h"
#include "input.h"
#include "jovlib.h"
#include "output.h"
#include "pipeline.h"

namespace {

const char kUsage[] =
    "usage: jovfcc [-i] [-b BLOCKSIZE] INPUT... DIR BASE\n"
    "       jovfcc [-i] -l INPUT...\n"
    "  builds DIR/BASEc, BASEn, BASEs and BASEz (.idx and .dat) from the FCC's amateur\n"
    "  licence files; each INPUT is an FCC zip (l_amat.zip, l_am_mon.zip ...) or a\n"
    "  folder holding EN.dat, AM.dat and HD.dat, applied in the order given\n"
    "  -i, --inactive      keep expired, cancelled and other inactive licences too\n"
    "  -b, --block-size N  data block size, 1 to 32767 (default 8192)\n"
    "  -l, --lines         write the record lines to standard output instead\n"
    "  -h, --help          print this text\n"
    "exit status: 0 built, 1 cannot write the databases, 2 usage error or bad input\n";

struct Options {
  fcc::ConvertOptions convert;
  jovbuild::BuildOptions build;
  bool lines = false;
  std::vector<std::string> inputs;
};

[[noreturn]] void UsageError(const std::string &message) {
  if (!message.empty()) std::fprintf(stderr, "jovfcc: %s\n", message.c_str());
  std::fputs(kUsage, stderr);
  std::exit(2);
}

Options ParseOptions(int argc, char **argv) {
  static const option kLong[] = {{"inactive", no_argument, nullptr, 'i'},
                                 {"block-size", required_argument, nullptr, 'b'},
                                 {"lines", no_argument, nullptr, 'l'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {nullptr, 0, nullptr, 0}};
  Options options;
  int opt;
  while ((opt = getopt_long(argc, argv, "ib:lh", kLong, nullptr)) != -1) {
    switch (opt) {
      case 'i':
        options.convert.keepInactive = true;
        break;
      case 'b':
        if (!jovbuild::ParseBlockSize(optarg, &options.build.blockSize))
          UsageError(jovbuild::kBlockSizeError);
        break;
      case 'l':
        options.lines = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        std::exit(0);
      default:
        UsageError("");
    }
  }
  std::vector<std::string> words(argv + optind, argv + argc);
  if (!options.lines) {
    if (words.size() < 3) UsageError(words.empty() ? "no input given" : "give INPUT... DIR BASE");
    options.build.base = words.back();
    words.pop_back();
    options.build.dir = words.back();
    words.pop_back();
    if (options.build.base.find('/') != std::string::npos)
      UsageError("BASE must be a file name without '/' (the folder is DIR)");
  }
  if (words.empty()) UsageError("no input given");
  options.inputs = words;
  return options;
}

// Rows and rows per second on a terminal, rewritten in place; nothing when
// standard error is a file or a pipe.
class Progress {
 public:
  Progress() : shown_(isatty(STDERR_FILENO) == 1) {}

  void Rows(const std::string &input, long total) {
    if (!shown_) return;
    double seconds = Seconds();
    std::fprintf(stderr, "\rjovfcc: %s: %ld rows, %.0f rows/s\33[K", input.c_str(), total,
                 seconds > 0 ? total / seconds : 0.0);
    written_ = true;
  }
  void Say(const char *what) {
    if (!shown_) return;
    std::fprintf(stderr, "\rjovfcc: %s\33[K", what);
    written_ = true;
  }
  void Clear() {
    if (written_) std::fputs("\r\33[K", stderr);
    written_ = false;
  }

 private:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  const bool shown_;
  bool written_ = false;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void PrintTally(const fcc::Tally &tally) {
  for (const auto &entry : tally)
    std::fprintf(stderr, "  %s: %ld\n", entry.first.c_str(), entry.second);
}

long Total(const fcc::Tally &tally) {
  long total = 0;
  for (const auto &entry : tally) total += entry.second;
  return total;
}

void PrintSummary(const fcc::Result &result) {
  for (const fcc::InputCounts &input : result.inputs)
    std::fprintf(stderr, "jovfcc: read %s: %ld EN, %ld AM, %ld HD rows\n", input.name.c_str(),
                 input.rows[fcc::kEN], input.rows[fcc::kAM], input.rows[fcc::kHD]);
  std::fprintf(stderr, "jovfcc: skipped %ld rows\n", Total(result.skippedRows));
  PrintTally(result.skippedRows);
  std::fprintf(stderr, "jovfcc: kept %ld licences; left out %ld\n", result.licencesKept,
               Total(result.leftOut));
  PrintTally(result.leftOut);
  if (result.linesCut > 0)
    std::fprintf(stderr, "jovfcc: cut %ld record lines to %d characters\n", result.linesCut,
                 JOV_RECORD_SIZE - 1);
  std::fprintf(stderr, "jovfcc: wrote %ld cross-references; %ld prior callsigns without one\n",
               result.crossReferences, Total(result.crossRefsSkipped));
  PrintTally(result.crossRefsSkipped);
}

// Blocks of a mebibyte or more (the batches of rows, the builder's chunks of
// lines) are mapped each of their own and unmapped when freed: a batch freed
// in another thread than the one that made it, or after its reading, gives
// its pages back at once instead of holding them in that thread's heap.
void MapLargeBlocks() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

// Hands back the pages of what was freed: after the reading, the batches'
// (freed in another thread than the one that made them); after the
// conversion, the licences'. The build's peak then stays below the sum of
// the stages.
void ReleaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Reads the inputs and converts their rows; the record lines go to `emit`.
fcc::Result Convert(const Options &options, const fcc::LineFn &emit) {
  fcc::Inputs inputs(options.inputs);
  fcc::Converter converter(options.convert);
  for (const std::string &input : options.inputs) converter.BeginInput(input);
  Progress progress;
  fcc::ConvertInputs(inputs, converter,
                     [&](const std::string &input, long rows) { progress.Rows(input, rows); });
  ReleaseFreedMemory();
  progress.Say("choosing licences");
  fcc::Result result = converter.Finish(emit);
  progress.Clear();
  return result;
}

void WriteLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

const char kSource[] = "the records converted from the FCC files";

// The output folder's lock, taken before any input is read: a folder that
// cannot be written, or another import into it, is found at once.
std::unique_ptr<jovbuild::OutputLock> LockOutput(const Options &options) {
  if (options.lines) return nullptr;
  return std::make_unique<jovbuild::OutputLock>(options.build.dir, options.build.base);
}

}  // namespace

int main(int argc, char **argv) {
  MapLargeBlocks();
  Options options = ParseOptions(argc, argv);
  std::unique_ptr<jovbuild::OutputLock> lock;
  try {
    lock = LockOutput(options);
  } catch (const jovbuild::Failure &failure) {
    std::fprintf(stderr, "jovfcc: %s\n", failure.message.c_str());
    return 1;
  }
  // The record lines: on standard output, or into the builder's store.
  jovbuild::LineStore lines;
  long number = 0;
  static char buffer[1 << 16];
  if (options.lines) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  auto emit = [&](std::string_view line) {
    if (options.lines)
      WriteLine(line);
    else
      jovbuild::ParseLine(kSource, line, ++number, &lines);
  };
  fcc::Result result;
  try {
    result = Convert(options, emit);
  } catch (const fcc::InputError &error) {
    std::fprintf(stderr, "jovfcc: %s\n", error.message.c_str());
    std::fputs("jovfcc: nothing written\n", stderr);
    return 2;
  } catch (const jovbuild::Failure &failure) {
    std::fprintf(stderr, "jovfcc: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fputs("jovfcc: out of memory while reading the inputs\n", stderr);
    return 1;
  }
  ReleaseFreedMemory();
  PrintSummary(result);
  if (result.licencesKept == 0) {
    std::fputs("jovfcc: no licence kept; nothing written\n", stderr);
    return 1;
  }
  try {
    if (options.lines) {
      if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw jovbuild::Failure{"cannot write the record lines to standard output"};
    } else {
      Progress progress;
      progress.Say("building the databases");
      jovbuild::WriteDatabases(options.build, lines, kSource);
      progress.Clear();
    }
  } catch (const jovbuild::Failure &failure) {
    std::fprintf(stderr, "jovfcc: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::bad_alloc &) {
    std::fputs("jovfcc: out of memory while building the databases\n", stderr);
    return 1;
  }
  return 0;
}
