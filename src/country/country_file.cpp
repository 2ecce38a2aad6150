// Reading cty.dat and cty.csv into entities and aliases (see country_file.h).
// Nothing here throws: a fault is a message and a false result, passed up.
#include "country_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace country {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char kDefaultCountryFile[] = "/usr/share/hamradio-files/cty.dat";

namespace {

// '\r' counts as blank, so files with CRLF line ends read the same.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result still points into the caller's text and copies nothing. Reader::At depends on this to
// turn a field into an offset.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int> ParseInt(std::string_view text) {
  text = Trim(text);
  int value = 0;
  const char *end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: "14a" stops early, an empty text has no digits and an
  // overflowing one sets error, so each gives nullopt.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = Trim(text);
  // from_chars takes a minus sign but no plus, so a leading '+' is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char *end = text.data() + text.size();
  // The fixed format knows no exponent: "1e2" stops at the 'e' and is refused below.
  auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The file writes west and hours behind UTC as positive.
double Turned(double value) { return 0.0 - value; }

// The comparison is case-sensitive, so "eu" is refused. A true result also means that the text has
// exactly two characters.
bool IsContinent(std::string_view text) {
  static const char *const kContinents[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
  for (const char *continent : kContinents)
    if (text == continent) return true;
  return false;
}

// Only ASCII letters change, whatever the locale.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return upper;
}

// One text's reading: every check returns false after Damaged has kept its
// message, which names the text and the line where the fault lies.
class Reader {
 public:
  // The text is held as a view and source and error by reference, so all three must outlive the
  // reader.
  Reader(std::string_view text, const std::string &source, std::string &error)
      : text_(text), source_(source), error_(error) {}

  bool Damaged(size_t offset, const std::string &what) const {
    long line = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    error_ =
        "country file \"" + source_ + "\" is damaged at line " + std::to_string(line) + ": " + what;
    return false;
  }

  // Offset of a view into the text, for messages.
  size_t At(std::string_view part) const { return (size_t)(part.data() - text_.data()); }

  // The zones, continent and place of an entity, checked; the file's signs turned.
  bool ReadPlace(std::string_view cq, std::string_view itu, std::string_view continent,
                 std::string_view lat, std::string_view lon, std::string_view utc,
                 Place &place) const {
    double west = 0, behind = 0;
    // The chain stops at the first bad field, so error describes that one. Longitude and UTC
    // offset go to locals because their signs are still the file's; place may be partly filled on
    // failure.
    if (!Zone(cq, 40, "CQ zone", place.cq) || !Zone(itu, 90, "ITU zone", place.itu) ||
        !SetContinent(place, continent) || !Degrees(lat, 90, "latitude", place.lat) ||
        !Degrees(lon, 180, "longitude", west) || !Degrees(utc, 24, "UTC offset", behind))
      return false;
    // Turned subtracts from 0.0 rather than negating, so a zero stays 0 and does not become -0.
    place.lon = Turned(west);
    place.utc = Turned(behind);
    return true;
  }

  // An alias: the optional '=', the prefix or call, then any of the overrides
  // (cq) [itu] <lat/lon> {continent} ~utc~.
  bool ReadAlias(std::string_view token, int entityIndex, const Place &entityPlace,
                 Alias &alias) const {
    alias.entity = entityIndex;
    // The alias starts with the entity's whole place, and each override replaces only its own
    // values. The entity's place must therefore be complete before its aliases are read.
    alias.place = entityPlace;
    std::string_view rest = token;
    if (!rest.empty() && rest.front() == '=') {
      alias.exact = true;
      rest.remove_prefix(1);
    }
    const std::string quoted = "\"" + std::string(token) + "\"";
    // The text runs to the first override opener or to the end. "=W1AW(4)[8]" loses its '=', gives
    // the text W1AW and leaves "(4)[8]" for the loop below.
    const std::string_view text = rest.substr(0, rest.find_first_of("([<{~"));
    if (text.empty()) return Damaged(At(token), "an alias without a prefix or call: " + quoted);
    for (char c : text)
      if ((unsigned char)c < 0x21 || (unsigned char)c > 0x7e)
        return Damaged(At(token), "an alias with a character no call holds: " + quoted);
    alias.text = Upper(text);
    rest.remove_prefix(text.size());
    while (!rest.empty()) {
      const char open = rest.front();
      // Each override must be followed directly by another or by the end, so "K(5)X" is refused at
      // the X.
      if (std::strchr("([<{~", open) == nullptr)
        return Damaged(At(token), "text after the overrides of an alias: " + quoted);
      const char close = open == '('   ? ')'
                         : open == '[' ? ']'
                         : open == '<' ? '>'
                         : open == '{' ? '}'
                                       : '~';
      // The search starts behind the opener because '~' closes itself. In "~5~" the close is at 2,
      // the value is the one character "5", and 3 characters are removed.
      const size_t end = rest.find(close, 1);
      if (end == std::string_view::npos)
        return Damaged(At(token), "an override without its closing '" + std::string(1, close) +
                                      "' in " + quoted);
      if (!ApplyOverride(alias.place, open, rest.substr(1, end - 1), token)) return false;
      rest.remove_prefix(end + 1);
    }
    return true;
  }

