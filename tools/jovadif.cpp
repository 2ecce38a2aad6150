// jovadif: fills the empty name, town, state, address and country fields of
// an ADIF log from the callbook and the country file.
//
//   jovadif [--db BASE] [--cty FILE] [--overwrite] [--fields LIST] IN [OUT]
//
// IN "-" is standard input; OUT defaults to standard output. A file OUT is
// written under a temporary name beside it and renamed over it, so IN and
// OUT may be one file. A summary goes to standard error. Exit status 0 when
// written, 1 when the callbook or the country file cannot be opened, 2 for
// usage, an unreadable input or an output that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adif_fill.h"
#include "countries.h"
#include "country_file.h"
#include "jovlib.h"

namespace {

// Turns one ADIF log into another in a single pass over memory. The command line becomes a set of
// arguments, the whole input is read into one string, a Filler works on that string with the
// callbook and the country data, and the result is written in one go. Both data sources must open
// before the output is touched, so a failure there leaves an existing file as it was. Helpers
// return false with a message, usage mistakes are thrown, and main alone turns either into an exit
// status.
const char kUsage[] =
    "usage: jovadif [--db BASE] [--cty FILE] [--overwrite] [--fields LIST] IN [OUT]\n";

// Printed right after kUsage, so it does not repeat the synopsis.
const char kHelp[] =
    "Fills the empty fields of the QSO records of the ADIF log IN (\"-\": standard\n"
    "input) and writes it to OUT (default: standard output), all else byte for byte.\n"
    "\n"
    "  --db BASE      the callsign database BASEc under /mnt/cdrom/callbk/ or\n"
    "                 /cdrom/callbk/ (default callbk)\n"
    "  --cty FILE     the country file, cty.dat (DXCC numbers from the cty.csv\n"
    "                 beside it) or cty.csv (default\n"
    "                 /usr/share/hamradio-files/cty.dat)\n"
    "  --overwrite    replace fields that hold a value as well\n"
    "  --fields LIST  the fields to fill, separated by commas (default all):\n"
    "                 NAME QTH STATE ADDRESS from the callbook,\n"
    "                 COUNTRY DXCC CQZ ITUZ CONT from the country file\n"
    "\n"
    "Exit status: 0 written, 1 the callbook or the country file cannot be opened,\n"
    "2 usage, an unreadable input or an output that cannot be written.\n";

// The members start at the defaults, so ParseArguments only stores what the command line names. An
// empty out means standard output.
struct Arguments {
  std::string db = "callbk";
  std::string cty = country::kDefaultCountryFile;
  adiffill::Options options;
  std::string in, out;
  bool help = false;
};

// Thrown by SetFields and ParseArguments, caught in main, which prints the message followed by
// kUsage and returns 2.
struct UsageError {
  std::string message;
};

// Lowers the first letter so that the system's text reads on after a colon: "No such file or
// directory" becomes "no such file or directory". The cast keeps bytes above 127 from reaching
// tolower as negative values.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = (char)std::tolower((unsigned char)reason[0]);
  return reason;
}

// Only a is raised to upper case, so b must already be in capitals or nothing matches.
bool SameLetters(const std::string &a, const char *b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper((unsigned char)a[i]) != b[i]) return false;
  return true;
}

// Clears every field first, so the list replaces the default choice, and a second --fields
// replaces the first.
void SetFields(adiffill::Options &options, const std::string &list) {
  for (bool &fill : options.fill) fill = false;
  bool any = false;
  size_t start = 0;
  while (start <= list.size()) {
    // Comma and space both separate, and empty pieces are skipped. In "NAME, QTH" the pieces are
    // "NAME", an empty one between comma and space, and "QTH"; start then becomes 10, past the
    // size of 9, which ends the loop.
    size_t end = list.find_first_of(", ", start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    int f = 0;
    while (f < adiffill::kFillFields && !SameLetters(name, adiffill::kFieldNames[f])) ++f;
    if (f == adiffill::kFillFields)
      throw UsageError{"--fields: no field \"" + name +
                       "\": the fields are NAME QTH STATE ADDRESS COUNTRY DXCC CQZ ITUZ CONT"};
    options.fill[f] = any = true;
  }
  // Catches lists such as "" or ",", which would otherwise switch every field off.
  if (!any) throw UsageError{"--fields: no field named"};
}

Arguments ParseArguments(int argc, char **argv) {
  Arguments arguments;
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // A lone "-" stands for a standard stream, and after "--" even words that begin with a dash
    // are file names.
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-') {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
      continue;
    }
    std::string value;
    const size_t equals = word.find('=');
    // Only long options take the form --db=BASE; the word is cut to "--db" so that the comparisons
    // below serve both spellings.
    const bool inlineValue = word.rfind("--", 0) == 0 && equals != std::string::npos;
    if (inlineValue) {
      value = word.substr(equals + 1);
      word = word.substr(0, equals);
    }
    // Without an inline value this advances the loop's own i, so the next word is consumed as the
    // value, even if it begins with a dash. Call it at most once per option.
    auto take = [&]() {
      if (inlineValue) return value;
      if (i + 1 >= argc) throw UsageError{word + " needs a value"};
      return std::string(argv[++i]);
    };
    if (word == "--db") {
      arguments.db = take();
      if (arguments.db.empty()) throw UsageError{"--db needs a base name"};
    } else if (word == "--cty") {
      arguments.cty = take();
    } else if (word == "--fields") {
      // The !inlineValue tests below send a switch given a value, such as --overwrite=1, to the
      // unknown option error.
      SetFields(arguments.options, take());
    } else if (word == "--overwrite" && !inlineValue) {
      arguments.options.overwrite = true;
    } else if ((word == "--help" || word == "-h") && !inlineValue) {
      arguments.help = true;
    } else {
      throw UsageError{"unknown option \"" + word + "\""};
    }
  }
  // Returns before the files are counted, so --help works without a log; a bad option anywhere on
  // the line still throws.
  if (arguments.help) return arguments;
  if (files.empty()) throw UsageError{"no input log named"};
  if (files.size() > 2) throw UsageError{"more than an input and an output named"};
  arguments.in = files[0];
  if (files.size() == 2) arguments.out = files[1];
  return arguments;
}

