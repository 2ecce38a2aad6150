// Reading cty.dat and cty.csv into entities and aliases (see country_file.h).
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

const char kDefaultCountryFile[] = "/usr/share/hamradio-files/cty.dat";

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char *end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The file writes west and hours behind UTC as positive.
double Turned(double value) { return 0.0 - value; }

bool IsContinent(std::string_view text) {
  static const char *const kContinents[] = {"AF", "AN", "AS", "EU", "NA", "OC", "SA"};
  for (const char *continent : kContinents)
    if (text == continent) return true;
  return false;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return upper;
}

// Failures of one text, each naming the text and the line where it lies.
class Reader {
 public:
  Reader(std::string_view text, const std::string &source) : text_(text), source_(source) {}

  [[noreturn]] void Damaged(size_t offset, const std::string &what) const {
    long line = 1;
    for (size_t i = 0; i < offset && i < text_.size(); ++i)
      if (text_[i] == '\n') ++line;
    throw LoadError{"country file \"" + source_ + "\" is damaged at line " + std::to_string(line) +
                    ": " + what};
  }

  // Offset of a view into the text, for messages.
  size_t At(std::string_view part) const { return (size_t)(part.data() - text_.data()); }

  // The zones, continent and place of an entity, checked; the file's signs turned.
  Place ReadPlace(std::string_view cq, std::string_view itu, std::string_view continent,
                  std::string_view lat, std::string_view lon, std::string_view utc) const {
    Place place;
    place.cq = Zone(cq, 40, "CQ zone");
    place.itu = Zone(itu, 90, "ITU zone");
    SetContinent(place, continent);
    place.lat = Degrees(lat, 90, "latitude");
    place.lon = Turned(Degrees(lon, 180, "longitude"));
    place.utc = Turned(Degrees(utc, 24, "UTC offset"));
    return place;
  }

  // An alias: the optional '=', the prefix or call, then any of the overrides
  // (cq) [itu] <lat/lon> {continent} ~utc~.
  Alias ReadAlias(std::string_view token, int entityIndex, const Place &entityPlace) const {
    Alias alias;
    alias.entity = entityIndex;
    alias.place = entityPlace;
    std::string_view rest = token;
    if (!rest.empty() && rest.front() == '=') {
      alias.exact = true;
      rest.remove_prefix(1);
    }
    size_t textEnd = rest.find_first_of("([<{~");
    std::string_view text = rest.substr(0, textEnd);
    if (text.empty())
      Damaged(At(token), "an alias without a prefix or call: \"" + std::string(token) + "\"");
    for (char c : text)
      if (IsBlank(c) || (unsigned char)c < 0x21 || (unsigned char)c > 0x7e)
        Damaged(At(token),
                "an alias with a character no call holds: \"" + std::string(token) + "\"");
    alias.text = Upper(text);
    rest.remove_prefix(text.size());
    while (!rest.empty()) {
      const char open = rest.front();
      if (std::strchr("([<{~", open) == nullptr)
        Damaged(At(token), "text after the overrides of an alias: \"" + std::string(token) + "\"");
      const char close = open == '('   ? ')'
                         : open == '[' ? ']'
                         : open == '<' ? '>'
                         : open == '{' ? '}'
                                       : '~';
      size_t end = rest.find(close, 1);
      if (end == std::string_view::npos)
        Damaged(At(token), "an override without its closing '" + std::string(1, close) + "' in \"" +
                               std::string(token) + "\"");
      std::string_view value = rest.substr(1, end - 1);
      ApplyOverride(alias.place, open, value, token);
      rest.remove_prefix(end + 1);
    }
    return alias;
  }

 private:
  int Zone(std::string_view text, int highest, const char *what) const {
    std::optional<int> zone = ParseInt(text);
    if (!zone || *zone < 1 || *zone > highest)
      Damaged(At(text), std::string("a ") + what + " that is no number from 1 to " +
                            std::to_string(highest) + ": \"" + std::string(Trim(text)) + "\"");
    return *zone;
  }