 private:
  bool Zone(std::string_view text, int highest, const char *what, int &zone) const {
    std::optional<int> value = ParseInt(text);
    // The target is written only after this check, so a bad zone leaves the old value in place.
    // Both ends of the range are allowed.
    if (!value || *value < 1 || *value > highest)
      return Damaged(At(text), std::string("a ") + what + " that is no number from 1 to " +
                                   std::to_string(highest) + ": \"" + std::string(Trim(text)) +
                                   "\"");
    zone = *value;
    return true;
  }

  bool Degrees(std::string_view text, int highest, const char *what, double &degrees) const {
    std::optional<double> value = ParseDecimal(text);
    // The range is the same on both sides of zero, so the check holds before and after the sign is
    // turned.
    if (!value || *value < -highest || *value > highest)
      return Damaged(At(text), std::string("a ") + what + " that is no number from -" +
                                   std::to_string(highest) + " to " + std::to_string(highest) +
                                   ": \"" + std::string(Trim(text)) + "\"");
    degrees = *value;
    return true;
  }

  bool SetContinent(Place &place, std::string_view text) const {
    const std::string_view continent = Trim(text);
    if (!IsContinent(continent))
      return Damaged(At(text), "a continent that is none of AF AN AS EU NA OC SA: \"" +
                                   std::string(continent) + "\"");
    // IsContinent has just assured two characters, which fill continent[3] together with the
    // terminator.
    std::memcpy(place.continent, continent.data(), 2);
    place.continent[2] = '\0';
    return true;
  }

  // ReadAlias passes only the five openers it knows, so the default case is '<'. The token serves
  // the message about a missing '/', which quotes the whole alias.
  bool ApplyOverride(Place &place, char open, std::string_view value,
                     std::string_view token) const {
    double turned = 0;
    switch (open) {
      case '(':
        return Zone(value, 40, "CQ zone", place.cq);
      case '[':
        return Zone(value, 90, "ITU zone", place.itu);
      case '{':
        return SetContinent(place, value);
      case '~':
        if (!Degrees(value, 24, "UTC offset", turned)) return false;
        place.utc = Turned(turned);
        return true;
      default: {  // '<'
        const size_t slash = value.find('/');
        if (slash == std::string_view::npos)
          return Damaged(At(token), "a place override without '/': \"" + std::string(token) + "\"");
        // The file's signs hold inside an override too: "<40.5/74.0>" gives latitude 40.5 and
        // longitude -74.0.
        if (!Degrees(value.substr(0, slash), 90, "latitude", place.lat) ||
            !Degrees(value.substr(slash + 1), 180, "longitude", turned))
          return false;
        place.lon = Turned(turned);
        return true;
      }
    }
  }

  std::string_view text_;
  const std::string &source_;
  std::string &error_;
};

// The primary prefix field: '*' marks an entity counted only in some contests.
void SetPrefix(Entity &entity, std::string_view field) {
  // "*TA1" gives the prefix TA1 with wae set. A lone '*' leaves the prefix empty, which ReadCtyDat
  // and ReadCtyCsv refuse.
  std::string_view prefix = Trim(field);
  if (!prefix.empty() && prefix.front() == '*') {
    entity.wae = true;
    prefix.remove_prefix(1);
  }
  entity.prefix = std::string(prefix);
}

// The aliases of the last entity, from a list with the separator between them.
bool AddAliases(const Reader &reader, CountryFile &file, std::string_view list, char separator) {
  // The entity must already be in file.entities, since its index and place are taken from the last
  // element.
  const int index = (int)file.entities.size() - 1;
  // The reference stays valid through the loop because only file.aliases grows here.
  const Place &place = file.entities.back().place;
  size_t start = 0;
  // After the last token start is one past the size, which ends the loop. An empty list makes one
  // pass with an empty token and adds nothing.
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view token = Trim(list.substr(start, end - start));
    start = end + 1;
    // Doubled or trailing separators give empty tokens, which are no fault. Line breaks in a
    // cty.dat list were trimmed off with the other blanks.
    if (token.empty()) continue;
    Alias alias;
    if (!reader.ReadAlias(token, index, place, alias)) return false;
    // Repeated texts are all kept; Countries::Prefer chooses among them later.
    file.aliases.push_back(std::move(alias));
  }
  return true;
}