// The whole input; false with a message when it cannot be read.
bool ReadInput(const std::string &name, std::string &text, std::string &message) {
  const bool standardInput = name == "-";
  const int fd = standardInput ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    message = "cannot read " + name + ": " + Reason(errno);
    return false;
  }
  struct stat st;
  // Opening a directory for reading succeeds, so it has to be refused here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    message = "cannot read " + name + ": is a directory";
    if (!standardInput) close(fd);
    return false;
  }
  // The size is only a hint that saves reallocations; the loop reads until end of file, so pipes
  // work too.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text.reserve((size_t)st.st_size);
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      message = "cannot read " + (standardInput ? std::string("standard input") : name) + ": " +
                Reason(errno);
      if (!standardInput) close(fd);
      return false;
    }
    if (got == 0) break;
    text.append(buffer, (size_t)got);
  }
  if (!standardInput) close(fd);
  return true;
}

// write may accept only part of the bytes, so the rest is offered again from done. A result of 0
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += (size_t)wrote;
  }
  return true;
}

// A file is written whole under a temporary name in its folder, then renamed
// over the old one, whose permissions it keeps: a reader never sees half a log.
bool WriteOutput(const std::string &name, const std::string &text, std::string &message) {
  if (name.empty() || name == "-") {
    if (WriteAll(1, text)) return true;
    message = "cannot write standard output: " + Reason(errno);
    return false;
  }
  std::string temporary = name + ".XXXXXX";
  // mkostemp replaces the X's in place, so temporary then holds the real name that rename and
  // unlink need.
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) {
    message = "cannot write " + name + ": " + Reason(errno);
    return false;
  }
  struct stat st;
  mode_t mode;
  if (stat(name.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
    // file gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // mkostemp creates the file readable by its owner alone, hence fchmod. fsync comes before the
  // rename so that the new name does not point at data not yet on disk.
  const bool written = WriteAll(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // Saved because the close below may overwrite errno.
  const int error = errno;
  // close comes first in the condition so that it runs in every case; rename is reached only if
  // all before it succeeded.
  if (close(fd) != 0 || !written || rename(temporary.c_str(), name.c_str()) != 0) {
    message = "cannot write " + name + ": " + Reason(written ? errno : error);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Goes to standard error because standard output may be carrying the log.
void PrintSummary(const adiffill::Summary &summary) {
  std::fprintf(stderr, "jovadif: %ld QSO records, %ld filled, %ld left unchanged (damaged)\n",
               summary.records, summary.filled, summary.damaged);
  std::fprintf(stderr, "jovadif: fields filled:");
  for (int f = 0; f < adiffill::kFillFields; ++f)
    std::fprintf(stderr, " %s %ld", adiffill::kFieldNames[f], summary.fields[f]);
  std::fprintf(stderr, "\njovadif: calls not found: %ld; calls not in the callbook: %ld\n",
               summary.notFound, summary.notInCallbook);
}

}  // namespace

int main(int argc, char **argv) {
  Arguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError &error) {
    std::fprintf(stderr, "jovadif: %s\n%s", error.message.c_str(), kUsage);
    return 2;
  }
  if (arguments.help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::string text, message;
  if (!ReadInput(arguments.in, text, message)) {
    std::fprintf(stderr, "jovadif: %s\n", message.c_str());
    return 2;
  }
  // The default "callbk" gives "callbkc".
  const std::string base = arguments.db + "c";
  JOV callbook(base.c_str());
  if (!callbook.getJOVvalid()) {
    std::fprintf(stderr,
                 "jovadif: cannot open the callbook: %s.idx and %s.dat are in neither "
                 "/mnt/cdrom/callbk/ nor /cdrom/callbk/\n",
                 base.c_str(), base.c_str());
    return 1;
  }
  country::CountryFile file;
  if (!country::LoadCountryFile(arguments.cty, file, message)) {
    std::fprintf(stderr, "jovadif: %s\n", message.c_str());
    return 1;
  }
  const country::Countries countries(std::move(file));
  adiffill::Filler filler(&callbook, countries, arguments.options);
  adiffill::Summary summary;
  const std::string out = filler.Fill(text, summary);
  // The input was read whole and closed by now, which is what lets IN and OUT be one file.
  if (!WriteOutput(arguments.out, out, message)) {
    std::fprintf(stderr, "jovadif: %s\n", message.c_str());
    return 2;
  }
  PrintSummary(summary);
  return 0;
}