  double Degrees(std::string_view text, double highest, const char *what) const {
    std::optional<double> value = ParseDecimal(text);
    if (!value || *value < -highest || *value > highest)
      Damaged(At(text), std::string("a ") + what + " that is no number from -" +
                            std::to_string((int)highest) + " to " + std::to_string((int)highest) +
                            ": \"" + std::string(Trim(text)) + "\"");
    return *value;
  }

  void SetContinent(Place &place, std::string_view text) const {
    std::string_view continent = Trim(text);
    if (!IsContinent(continent))
      Damaged(At(text), "a continent that is none of AF AN AS EU NA OC SA: \"" +
                            std::string(continent) + "\"");
    std::memcpy(place.continent, continent.data(), 2);
    place.continent[2] = '\0';
  }

  void ApplyOverride(Place &place, char open, std::string_view value,
                     std::string_view token) const {
    switch (open) {
      case '(':
        place.cq = Zone(value, 40, "CQ zone");
        break;
      case '[':
        place.itu = Zone(value, 90, "ITU zone");
        break;
      case '{':
        SetContinent(place, value);
        break;
      case '~':
        place.utc = Turned(Degrees(value, 24, "UTC offset"));
        break;
      case '<': {
        size_t slash = value.find('/');
        if (slash == std::string_view::npos)
          Damaged(At(token), "a place override without '/': \"" + std::string(token) + "\"");
        place.lat = Degrees(value.substr(0, slash), 90, "latitude");
        place.lon = Turned(Degrees(value.substr(slash + 1), 180, "longitude"));
        break;
      }
    }
  }

  std::string_view text_;
  const std::string &source_;
};

// The primary prefix field: '*' marks an entity counted only in some contests.
void SetPrefix(Entity &entity, std::string_view field) {
  std::string_view prefix = Trim(field);
  if (!prefix.empty() && prefix.front() == '*') {
    entity.wae = true;
    prefix.remove_prefix(1);
  }
  entity.prefix = std::string(prefix);
}

// Splits text on a separator, giving the trimmed pieces that are not empty.
template <typename Fn>
void EachPiece(std::string_view text, char separator, Fn &&fn) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = Trim(text.substr(start, end - start));
    if (!piece.empty()) fn(piece);
    start = end + 1;
  }
}

void AddAliases(const Reader &reader, CountryFile &file, std::string_view list, char separator) {
  const int index = (int)file.entities.size() - 1;
  const Place &place = file.entities.back().place;
  EachPiece(list, separator, [&](std::string_view token) {
    file.aliases.push_back(reader.ReadAlias(token, index, place));
  });
}

[[noreturn]] void CannotRead(const std::string &path, int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = (char)std::tolower((unsigned char)reason[0]);
  throw LoadError{"cannot read country file \"" + path + "\": " + reason};
}

// Read-only and close-on-exec, through open as the engine's files are; a
// FIFO or a device is refused before it is opened.
std::string ReadWholeFile(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) CannotRead(path, errno);
  if (!S_ISREG(st.st_mode))
    throw LoadError{"cannot read country file \"" + path + "\": not a regular file"};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotRead(path, errno);
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      CannotRead(path, error);
    }
    if (got == 0) break;
    text.append(buffer, (size_t)got);
  }
  close(fd);
  return text;
}

bool EndsWith(const std::string &text, const char *end) {
  const size_t n = std::strlen(end);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)text[text.size() - n + i]) != end[i]) return false;
  return true;
}

// One cty.csv line cut into its ten fields (the aliases last, without their
// ';'), checked for the framing only.
void SplitCsvLine(const Reader &reader, std::string_view line, std::string_view fields[10]) {
  size_t start = 0;
  for (int i = 0; i < 9; ++i) {
    size_t comma = line.find(',', start);
    if (comma == std::string_view::npos)
      reader.Damaged(reader.At(line), "a line needs ten comma-separated fields");
    fields[i] = line.substr(start, comma - start);
    start = comma + 1;
  }
  fields[9] = Trim(line.substr(start));
  if (fields[9].empty() || fields[9].back() != ';')
    reader.Damaged(reader.At(line), "the aliases have no closing ';'");
  fields[9].remove_suffix(1);
}