// The result is false in every case, so a caller can return this call directly. The error number
// is an argument because errno may change before the message is built.
bool CannotRead(const std::string &path, int error, std::string &message) {
  std::string reason = std::strerror(error);
  // The reason follows a colon in mid-sentence, so its first letter is lowered.
  if (!reason.empty()) reason[0] = (char)std::tolower((unsigned char)reason[0]);
  message = "cannot read country file \"" + path + "\": " + reason;
  return false;
}

// Read-only and close-on-exec, through open as the engine's files are; a
// FIFO or a device is refused before it is opened.
bool ReadWholeFile(const std::string &path, std::string &text, std::string &error) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (stat(path.c_str(), &st) != 0) return CannotRead(path, errno, error);
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read country file \"" + path + "\": not a regular file";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotRead(path, errno, error);
  text.clear();
  // The size is only a hint for the allocation; the loop reads until read gives 0, even if the
  // file's length has changed since.
  text.reserve((size_t)st.st_size);
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal may interrupt read before any data arrives; that is no failure, so the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, because close may overwrite errno.
      const int failure = errno;
      close(fd);
      return CannotRead(path, failure, error);
    }
    if (got == 0) break;
    text.append(buffer, (size_t)got);
  }
  close(fd);
  return true;
}

bool EndsWith(const std::string &text, const char *end) {
  const size_t n = std::strlen(end);
  if (text.size() < n) return false;
  // Only the text is lowered, so end must be given in lower case; a path ending in ".CSV" then
  // matches as well.
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)text[text.size() - n + i]) != end[i]) return false;
  return true;
}

// One cty.csv line cut into its ten fields (the aliases last, without their
// ';'), checked for the framing only.
bool SplitCsvLine(const Reader &reader, std::string_view line, std::string_view fields[10]) {
  size_t start = 0;
  // Nine commas end nine fields and everything after them is the tenth, so a comma among the
  // aliases does not split it. The fields are views into the line, which keeps their offsets
  // usable in messages.
  for (int i = 0; i < 9; ++i) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos)
      return reader.Damaged(reader.At(line), "a line needs ten comma-separated fields");
    fields[i] = line.substr(start, comma - start);
    start = comma + 1;
  }
  // Trimming removes a '\r' before the line end, which would otherwise hide the closing ';'.
  fields[9] = Trim(line.substr(start));
  if (fields[9].empty() || fields[9].back() != ';')
    return reader.Damaged(reader.At(line), "the aliases have no closing ';'");
  fields[9].remove_suffix(1);
  return true;
}

bool ReadDxcc(const Reader &reader, std::string_view field, int &dxcc) {
  std::optional<int> value = ParseInt(field);
  // Zero is accepted but a negative number is not, because a negative dxcc marks an entity that
  // has no number yet.
  if (!value || *value < 0)
    return reader.Damaged(reader.At(field),
                          "a DXCC number that is no number: \"" + std::string(Trim(field)) + "\"");
  dxcc = *value;
  return true;
}

// Calls fn with each line of a cty.csv text that is not blank, cut into
// fields; false as soon as a line or fn fails.
template <typename Fn>
bool EachCsvLine(const Reader &reader, std::string_view text, Fn &&fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // This steps over the newline; for a last line without one it passes the end and stops the
    // loop.
    pos = end + 1;
    // Skipped lines still count in messages, since the reader counts newlines over the whole text.
    if (Trim(line).empty()) continue;
    std::string_view fields[10];
    // fn runs only on a line that was cut in full. When it gives false it must have set the error
    // itself, as nothing is added here.
    if (!SplitCsvLine(reader, line, fields) || !fn(line, fields)) return false;
  }
  return true;
}

// The DXCC numbers of a cty.csv given to file's entities, matched on the
// primary prefix and the '*'. Only the framing and the numbers are read:
// the rest repeats the cty.dat.
bool AddDxccNumbers(CountryFile &file, std::string_view csv, const std::string &source,
                    std::string &error) {
  // This reader covers the csv text, so its messages name the csv and its lines, not the cty.dat.
  Reader reader(csv, source, error);
  return EachCsvLine(reader, csv, [&](std::string_view, std::string_view fields[10]) {
    Entity key;
    // SetPrefix strips the '*' as it did for the entities, so both sides compare in the same form.
    SetPrefix(key, fields[0]);
    int dxcc = 0;
    if (!ReadDxcc(reader, fields[2], dxcc)) return false;
    for (Entity &entity : file.entities)
      if (entity.prefix == key.prefix && entity.wae == key.wae && entity.dxcc < 0) {
        // One line numbers one entity, the first match still without a number; a second line with
        // the same key would go to the next such entity. A line that matches none is passed over.
        entity.dxcc = dxcc;
        break;
      }
    return true;
  });
}

}  // namespace

