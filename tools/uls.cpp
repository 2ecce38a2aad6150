// Reading the FCC licence files and converting their rows to record lines.
//
// Fields are counted from 1, as the FCC's definitions number them. Only the
// fields a record line uses are kept per licence, already cleaned, so that the
// national file (about 1.5 million licences) fits comfortably in memory.
#include "uls.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "dbbuild.h"
#include "format.h"
#include "jovlib.h"
#include "utf8.h"

namespace uls {

const char *const kTableNames[kTables] = {"EN", "AM", "HD"};

namespace {

// Rows of the older layout stop earlier (EN at 27 fields, HD at 50), so a row
// needs only the fields up to the last one a record line uses.
const size_t kLeastFields[kTables] = {20, 6, 9};
const size_t kLineMax = JOV_RECORD_SIZE - 1;          // the longest line the engine holds
const size_t kCrossRefMax = jovformat::kCrossRefMax;  // longer lines are record lines
const size_t kCallWidth = jovformat::kCallKeyLength;  // callsigns are padded to this
const size_t kRowMax = 1 << 20;  // far beyond any real row; a longer one is damage
const long kProgressEvery = 1 << 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool ParseIdentifier(std::string_view text, uint32_t *out) {
  if (text.empty() || text.size() > 9) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (uint32_t)(c - '0');
  }
  *out = value;
  return value != 0;
}

// yyyymmdd of "mm/dd/yyyy" (0 for an empty text), or false.
bool DateNumber(std::string_view text, uint32_t *out) {
  *out = 0;
  if (text.empty()) return true;
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!IsDigit(text[i])) return false;
  auto number = [&](size_t at, size_t length) {
    uint32_t value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (uint32_t)(text[i] - '0');
    return value;
  };
  uint32_t month = number(0, 2), day = number(3, 2), year = number(6, 4);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year == 0) return false;
  *out = year * 10000 + month * 100 + day;
  return true;
}