int ReadDxcc(const Reader &reader, std::string_view field) {
  std::optional<int> dxcc = ParseInt(field);
  if (!dxcc || *dxcc < 0)
    reader.Damaged(reader.At(field),
                   "a DXCC number that is no number: \"" + std::string(Trim(field)) + "\"");
  return *dxcc;
}

// Calls fn with each line of a cty.csv text that is not blank, cut into fields.
template <typename Fn>
void EachCsvLine(const Reader &reader, std::string_view text, Fn &&fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (Trim(line).empty()) continue;
    std::string_view fields[10];
    SplitCsvLine(reader, line, fields);
    fn(line, fields);
  }
}

// The DXCC numbers of a cty.csv given to file's entities, matched on the
// primary prefix and the '*'. Only the framing and the numbers are read:
// the rest repeats the cty.dat.
void AddDxccNumbers(CountryFile &file, std::string_view csv, const std::string &source) {
  Reader reader(csv, source);
  EachCsvLine(reader, csv, [&](std::string_view, std::string_view fields[10]) {
    Entity key;
    SetPrefix(key, fields[0]);
    const int dxcc = ReadDxcc(reader, fields[2]);
    for (Entity &entity : file.entities)
      if (entity.prefix == key.prefix && entity.wae == key.wae && entity.dxcc < 0) {
        entity.dxcc = dxcc;
        break;
      }
  });
}

}  // namespace

CountryFile ReadCtyDat(std::string_view text, const std::string &source) {
  Reader reader(text, source);
  CountryFile file;
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos == text.size()) break;
    std::string_view fields[8];
    for (std::string_view &field : fields) {
      size_t colon = text.find(':', pos);
      size_t newline = text.find('\n', pos);
      if (colon == std::string_view::npos || newline < colon)
        reader.Damaged(pos, "an entity line needs eight fields, each ended by ':'");
      field = text.substr(pos, colon - pos);
      pos = colon + 1;
    }
    Entity entity;
    entity.name = std::string(Trim(fields[0]));
    if (entity.name.empty()) reader.Damaged(reader.At(fields[0]), "an entity without a name");
    entity.place =
        reader.ReadPlace(fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
    SetPrefix(entity, fields[7]);
    if (entity.prefix.empty())
      reader.Damaged(reader.At(fields[7]), "an entity without a primary prefix");
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos)
      reader.Damaged(reader.At(fields[0]),
                     "the aliases of \"" + entity.name + "\" have no closing ';'");
    file.entities.push_back(std::move(entity));
    AddAliases(reader, file, text.substr(pos, end - pos), ',');
    pos = end + 1;
  }
  if (file.entities.empty()) reader.Damaged(0, "no entity in it");
  return file;
}

CountryFile ReadCtyCsv(std::string_view text, const std::string &source) {
  Reader reader(text, source);
  CountryFile file;
  EachCsvLine(reader, text, [&](std::string_view line, std::string_view fields[10]) {
    Entity entity;
    SetPrefix(entity, fields[0]);
    entity.name = std::string(Trim(fields[1]));
    if (entity.name.empty() || entity.prefix.empty())
      reader.Damaged(reader.At(line), "an entity without a name or primary prefix");
    entity.dxcc = ReadDxcc(reader, fields[2]);
    entity.place =
        reader.ReadPlace(fields[4], fields[5], fields[3], fields[6], fields[7], fields[8]);
    file.entities.push_back(std::move(entity));
    AddAliases(reader, file, fields[9], ' ');
  });
  if (file.entities.empty()) reader.Damaged(0, "no entity in it");
  return file;
}

CountryFile LoadCountryFile(const std::string &path) {
  if (EndsWith(path, ".csv")) return ReadCtyCsv(ReadWholeFile(path), path);
  CountryFile file = ReadCtyDat(ReadWholeFile(path), path);
  const size_t slash = path.rfind('/');
  const std::string csvPath =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "cty.csv";
  struct stat st;
  if (stat(csvPath.c_str(), &st) == 0) AddDxccNumbers(file, ReadWholeFile(csvPath), csvPath);
  return file;
}

}  // namespace country