bool ReadCtyDat(std::string_view text, const std::string &source, CountryFile &file,
                std::string &error) {
  Reader reader(text, source, error);
  // Whatever the caller's file held is dropped first. After a failure it may hold the entities and
  // aliases read before the fault.
  file = CountryFile();
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::string_view fields[8];
    for (std::string_view &field : fields) {
      const size_t colon = text.find(':', pos);
      const size_t newline = text.find('\n', pos);
      // A missing newline is npos, the largest value, so the comparison then passes. Otherwise
      // each colon must come before the next newline, which keeps a short entity line from taking
      // fields out of the line below.
      if (colon == std::string_view::npos || newline < colon)
        return reader.Damaged(pos, "an entity line needs eight fields, each ended by ':'");
      field = text.substr(pos, colon - pos);
      pos = colon + 1;
    }
    Entity entity;
    entity.name = std::string(Trim(fields[0]));
    if (entity.name.empty())
      return reader.Damaged(reader.At(fields[0]), "an entity without a name");
    // The fields stand as name, CQ zone, ITU zone, continent, latitude, longitude, UTC offset and
    // primary prefix.
    if (!reader.ReadPlace(fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                          entity.place))
      return false;
    SetPrefix(entity, fields[7]);
    if (entity.prefix.empty())
      return reader.Damaged(reader.At(fields[7]), "an entity without a primary prefix");
    // The alias list may run over many lines, so only the ';' ends it.
    const size_t end = text.find(';', pos);
    if (end == std::string_view::npos)
      return reader.Damaged(reader.At(fields[0]),
                            "the aliases of \"" + entity.name + "\" have no closing ';'");
    // Pushed before AddAliases, which works on the last entity. The local entity is moved from
    // here, so the message that needs its name comes earlier.
    file.entities.push_back(std::move(entity));
    if (!AddAliases(reader, file, text.substr(pos, end - pos), ',')) return false;
    pos = end + 1;
  }
  // An empty or blank text passes the loop without a fault, so it is refused here.
  if (file.entities.empty()) return reader.Damaged(0, "no entity in it");
  return true;
}

bool ReadCtyCsv(std::string_view text, const std::string &source, CountryFile &file,
                std::string &error) {
  Reader reader(text, source, error);
  file = CountryFile();
  const bool read =
      EachCsvLine(reader, text, [&](std::string_view line, std::string_view fields[10]) {
        Entity entity;
        SetPrefix(entity, fields[0]);
        entity.name = std::string(Trim(fields[1]));
        if (entity.name.empty() || entity.prefix.empty())
          return reader.Damaged(reader.At(line), "an entity without a name or primary prefix");
        // The csv has the continent in field 3, ahead of the zones in 4 and 5, so the arguments
        // are out of column order.
        if (!ReadDxcc(reader, fields[2], entity.dxcc) ||
            !reader.ReadPlace(fields[4], fields[5], fields[3], fields[6], fields[7], fields[8],
                              entity.place))
          return false;
        file.entities.push_back(std::move(entity));
        // Aliases are separated by spaces here, since the comma already separates the fields.
        return AddAliases(reader, file, fields[9], ' ');
      });
  if (!read) return false;
  if (file.entities.empty()) return reader.Damaged(0, "no entity in it");
  return true;
}

bool LoadCountryFile(const std::string &path, CountryFile &file, std::string &error) {
  std::string text;
  if (!ReadWholeFile(path, text, error)) return false;
  // A csv carries its own DXCC numbers, so no second file is looked for.
  if (EndsWith(path, ".csv")) return ReadCtyCsv(text, path, file, error);
  if (!ReadCtyDat(text, path, file, error)) return false;
  const size_t slash = path.rfind('/');
  // "/a/cty.dat" leads to "/a/cty.csv"; a path without a slash leads to "cty.csv" in the current
  // directory.
  const std::string csvPath =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "cty.csv";
  struct stat st;
  // Without a csv beside it the load still succeeds and each dxcc stays -1; Countries then finds
  // its state entities by prefix.
  if (stat(csvPath.c_str(), &st) != 0) return true;
  // The text of the cty.dat can be overwritten because the entities and aliases own their strings.
  return ReadWholeFile(csvPath, text, error) && AddDxccNumbers(file, text, csvPath, error);
}

}  // namespace country