std::string DateText(uint32_t date) {
  if (date == 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", date / 10000, date / 100 % 100, date % 100);
  return text;
}

bool StartsWith(const std::string &text, const char *prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Letters and digits only, and a shape the callsign search looks up.
bool LookupCallsign(const std::string &call) {
  if (call.empty() ||
      !std::all_of(call.begin(), call.end(), [](char c) { return IsUpper(c) || IsDigit(c); }))
    return false;
  return jovbuild::Searchable(call);
}

std::string PaddedCall(const std::string &call) {
  return call.size() < kCallWidth ? call + std::string(kCallWidth - call.size(), ' ') : call;
}

const char *StatusReason(char status) {
  switch (status) {
    case 'C':
      return "cancelled (status C)";
    case 'E':
      return "expired (status E)";
    case 'L':
      return "pending legal status (status L)";
    case 'P':
      return "parent station cancelled (status P)";
    case 'T':
      return "terminated (status T)";
    case 'X':
      return "termination pending (status X)";
    default:
      return "of another status";
  }
}

// Splits a line into fields at '|' into `out` (views into the line).
void SplitRow(std::string_view row, std::vector<std::string_view> *out) {
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t bar = row.find('|', start);
    if (bar == std::string_view::npos) {
      out->push_back(row.substr(start));
      return;
    }
    out->push_back(row.substr(start, bar - start));
    start = bar + 1;
  }
}

// The row as UTF-8: as it is when it is valid UTF-8, else read as
// Windows-1252 (the code page of older FCC files) into `buffer`.
std::string_view RowAsUtf8(std::string_view row, std::string *buffer) {
  if (jovtext::IsValidUtf8(row.data(), row.size())) return row;
  buffer->clear();
  buffer->reserve(row.size() * 2);
  for (char c : row) jovtext::AppendUtf8(*buffer, jovtext::Windows1252CodePoint((unsigned char)c));
  return *buffer;
}

// Shortens a text cut at a byte count to its last whole character.
void DropCutCharacter(std::string &text) {
  size_t start = text.size();
  while (start > 0 && ((unsigned char)text[start - 1] & 0xC0) == 0x80) --start;
  if (start == 0) return;
  --start;
  auto *at = reinterpret_cast<const unsigned char *>(text.data()) + start;
  if (jovtext::Utf8CharacterLength(at, at + (text.size() - start)) == 0) text.resize(start);
}

// The next character of valid UTF-8 text, advancing `at`.
uint32_t NextCodePoint(const unsigned char *&at, const unsigned char *end) {
  const int length = jovtext::Utf8CharacterLength(at, end);
  if (length == 0) return *at++;  // not reached for valid text; kept whole
  const uint32_t point = jovtext::CodePointOf(at, length);
  at += length;
  return point;
}

// Characters that a field keeps as a blank: controls (C0, DEL and C1), the
// no-break space, and the comma that separates a record line's fields.
bool IsBlankLike(uint32_t point) {
  return point == ',' || point == ' ' || point < 0x20 || (point >= 0x7F && point <= 0xA0);
}

// Cuts the longest fields of a record line until the line, with its callsign
// padded, fits the engine's record buffer.
bool FitLine(std::vector<std::string> &fields) {
  auto length = [&] {
    size_t total = std::max(fields[0].size(), kCallWidth) + fields.size() - 1;
    for (size_t i = 1; i < fields.size(); ++i) total += fields[i].size();
    return total;
  };
  bool cut = false;
  for (size_t total = length(); total > kLineMax; total = length()) {
    auto longest = std::max_element(
        fields.begin() + 1, fields.end(),
        [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
    size_t excess = total - kLineMax;
    longest->resize(longest->size() > excess ? longest->size() - excess : 0);
    DropCutCharacter(*longest);
    while (!longest->empty() && longest->back() == ' ') longest->pop_back();
    cut = true;
  }
  return cut;
}

std::string JoinFields(const std::vector<std::string> &fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line;
}

// Appends the comma-separated parts of `joined` to fields.
void AppendParts(const std::string &joined, std::vector<std::string> *fields) {
  size_t start = 0;
  for (;;) {
    size_t comma = joined.find(',', start);
    fields->push_back(joined.substr(start, comma - start));
    if (comma == std::string::npos) return;
    start = comma + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Field texts.

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  auto *at = reinterpret_cast<const unsigned char *>(text.data());
  auto *end = at + text.size();
  while (at < end) {
    const uint32_t point = NextCodePoint(at, end);
    if (IsBlankLike(point)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    jovtext::AppendUtf8(out, jovtext::LatinUpper(point));
  }
  return out;
}

bool IsoDate(std::string_view text, std::string *out) {
  uint32_t date;
  if (!DateNumber(text, &date)) return false;
  *out = DateText(date);
  return true;
}

std::string ZipText(std::string_view text) {
  std::string zip = CleanText(text);
  bool digits = !zip.empty() && std::all_of(zip.begin(), zip.end(), IsDigit);
  if (digits && zip.size() == 9) return zip.substr(0, 5) + "-" + zip.substr(5);
  return zip;
}

// ---------------------------------------------------------------------------
// The converter.

struct Converter::Licence {
  uint32_t usi = 0;
  bool hasEN = false, hasAM = false, hasHD = false;
  char status = 0;
  uint32_t grant = 0, expiry = 0;  // yyyymmdd, 0 when empty
  std::string call;                // HD 5
  // "last,middle initial,first,suffix,street,city,state,ZIP": one text, not
  // eight, since a national file holds a million and a half of them.
  std::string entity;
  std::string amateur;  // "class,prior callsign,prior class"
};

Converter::Converter(ConvertOptions options) : options_(options) {}
Converter::~Converter() = default;

void Converter::BeginInput(const std::string &name) {
  result_.inputs.push_back(InputCounts());
  result_.inputs.back().name = name;
}

Converter::Licence &Converter::LicenceOf(uint32_t usi) {
  auto inserted = index_.emplace(usi, (uint32_t)licences_.size());
  if (inserted.second) {
    licences_.emplace_back();
    licences_.back().usi = usi;
  }
  return licences_[inserted.first->second];
}

void Converter::SkipRow(Table table, const char *reason) {
  ++result_.skippedRows[std::string(kTableNames[table]) + ": " + reason];
}

void Converter::AddRow(Table table, std::string_view row) {
  if (result_.inputs.empty()) BeginInput("");
  ++result_.inputs.back().rows[table];
  if (row.size() >= kRowMax) return SkipRow(table, "row longer than 1 MiB");
  std::string decoded;  // the fields are views into it until the row is added
  SplitRow(RowAsUtf8(row, &decoded), &fields_);
  if (fields_[0] != kTableNames[table])
    return SkipRow(table, table == kEN   ? "not an EN row"
                          : table == kAM ? "not an AM row"
                                         : "not an HD row");
  if (fields_.size() < kLeastFields[table]) return SkipRow(table, "too few fields");
  uint32_t usi;
  if (!ParseIdentifier(fields_[1], &usi)) return SkipRow(table, "bad unique system identifier");
  switch (table) {
    case kEN:
      if (fields_[5] != "L") return SkipRow(table, "not the licensee (entity type not L)");
      AddEntity(usi, fields_);
      break;
    case kAM:
      AddAmateur(usi, fields_);
      break;
    default:
      if (!AddHeader(usi, fields_)) return;
      break;
  }
}

void Converter::AddEntity(uint32_t usi, const std::vector<std::string_view> &f) {
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  std::string last = CleanText(field(11));
  // A club has no last name: its name is the entity name.
  if (field(24) == "B" || last.empty()) last = CleanText(field(8));
  std::string street = CleanText(field(16));
  if (street.empty()) {
    std::string box = CleanText(field(20));
    if (!box.empty()) street = StartsWith(box, "PO BOX ") ? box : "PO BOX " + box;
  }
  Licence &licence = LicenceOf(usi);
  licence.hasEN = true;
  licence.entity = last + "," + CleanText(field(10)) + "," + CleanText(field(9)) + "," +
                   CleanText(field(12)) + "," + street + "," + CleanText(field(17)) + "," +
                   CleanText(field(18)) + "," + ZipText(field(19));
}

void Converter::AddAmateur(uint32_t usi, const std::vector<std::string_view> &f) {
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  Licence &licence = LicenceOf(usi);
  licence.hasAM = true;
  licence.amateur = CleanText(field(6)) + "," + CleanText(field(16)) + "," + CleanText(field(17));
}

bool Converter::AddHeader(uint32_t usi, const std::vector<std::string_view> &f) {
  std::string status = CleanText(f[5]);
  if (status.size() != 1 || !IsUpper(status[0])) {
    SkipRow(kHD, "bad licence status");
    return false;
  }
  uint32_t grant, expiry;
  if (!DateNumber(f[7], &grant) || !DateNumber(f[8], &expiry)) {
    SkipRow(kHD, "bad date");
    return false;
  }
  Licence &licence = LicenceOf(usi);
  licence.hasHD = true;
  licence.status = status[0];
  licence.grant = grant;
  licence.expiry = expiry;
  licence.call = CleanText(f[4]);
  return true;
}

namespace {

// The order among licences of one callsign: active first, then the latest
// grant, then the highest identifier (the FCC numbers new licences upwards).
template <class Licence>
bool Prefer(const Licence &a, const Licence &b) {
  bool activeA = a.status == 'A', activeB = b.status == 'A';
  if (activeA != activeB) return activeA;
  if (a.grant != b.grant) return a.grant > b.grant;
  return a.usi > b.usi;
}

template <class Licence>
const char *MissingPart(const Licence &licence) {
  if (!licence.hasEN) return "no licensee row (EN, entity type L)";
  if (!licence.hasHD) return "no licence header row (HD)";
  if (!licence.hasAM) return "no amateur row (AM)";
  if (licence.call.empty()) return "no callsign";
  if (!LookupCallsign(licence.call)) return "a callsign that cannot be looked up";
  return nullptr;
}

}  // namespace

// The licence kept for each callsign key, the others counted by the reason
// they are left out.
std::unordered_map<std::string, uint32_t> Converter::ChooseLicences() {
  std::unordered_map<std::string, uint32_t> kept;
  kept.reserve(licences_.size());
  for (uint32_t i = 0; i < licences_.size(); ++i) {
    const Licence &licence = licences_[i];
    if (const char *missing = MissingPart(licence)) {
      ++result_.leftOut[missing];
      continue;
    }
    if (!options_.keepInactive && licence.status != 'A') {
      ++result_.leftOut[StatusReason(licence.status)];
      continue;
    }
    auto inserted = kept.emplace(jovbuild::CallKey(licence.call), i);
    if (inserted.second) continue;
    ++result_.leftOut["another licence of the same callsign is kept"];
    if (Prefer(licence, licences_[inserted.first->second])) inserted.first->second = i;
  }
  return kept;
}

void Converter::AddRecordLine(Licence &licence) {
  std::vector<std::string> fields;
  fields.push_back(licence.call);
  AppendParts(licence.entity, &fields);
  // After the names: no date of birth (the FCC does not publish it), the dates.
  const std::string dates[] = {"", DateText(licence.grant), DateText(licence.expiry)};
  fields.insert(fields.begin() + jovformat::kBirthDateField, std::begin(dates), std::end(dates));
  AppendParts(licence.amateur, &fields);
  if (FitLine(fields)) ++result_.linesCut;
  result_.recordLines.push_back(JoinFields(fields));
  std::string().swap(licence.entity);  // the line holds it now
}

// One cross-reference for each prior callsign that no kept licence holds,
// from the licence that Prefer puts first among those naming it.
void Converter::AddCrossReferences(const std::vector<uint32_t> &order,
                                   const std::unordered_map<std::string, uint32_t> &kept) {
  std::unordered_map<std::string, uint32_t> referrers;
  std::vector<std::string> priors;
  for (uint32_t i : order) {
    const Licence &licence = licences_[i];
    std::string prior = licence.amateur.substr(licence.amateur.find(',') + 1);
    prior.resize(prior.find(','));
    if (prior.empty()) continue;
    if (!LookupCallsign(prior)) {
      ++result_.crossRefsSkipped["prior callsign cannot be looked up"];
      continue;
    }
    std::string key = jovbuild::CallKey(prior);
    if (key == jovbuild::CallKey(licence.call)) {
      ++result_.crossRefsSkipped["prior callsign is the licence's own"];
      continue;
    }
    if (kept.count(key)) {
      ++result_.crossRefsSkipped["prior callsign held by a kept licence"];
      continue;
    }
    auto inserted = referrers.emplace(key, i);
    if (inserted.second) {
      priors.push_back(prior);
      continue;
    }
    ++result_.crossRefsSkipped["prior callsign also named by another licence"];
    if (Prefer(licence, licences_[inserted.first->second])) inserted.first->second = i;
  }
  for (const std::string &prior : priors) {
    const Licence &licence = licences_[referrers[jovbuild::CallKey(prior)]];
    if (PaddedCall(prior).size() + 1 + licence.call.size() > kCrossRefMax) {
      ++result_.crossRefsSkipped["too long for a cross-reference line"];
      continue;
    }
    result_.recordLines.push_back(prior + "," + licence.call);
    ++result_.crossReferences;
  }
}

Result Converter::Finish() {
  // Rows are all in: the identifiers are not looked up again.
  std::unordered_map<uint32_t, uint32_t>().swap(index_);
  std::unordered_map<std::string, uint32_t> kept = ChooseLicences();
  // In the order of the identifiers, so that the lines do not depend on the
  // order of a hash table.
  std::vector<uint32_t> order;
  order.reserve(kept.size());
  for (const auto &entry : kept) order.push_back(entry.second);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return licences_[a].usi < licences_[b].usi; });
  result_.recordLines.reserve(order.size());
  for (uint32_t i : order) AddRecordLine(licences_[i]);
  result_.licencesKept = (long)order.size();
  AddCrossReferences(order, kept);
  std::deque<Licence>().swap(licences_);
  return std::move(result_);
}

// ---------------------------------------------------------------------------
// Inputs.

namespace {

bool IsFolder(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string MemberName(Table table) { return std::string(kTableNames[table]) + ".dat"; }

// Where a line ends: the position of its line end ("\n", "\r\n" or a "\r"
// alone, as old Macintosh files end lines) and the line end's length; length
// 0 when the bytes from `from` to `end` hold none, or end with a "\r" whose
// next byte is not read yet.
struct LineEnd {
  size_t at, length;
};
LineEnd FindLineEnd(const char *data, size_t from, size_t end) {
  const char *begin = data + from, *stop = data + end;
  auto *nl = static_cast<const char *>(std::memchr(begin, '\n', (size_t)(stop - begin)));
  auto *cr =
      static_cast<const char *>(std::memchr(begin, '\r', (size_t)((nl ? nl : stop) - begin)));
  if (!cr) return nl ? LineEnd{(size_t)(nl - data), 1} : LineEnd{0, 0};
  if (cr + 1 == stop) return {0, 0};
  return {(size_t)(cr - data), cr[1] == '\n' ? 2u : 1u};
}

// Lines of a stream of bytes, cut at each line end (see FindLineEnd).
// `read` fills a buffer and gives the bytes it put there, 0 at the end.
template <class Read>
void ForEachLine(Read read, const std::function<void(std::string_view)> &onLine) {
  std::vector<char> buffer(1 << 20);
  size_t held = 0;
  bool discarding = false;  // inside a row longer than the buffer
  for (;;) {
    size_t n = read(buffer.data() + held, buffer.size() - held);
    if (n == 0) break;
    size_t end = held + n, start = 0;
    for (;;) {
      const LineEnd lineEnd = FindLineEnd(buffer.data(), start, end);
      if (lineEnd.length == 0) break;
      if (discarding)
        discarding = false;
      else
        onLine(std::string_view(buffer.data() + start, lineEnd.at - start));
      start = lineEnd.at + lineEnd.length;
    }
    held = end - start;
    if (held == buffer.size()) {
      if (!discarding) onLine(std::string_view(buffer.data(), kRowMax));
      discarding = true;
      held = 0;
    }
    std::memmove(buffer.data(), buffer.data() + start, held);
  }
  if (held > 0 && !discarding) {
    size_t length = held;
    if (buffer[length - 1] == '\r') --length;
    onLine(std::string_view(buffer.data(), length));
  }
}

struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

Archive OpenArchive(const std::string &path) {
  int code = 0;
  zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = path + ": cannot read the zip file: " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw InputError{message};
  }
  return Archive(archive);
}

// The member's index; -1 when the zip holds no entry at all (the FCC's daily
// file for a day without changes).
zip_int64_t LocateMember(zip_t *archive, const std::string &path, Table table) {
  if (zip_get_num_entries(archive, 0) == 0) return -1;
  zip_int64_t at =
      zip_name_locate(archive, MemberName(table).c_str(), ZIP_FL_NOCASE | ZIP_FL_NODIR);
  if (at < 0) throw InputError{path + ": the zip file holds no " + MemberName(table)};
  return at;
}

void ReadZipMember(zip_t *archive, zip_int64_t at, const std::string &path, Table table,
                   const std::function<void(std::string_view)> &onLine) {
  const std::string where = path + ": " + MemberName(table);
  zip_file_t *member = zip_fopen_index(archive, (zip_uint64_t)at, 0);
  if (!member) throw InputError{where + ": cannot read: " + zip_strerror(archive)};
  std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(member, zip_fclose);
  ForEachLine(
      [&](char *into, size_t room) {
        zip_int64_t n = zip_fread(member, into, room);
        if (n < 0) throw InputError{where + ": cannot read: " + zip_file_strerror(member)};
        return (size_t)n;
      },
      onLine);
}

void ReadFileMember(const std::string &path, Table table,
                    const std::function<void(std::string_view)> &onLine) {
  const std::string file = path + "/" + MemberName(table);
  FILE *in = std::fopen(file.c_str(), "rb");
  if (!in) throw InputError{file + ": cannot open: " + std::strerror(errno)};
  std::unique_ptr<FILE, int (*)(FILE *)> closer(in, std::fclose);
  ForEachLine(
      [&](char *into, size_t room) {
        size_t n = std::fread(into, 1, room, in);
        if (n == 0 && std::ferror(in))
          throw InputError{file + ": cannot read: " + std::strerror(errno)};
        return n;
      },
      onLine);
}

}  // namespace

void CheckInput(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    throw InputError{path + ": cannot open: " + std::strerror(errno)};
  if (S_ISDIR(info.st_mode)) {
    for (int t = 0; t < kTables; ++t) {
      std::string file = path + "/" + MemberName((Table)t);
      FILE *in = std::fopen(file.c_str(), "rb");
      if (!in) throw InputError{file + ": cannot open: " + std::strerror(errno)};
      std::fclose(in);
    }
    return;
  }
  Archive archive = OpenArchive(path);
  for (int t = 0; t < kTables; ++t) LocateMember(archive.get(), path, (Table)t);
}

void ReadInput(const std::string &path, Converter &converter, const ProgressFn &progress) {
  CheckInput(path);
  converter.BeginInput(path);
  long rows = 0;
  for (int t = 0; t < kTables; ++t) {
    Table table = (Table)t;
    auto onLine = [&](std::string_view row) {
      converter.AddRow(table, row);
      if (++rows % kProgressEvery == 0 && progress) progress(rows);
    };
    if (IsFolder(path)) {
      ReadFileMember(path, table, onLine);
      continue;
    }
    Archive archive = OpenArchive(path);
    zip_int64_t at = LocateMember(archive.get(), path, table);
    if (at >= 0) ReadZipMember(archive.get(), at, path, table, onLine);
  }
  if (progress) progress(rows);
}

}  // namespace uls
