// Where a call list comes from: a callbook's call-list file under the two
// folder prefixes, or a MASTER.SCP-style text read into the same form; and
// the checks of what a search is given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "call_list.h"
#include "call_list_format.h"
#include "call_list_writer.h"

namespace jovcalls {

namespace {

// Tried in this order, and the first that has the file wins. The base name is appended directly,
// so each must end in "/".
const char *const kPrefixes[2] = {"/mnt/cdrom/callbk/", "/cdrom/callbk/"};
// A MASTER.SCP-style file is read whole; none comes near this.
const off_t kTextFileMax = 1 << 30;

// Used for both file lines and queries, so both accept the same letters, digits and "/". Lower
// case passes because the callers' results are upper-cased later or on the spot.
bool CallCharacter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
}

// A path that cannot be examined counts as absent, so OpenSource goes on to the next prefix.
// Symbolic links are followed.
bool IsRegularFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadWhole(const std::string &path, std::string *text, std::string *error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open call list \"" + ShownPath(path) + "\": " + std::strerror(errno);
    return false;
  }
  // Asked of the open descriptor, so the type and size belong to the file being read even if the
  // path is replaced meanwhile.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kTextFileMax) {
    *error = "\"" + ShownPath(path) + "\" is not a call list: " +
             (S_ISDIR(st.st_mode) ? "it is a folder"
              : S_ISREG(st.st_mode) ? "it is larger than a call list can be"
                                    : "not a regular file");
    close(fd);
    return false;
  }
  text->resize((size_t)st.st_size);
  size_t got = 0;
  // A read may return less than asked, so it repeats until the size taken above is reached. Bytes
  // appended to the file since then are left out.
  while (got < text->size()) {
    ssize_t n = read(fd, &(*text)[got], text->size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero here means the file ended before that size. Accepting it would leave the rest of the
    // text as zero bytes.
    if (n <= 0) {
      *error = "cannot read call list \"" + ShownPath(path) + "\": " +
               (n < 0 ? std::strerror(errno) : "it shrank while read");
      close(fd);
      return false;
    }
    got += (size_t)n;
  }
  close(fd);
  return true;
}

// A file named as the source: the compact form when it begins so, else text.
std::unique_ptr<CallList> OpenNamedFile(const std::string &path, std::string *error) {
  // Only a folder is settled here. When stat fails, the open in ReadWhole fails in its turn and
  // reports the reason.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = "\"" + ShownPath(path) + "\" is not a call list: it is a folder";
    return nullptr;
  }
  std::string text;
  if (!ReadWhole(path, &text, error)) return nullptr;
  // The size is compared first so that memcmp stays inside a file shorter than the mark.
  if (text.size() >= sizeof format::kMagic &&
      std::memcmp(text.data(), format::kMagic, sizeof format::kMagic) == 0)
    return CallList::FromImage(std::move(text), path, error);
  std::vector<std::string> calls;
  std::string image;
  if (!ParseCallLines(text, path, &calls, error) || !BuildCallList(std::move(calls), &image, error))
    return nullptr;
  // Text takes the same way in as a compact file, so the searches know one form only. The list
  // owns the image, which is local to this function.
  return CallList::FromImage(std::move(image), path, error);
}

}  // namespace

std::string Shown(std::string_view text, size_t longest) {
  std::string shown;
  // Unsigned, so that bytes from 0x80 up compare as large numbers. A character of several bytes
  // shows as one "?" for each byte.
  for (unsigned char c : text.substr(0, longest)) shown += c >= 0x20 && c < 0x7f ? (char)c : '?';
  // The dots come on top of the limit: 45 bytes with a limit of 40 give 43.
  if (text.size() > longest) shown += "...";
  return shown;
}

std::string ShownPath(std::string_view path) { return Shown(path, path.size()); }

// Adds calls in file order with their case and duplicates as they stand; BuildCallList folds them.
// After a failure *calls still holds the lines before the bad one.
bool ParseCallLines(std::string_view text, const std::string &name,
                    std::vector<std::string> *calls, std::string *error) {
  size_t number = 0;
  while (!text.empty()) {
    // A last line without a newline gives npos, which makes substr take all that remains and then
    // empties text, ending the loop.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // file.
    ++number;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    // Tested after trimming, so an indented "#" starts a comment as well. After a call it does
    // not: "W1AW # club" is refused.
    if (line.empty() || line.front() == '#') continue;
    bool good = line.size() <= kQueryMax;
    for (unsigned char c : line) good = good && CallCharacter(c);
    if (!good) {
      *error = "\"" + ShownPath(name) + "\" is not a call list: line " + std::to_string(number) +
               " holds \"" + Shown(line) + "\", which is not a callsign";
      return false;
    }
    calls->emplace_back(line);
  }
  return true;
}

std::unique_ptr<CallList> OpenSource(const std::string &source, std::string *error) {
  if (source.empty()) {
    *error = "no call list named: give a file or a callbook's base name";
    return nullptr;
  }
  // A folder of the same name as a callbook in the current folder does not
  // hide the callbook: a source without "/" is a file only when it is not one.
  struct stat st;
  // With a "/" the source goes on even when nothing is there, so the error speaks of that path and
  // not of a callbook.
  if (source.find('/') != std::string::npos ||
      (stat(source.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)))
    return OpenNamedFile(source, error);
  for (const char *prefix : kPrefixes) {
    std::string path = prefix + source + kFileSuffix;
    if (IsRegularFile(path)) return CallList::OpenFile(path, error);
  }
  *error = "no call list for callbook \"" + ShownPath(source) + "\": " + ShownPath(source) + kFileSuffix +
           " is in neither " + kPrefixes[0] + " nor " + kPrefixes[1];
  return nullptr;
}

// Characters are checked before length, so a long text with a bad one is reported for that. *upper
// is filled along the way and is of use only when the result is empty.
std::string CheckQuery(Query kind, std::string_view text, std::string *upper) {
  const char *what = kind == Query::kFragment ? "fragment"
                     : kind == Query::kPattern ? "pattern"
                                               : "callsign";
  const std::string quoted = "\"" + Shown(text) + "\"";
  upper->clear();
  bool known = false;
  for (unsigned char c : text) {
    bool wildcard = kind == Query::kPattern && (c == '?' || c == '*');
    if (!CallCharacter(c) && !wildcard)
      return std::string("bad ") + what + " " + quoted + ": it may hold only letters, digits" +
             (kind == Query::kPattern ? ", \"/\", \"?\" and \"*\"" : " and \"/\"");
    known = known || !wildcard;
    *upper += c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : (char)c;
  }
  // Match reads the pattern's first and last characters, so an empty one must stop here.
  if (text.empty()) return std::string("empty ") + what + ": give at least one letter, digit or \"/\"";
  if (!known)
    return std::string("bad pattern ") + quoted +
           ": it needs at least one letter, digit or \"/\" besides \"?\" and \"*\"";
  // 64 characters pass and 65 do not.
  if (text.size() > kQueryMax)
    return std::string("bad ") + what + " " + quoted + ": it is longer than " +
           std::to_string(kQueryMax) + " characters";
  return "";
}

}  // namespace jovcalls
