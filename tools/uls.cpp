// Reading the FCC licence files and converting their rows to record lines.
//
// Fields are counted from 1, as the FCC's definitions number them. Only the
// fields a record line uses are kept per licence, already cleaned, in chunks
// of text, and only for licences that may be kept, so that the national file
// (about 1.5 million licences) takes a little more memory than its lines.
#include "uls.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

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
// One more than the last field a record line uses (EN 24, AM 17, HD 9): the
// rest of a row is not split.
const size_t kSplitFields[kTables] = {25, 18, 10};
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

// Letters and digits only, and a shape the callsign search looks up.
bool LookupCallsign(const std::string &call) {
  if (call.empty() ||
      !std::all_of(call.begin(), call.end(), [](char c) { return IsUpper(c) || IsDigit(c); }))
    return false;
  return jovbuild::Searchable(call);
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

// Splits a line into fields at '|' into `out` (views into the line), at
// most `most` of them: the last then holds the rest of the row, bars and all.
void SplitRow(std::string_view row, std::vector<std::string_view> *out, size_t most) {
  out->clear();
  size_t start = 0;
  for (;;) {
    size_t bar = out->size() + 1 < most ? row.find('|', start) : std::string_view::npos;
    if (bar == std::string_view::npos) {
      out->push_back(row.substr(start));
      return;
    }
    out->push_back(row.substr(start, bar - start));
    start = bar + 1;
  }
}

// Whether every byte is ASCII other than NUL: valid UTF-8 without a closer
// look. Eight bytes at a time.
bool IsPlainAscii(std::string_view text) {
  const char *p = text.data(), *end = p + text.size();
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t zero = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
    if ((word & 0x8080808080808080u) != 0 || zero != 0) return false;
  }
  for (; p < end; ++p)
    if (*p == 0 || (unsigned char)*p >= 0x80) return false;
  return true;
}

// The row as UTF-8: as it is when it is valid UTF-8, else read as
// Windows-1252 (the code page of older FCC files) into `buffer`.
std::string_view RowAsUtf8(std::string_view row, std::string *buffer) {
  if (IsPlainAscii(row) || jovtext::IsValidUtf8(row.data(), row.size())) return row;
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

}  // namespace

// ---------------------------------------------------------------------------
// Field texts.

namespace {

// CleanText appended to `out`. ASCII, nearly all of a real file, takes the
// short way; the characters beyond it are decoded.
void AppendClean(std::string &out, std::string_view text) {
  const size_t start = out.size();
  bool blank = false;
  auto *at = reinterpret_cast<const unsigned char *>(text.data());
  auto *end = at + text.size();
  while (at < end) {
    uint32_t point = *at;
    if (point < 0x80)
      ++at;
    else
      point = NextCodePoint(at, end);
    if (IsBlankLike(point)) {
      blank = out.size() > start;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (point < 0x80)
      out += (char)(point >= 'a' && point <= 'z' ? point - 'a' + 'A' : point);
    else
      jovtext::AppendUtf8(out, jovtext::LatinUpper(point));
  }
}

// ZipText appended to `out`.
void AppendZip(std::string &out, std::string_view text) {
  const size_t start = out.size();
  AppendClean(out, text);
  const size_t length = out.size() - start;
  if (length == 9 && std::all_of(out.begin() + (long)start, out.end(), IsDigit))
    out.insert(start + 5, 1, '-');
}

}  // namespace

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendClean(out, text);
  return out;
}

bool IsoDate(std::string_view text, std::string *out) {
  uint32_t date;
  if (!DateNumber(text, &date)) return false;
  *out = DateText(date);
  return true;
}

std::string ZipText(std::string_view text) {
  std::string zip;
  AppendZip(zip, text);
  return zip;
}

// ---------------------------------------------------------------------------
// The converter.

namespace {

// Texts kept in chunks that never move, each a reference of 8 bytes; a chunk
// counted live by Retain is freed once Release has been called as often.
class TextArena {
 public:
  struct Ref {
    uint32_t at = 0, size = 0;  // at: chunk << kShift | offset
  };

  Ref Add(std::string_view text) {
    if (text.size() > kChunk) text = text.substr(0, kChunk);  // longer than any row
    if (chunks_.empty() || used_ + text.size() > kChunk) {
      chunks_.emplace_back(new char[kChunk]);
      live_.push_back(0);
      used_ = 0;
    }
    Ref ref{(uint32_t)((chunks_.size() - 1) << kShift | used_), (uint32_t)text.size()};
    std::memcpy(chunks_.back().get() + used_, text.data(), text.size());
    used_ += text.size();
    return ref;
  }
  std::string_view Text(Ref ref) const {
    if (ref.size == 0) return {};
    return std::string_view(chunks_[ref.at >> kShift].get() + (ref.at & (kChunk - 1)), ref.size);
  }
  void Retain(Ref ref) {
    if (ref.size > 0) ++live_[ref.at >> kShift];
  }
  // Frees every chunk that no retained text lives in.
  void FreeUnretained() {
    for (size_t c = 0; c < chunks_.size(); ++c)
      if (live_[c] == 0) chunks_[c].reset();
  }
  void Release(Ref ref) {
    if (ref.size > 0 && --live_[ref.at >> kShift] == 0) chunks_[ref.at >> kShift].reset();
  }

 private:
  static constexpr uint32_t kShift = 22;
  static constexpr size_t kChunk = size_t(1) << kShift;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<uint32_t> live_;
  size_t used_ = 0;
};

// Unique system identifier -> licence number, open addressing: a national
// file's million and a half identifiers in 8 bytes a slot.
class IdentifierIndex {
 public:
  // The licence number of usi, or `next` when usi is new (then recorded).
  uint32_t Find(uint32_t usi, uint32_t next) {
    if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
    for (size_t i = Hash(usi);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].usi == usi) return slots_[i].licence;
      if (slots_[i].usi == 0) {
        slots_[i] = {usi, next};
        ++size_;
        return next;
      }
    }
  }
  void Clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
  }

 private:
  struct Slot {
    uint32_t usi, licence;  // usi 0: free (no licence has identifier 0)
  };
  // Spread: identifiers come in runs of near neighbours, which a hash that
  // kept them together would pile into long runs of taken slots.
  size_t Hash(uint32_t usi) const {
    return (size_t)(((uint64_t)usi * 0x9e3779b97f4a7c15u) >> 32) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0});
    old.swap(slots_);
    size_ = 0;
    for (const Slot &slot : old)
      if (slot.usi != 0) Find(slot.usi, slot.licence);
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
};

struct Licence {
  uint32_t usi = 0;
  uint32_t grant = 0, expiry = 0;  // yyyymmdd, 0 when empty
  TextArena::Ref call;             // HD 5
  // "last,middle initial,first,suffix,street,city,state,ZIP" and "class,prior
  // callsign,prior class": one text each, not eleven.
  TextArena::Ref entity, amateur;
  char status = 0;
  bool hasEN = false, hasAM = false, hasHD = false;
};

// The order among licences of one callsign: active first, then the latest
// grant, then the highest identifier (the FCC numbers new licences upwards).
bool Prefer(const Licence &a, const Licence &b) {
  bool activeA = a.status == 'A', activeB = b.status == 'A';
  if (activeA != activeB) return activeA;
  if (a.grant != b.grant) return a.grant > b.grant;
  return a.usi > b.usi;
}

// Part `n` (from 0) of a comma-joined text.
std::string_view PartOf(std::string_view joined, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = joined.find(',', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  return joined.substr(start, joined.find(',', start) - start);
}

// The ten characters of yyyy-mm-dd into out; 0 characters for no date.
size_t FormatDate(uint32_t date, char *out) {
  if (date == 0) return 0;
  if (date / 10000 > 9999)
    return (size_t)std::snprintf(out, 16, "%u-%02u-%02u", date / 10000, date / 100 % 100,
                                 date % 100);
  uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
  const char text[10] = {(char)('0' + year / 1000),
                         (char)('0' + year / 100 % 10),
                         (char)('0' + year / 10 % 10),
                         (char)('0' + year % 10),
                         '-',
                         (char)('0' + month / 10),
                         (char)('0' + month % 10),
                         '-',
                         (char)('0' + day / 10),
                         (char)('0' + day % 10)};
  std::memcpy(out, text, 10);
  return 10;
}

}  // namespace

struct Converter::State {
  ConvertOptions options;
  IdentifierIndex index;
  std::deque<Licence> licences;  // grows without moving what it holds
  TextArena texts;               // callsigns and the amateur rows' texts
  TextArena entities;            // the EN rows' texts, freed as their lines are made
  Result result;
  size_t input = 0;
  size_t last = SIZE_MAX - 1;  // the licence found last
  bool done[kTables] = {false, false, false};
  std::vector<std::string_view> fields;  // reused for each row
  std::string decoded, scratch;

  Licence &LicenceOf(uint32_t usi) {
    // The tables list the licences in one order: the licence after the last
    // one found is nearly always the next one asked for.
    if (last + 1 < licences.size() && licences[last + 1].usi == usi) return licences[++last];
    uint32_t at = index.Find(usi, (uint32_t)licences.size());
    last = at;
    if (at == licences.size()) {
      licences.emplace_back();
      licences.back().usi = usi;
    }
    return licences[at];
  }
  void SkipRow(Table table, const char *reason) {
    ++result.skippedRows[std::string(kTableNames[table]) + ": " + reason];
  }
  const char *MissingPart(const Licence &licence) const;
  bool MayBeKept(const Licence &licence) const {
    return licence.hasHD && licence.hasAM && licence.call.size > 0 &&
           LookupCallsign(std::string(texts.Text(licence.call))) &&
           (options.keepInactive || licence.status == 'A');
  }
  void AddEntity(uint32_t usi, const std::vector<std::string_view> &f);
  void AddAmateur(uint32_t usi, const std::vector<std::string_view> &f);
  bool AddHeader(uint32_t usi, const std::vector<std::string_view> &f);
  std::vector<uint32_t> ChooseLicences();
  void EmitRecordLine(Licence &licence, const LineFn &emit);
  void EmitCrossReferences(const std::vector<uint32_t> &order, const LineFn &emit);
};

Converter::Converter(ConvertOptions options) : state_(new State) { state_->options = options; }
Converter::~Converter() = default;

size_t Converter::BeginInput(const std::string &name) {
  state_->result.inputs.push_back(InputCounts());
  state_->result.inputs.back().name = name;
  state_->input = state_->result.inputs.size() - 1;
  return state_->input;
}

void Converter::SelectInput(size_t input) { state_->input = input; }

void Converter::TableDone(Table table) { state_->done[table] = true; }

void Converter::AddRow(Table table, std::string_view row) {
  State &s = *state_;
  if (s.result.inputs.empty()) BeginInput("");
  ++s.result.inputs[s.input].rows[table];
  if (row.size() >= kRowMax) return s.SkipRow(table, "row longer than 1 MiB");
  // The fields are views into the row, or into `decoded`, until it is added.
  SplitRow(RowAsUtf8(row, &s.decoded), &s.fields, kSplitFields[table]);
  const std::vector<std::string_view> &fields = s.fields;
  if (fields[0] != kTableNames[table])
    return s.SkipRow(table, table == kEN   ? "not an EN row"
                            : table == kAM ? "not an AM row"
                                           : "not an HD row");
  if (fields.size() < kLeastFields[table]) return s.SkipRow(table, "too few fields");
  uint32_t usi;
  if (!ParseIdentifier(fields[1], &usi)) return s.SkipRow(table, "bad unique system identifier");
  switch (table) {
    case kEN:
      if (fields[5] != "L") return s.SkipRow(table, "not the licensee (entity type not L)");
      s.AddEntity(usi, fields);
      break;
    case kAM:
      s.AddAmateur(usi, fields);
      break;
    default:
      s.AddHeader(usi, fields);
      break;
  }
}

void Converter::State::AddEntity(uint32_t usi, const std::vector<std::string_view> &f) {
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  Licence &licence = LicenceOf(usi);
  licence.hasEN = true;
  // Once every header and amateur row is in, the texts of a licence that
  // cannot be kept are not needed: only that it has its EN row.
  if (done[kHD] && done[kAM] && !MayBeKept(licence)) {
    licence.entity = {};
    return;
  }
  std::string &out = scratch;
  out.clear();
  AppendClean(out, field(11));
  // A club has no last name: its name is the entity name.
  if (field(24) == "B" || out.empty()) {
    out.clear();
    AppendClean(out, field(8));
  }
  out += ',';
  AppendClean(out, field(10));
  out += ',';
  AppendClean(out, field(9));
  out += ',';
  AppendClean(out, field(12));
  out += ',';
  const size_t street = out.size();
  AppendClean(out, field(16));
  if (out.size() == street) {
    AppendClean(out, field(20));
    if (out.size() > street && out.compare(street, 7, "PO BOX ") != 0)
      out.insert(street, "PO BOX ");
  }
  out += ',';
  AppendClean(out, field(17));
  out += ',';
  AppendClean(out, field(18));
  out += ',';
  AppendZip(out, field(19));
  licence.entity = entities.Add(out);
}

void Converter::State::AddAmateur(uint32_t usi, const std::vector<std::string_view> &f) {
  auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string_view(); };
  Licence &licence = LicenceOf(usi);
  licence.hasAM = true;
  std::string &out = scratch;
  out.clear();
  AppendClean(out, field(6));
  out += ',';
  AppendClean(out, field(16));
  out += ',';
  AppendClean(out, field(17));
  licence.amateur = texts.Add(out);
}

bool Converter::State::AddHeader(uint32_t usi, const std::vector<std::string_view> &f) {
  std::string &status = scratch;
  status.clear();
  AppendClean(status, f[5]);
  if (status.size() != 1 || !IsUpper(status[0])) {
    SkipRow(kHD, "bad licence status");
    return false;
  }
  const char letter = status[0];
  uint32_t grant, expiry;
  if (!DateNumber(f[7], &grant) || !DateNumber(f[8], &expiry)) {
    SkipRow(kHD, "bad date");
    return false;
  }
  Licence &licence = LicenceOf(usi);
  licence.hasHD = true;
  licence.status = letter;
  licence.grant = grant;
  licence.expiry = expiry;
  scratch.clear();
  AppendClean(scratch, f[4]);
  licence.call = texts.Add(scratch);
  return true;
}

const char *Converter::State::MissingPart(const Licence &licence) const {
  if (!licence.hasEN) return "no licensee row (EN, entity type L)";
  if (!licence.hasHD) return "no licence header row (HD)";
  if (!licence.hasAM) return "no amateur row (AM)";
  if (licence.call.size == 0) return "no callsign";
  if (!LookupCallsign(std::string(texts.Text(licence.call))))
    return "a callsign that cannot be looked up";
  return nullptr;
}

// The licence kept for each callsign key, in the order of their identifiers;
// the others counted by the reason they are left out.
std::vector<uint32_t> Converter::State::ChooseLicences() {
  std::vector<std::pair<uint64_t, uint32_t>> candidates;  // callsign rank, licence
  for (uint32_t i = 0; i < licences.size(); ++i) {
    const Licence &licence = licences[i];
    if (const char *missing = MissingPart(licence)) {
      ++result.leftOut[missing];
      continue;
    }
    if (!options.keepInactive && licence.status != 'A') {
      ++result.leftOut[StatusReason(licence.status)];
      continue;
    }
    candidates.emplace_back(jovbuild::CallRank(texts.Text(licence.call)), i);
  }
  std::sort(candidates.begin(), candidates.end());
  std::vector<uint32_t> kept;
  for (size_t begin = 0; begin < candidates.size();) {
    size_t end = begin + 1;
    uint32_t best = candidates[begin].second;
    for (; end < candidates.size() && candidates[end].first == candidates[begin].first; ++end)
      if (Prefer(licences[candidates[end].second], licences[best])) best = candidates[end].second;
    if (end - begin > 1)
      result.leftOut["another licence of the same callsign is kept"] += (long)(end - begin - 1);
    kept.push_back(best);
    begin = end;
  }
  std::vector<std::pair<uint32_t, uint32_t>> byIdentifier;  // usi, licence
  byIdentifier.reserve(kept.size());
  for (uint32_t i : kept) byIdentifier.emplace_back(licences[i].usi, i);
  std::sort(byIdentifier.begin(), byIdentifier.end());
  for (size_t k = 0; k < kept.size(); ++k) kept[k] = byIdentifier[k].second;
  return kept;
}

// The record line of a licence, its fields put in place by their numbers;
// one that is too long for the engine has its longest fields cut.
void Converter::State::EmitRecordLine(Licence &licence, const LineFn &emit) {
  using namespace jovformat;
  std::string_view fields[kRecordFields];
  const std::string_view entity = entities.Text(licence.entity);
  const std::string_view amateur = texts.Text(licence.amateur);
  const RecordField entityFields[] = {
      kLastNameField, kMiddleInitialField, kFirstNameField, kSuffixField,
      kStreetField,   kCityField,          kStateField,     kZipField};
  const RecordField amateurFields[] = {kClassField, kPriorCallField, kPriorClassField};
  fields[kCallField] = texts.Text(licence.call);
  size_t start = 0;
  for (RecordField field : entityFields) {
    size_t comma = entity.find(',', start);
    fields[field] = entity.substr(start, comma - start);
    start = comma + 1;
  }
  start = 0;
  for (RecordField field : amateurFields) {
    size_t comma = amateur.find(',', start);
    fields[field] = amateur.substr(start, comma - start);
    start = comma + 1;
  }
  // No date of birth: the FCC does not publish it.
  char grant[16], expiry[16];
  fields[kEffectiveDateField] = std::string_view(grant, FormatDate(licence.grant, grant));
  fields[kExpiryDateField] = std::string_view(expiry, FormatDate(licence.expiry, expiry));

  size_t length = std::max(fields[kCallField].size(), kCallWidth) + kRecordFields - 1;
  for (int i = 1; i < kRecordFields; ++i) length += fields[i].size();
  std::string &line = scratch;
  line.clear();
  if (length <= kLineMax) {
    for (int i = 0; i < kRecordFields; ++i) {
      if (i > 0) line += ',';
      line += fields[i];
    }
  } else {
    std::vector<std::string> cut(std::begin(fields), std::end(fields));
    FitLine(cut);
    ++result.linesCut;
    for (int i = 0; i < kRecordFields; ++i) {
      if (i > 0) line += ',';
      line += cut[i];
    }
  }
  entities.Release(licence.entity);
  licence.entity = {};
  emit(line);
}

// One cross-reference for each prior callsign that no kept licence holds,
// from the licence that Prefer puts first among those naming it, in the
// order in which the kept licences first name them.
void Converter::State::EmitCrossReferences(const std::vector<uint32_t> &order, const LineFn &emit) {
  std::vector<uint64_t> keptRanks;
  keptRanks.reserve(order.size());
  for (uint32_t i : order) keptRanks.push_back(jovbuild::CallRank(texts.Text(licences[i].call)));
  std::vector<uint64_t> sortedRanks = keptRanks;
  std::sort(sortedRanks.begin(), sortedRanks.end());
  struct Naming {
    uint64_t rank;
    uint32_t position, licence;  // position: in `order`
  };
  std::vector<Naming> namings;
  for (uint32_t position = 0; position < order.size(); ++position) {
    const Licence &licence = licences[order[position]];
    std::string_view prior = PartOf(texts.Text(licence.amateur), 1);
    if (prior.empty()) continue;
    if (!LookupCallsign(std::string(prior))) {
      ++result.crossRefsSkipped["prior callsign cannot be looked up"];
      continue;
    }
    uint64_t rank = jovbuild::CallRank(prior);
    if (rank == keptRanks[position]) {
      ++result.crossRefsSkipped["prior callsign is the licence's own"];
      continue;
    }
    if (std::binary_search(sortedRanks.begin(), sortedRanks.end(), rank)) {
      ++result.crossRefsSkipped["prior callsign held by a kept licence"];
      continue;
    }
    namings.push_back({rank, position, order[position]});
  }
  std::sort(namings.begin(), namings.end(), [](const Naming &a, const Naming &b) {
    return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
  });
  struct Reference {
    uint32_t position;  // of the first licence naming the prior callsign: its text
    uint32_t referrer;  // the licence Prefer puts first
  };
  std::vector<Reference> references;
  for (size_t begin = 0; begin < namings.size();) {
    size_t end = begin + 1;
    uint32_t best = namings[begin].licence;
    for (; end < namings.size() && namings[end].rank == namings[begin].rank; ++end)
      if (Prefer(licences[namings[end].licence], licences[best])) best = namings[end].licence;
    if (end - begin > 1)
      result.crossRefsSkipped["prior callsign also named by another licence"] +=
          (long)(end - begin - 1);
    references.push_back({namings[begin].position, best});
    begin = end;
  }
  std::sort(references.begin(), references.end(),
            [](const Reference &a, const Reference &b) { return a.position < b.position; });
  std::string line;
  for (const Reference &reference : references) {
    std::string_view prior = PartOf(texts.Text(licences[order[reference.position]].amateur), 1);
    std::string_view call = texts.Text(licences[reference.referrer].call);
    if (std::max(prior.size(), kCallWidth) + 1 + call.size() > kCrossRefMax) {
      ++result.crossRefsSkipped["too long for a cross-reference line"];
      continue;
    }
    line.assign(prior).append(",").append(call);
    emit(line);
    ++result.crossReferences;
  }
}

Result Converter::Finish(const LineFn &emit) {
  State &s = *state_;
  // Rows are all in: the identifiers are not looked up again.
  s.index.Clear();
  std::vector<uint32_t> order = s.ChooseLicences();
  // Each entity chunk is freed once the last kept licence in it has its line.
  for (uint32_t i : order) s.entities.Retain(s.licences[i].entity);
  s.entities.FreeUnretained();
  for (uint32_t i : order) s.EmitRecordLine(s.licences[i], emit);
  s.result.licencesKept = (long)order.size();
  s.EmitCrossReferences(order, emit);
  std::deque<Licence>().swap(s.licences);
  s.texts = TextArena();
  return std::move(s.result);
}

// ---------------------------------------------------------------------------
// Inputs.

namespace {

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
template <class Read, class OnLine>
void ForEachLine(Read read, OnLine onLine) {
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

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A member read in a thread of its own, a few buffers ahead of the rows'
// reader, so that inflating a zip and converting its rows go side by side.
// `read` fills a buffer and gives the bytes it put there, 0 at the end; what
// it throws is thrown again to the reader.
class ReadAhead {
 public:
  explicit ReadAhead(std::function<size_t(char *, size_t)> read) : read_(std::move(read)) {
    for (auto &buffer : buffers_) buffer.bytes.resize(kBufferSize);
    thread_ = std::thread([this] { Produce(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Copies the next bytes into `into`; 0 at the member's end.
  size_t operator()(char *into, size_t room) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > 0; });
    Buffer &buffer = buffers_[next_];
    if (buffer.failure) std::rethrow_exception(buffer.failure);
    size_t n = std::min(room, buffer.size - buffer.taken);
    std::memcpy(into, buffer.bytes.data() + buffer.taken, n);
    buffer.taken += n;
    if (buffer.taken == buffer.size && buffer.size > 0) {
      next_ = (next_ + 1) % kBuffers;
      --filled_;
      lock.unlock();
      changed_.notify_all();
    }
    return n;
  }

 private:
  static constexpr size_t kBuffers = 3, kBufferSize = 1 << 20;
  struct Buffer {
    std::vector<char> bytes;
    size_t size = 0, taken = 0;
    std::exception_ptr failure;
  };

  void Produce() {
    for (size_t at = 0;; at = (at + 1) % kBuffers) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || filled_ < kBuffers; });
        if (stop_) return;
      }
      Buffer &buffer = buffers_[at];
      buffer.taken = 0;
      try {
        buffer.size = read_(buffer.bytes.data(), buffer.bytes.size());
      } catch (...) {
        buffer.size = 0;
        buffer.failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++filled_;
      }
      changed_.notify_all();
      if (buffer.size == 0) return;  // the end, or a failure: the reader stops there
    }
  }

  std::function<size_t(char *, size_t)> read_;
  Buffer buffers_[kBuffers];
  size_t filled_ = 0, next_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace

// One input, open: a zip and its members' indices, or a folder's three files.
struct Inputs::Input {
  std::string path;
  Archive archive;
  zip_int64_t member[kTables] = {-1, -1, -1};
  std::vector<File> files;

  template <class OnLine>
  void ReadMember(Table table, OnLine onLine) {
    if (!archive) {
      FILE *in = files[table].get();
      const std::string file = path + "/" + MemberName(table);
      ReadAhead ahead([&](char *into, size_t room) {
        size_t n = std::fread(into, 1, room, in);
        if (n == 0 && std::ferror(in))
          throw InputError{file + ": cannot read: " + std::strerror(errno)};
        return n;
      });
      return ForEachLine([&](char *into, size_t room) { return ahead(into, room); }, onLine);
    }
    if (member[table] < 0) return;
    const std::string where = path + ": " + MemberName(table);
    zip_file_t *opened = zip_fopen_index(archive.get(), (zip_uint64_t)member[table], 0);
    if (!opened) throw InputError{where + ": cannot read: " + zip_strerror(archive.get())};
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(opened, zip_fclose);
    ReadAhead ahead([&](char *into, size_t room) {
      zip_int64_t n = zip_fread(opened, into, room);
      if (n < 0) throw InputError{where + ": cannot read: " + zip_file_strerror(opened)};
      return (size_t)n;
    });
    ForEachLine([&](char *into, size_t room) { return ahead(into, room); }, onLine);
  }
};

Inputs::Inputs(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    auto input = std::make_unique<Input>();
    input->path = path;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
      throw InputError{path + ": cannot open: " + std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) {
      for (int t = 0; t < kTables; ++t) {
        std::string file = path + "/" + MemberName((Table)t);
        FILE *in = std::fopen(file.c_str(), "rb");
        if (!in) throw InputError{file + ": cannot open: " + std::strerror(errno)};
        input->files.emplace_back(in, std::fclose);
      }
    } else {
      input->archive = OpenArchive(path);
      for (int t = 0; t < kTables; ++t)
        input->member[t] = LocateMember(input->archive.get(), path, (Table)t);
    }
    inputs_.push_back(std::move(input));
  }
}

Inputs::~Inputs() = default;

void Inputs::Read(const RowSink &sink) {
  long rows = 0;
  for (Table table : {kHD, kAM, kEN}) {
    for (size_t k = 0; k < inputs_.size(); ++k) {
      const std::string &path = inputs_[k]->path;
      inputs_[k]->ReadMember(table, [&](std::string_view row) {
        sink.row(k, table, row);
        if (++rows % kProgressEvery == 0 && sink.progress) sink.progress(path, rows);
      });
      if (sink.progress) sink.progress(path, rows);
    }
    if (sink.tableDone) sink.tableDone(table);
  }
}

RowSink ConverterSink(Converter &converter, const std::vector<std::string> &inputs,
                      std::function<void(const std::string &input, long rows)> progress) {
  for (const std::string &input : inputs) converter.BeginInput(input);
  RowSink sink;
  sink.row = [&converter](size_t input, Table table, std::string_view row) {
    converter.SelectInput(input);
    converter.AddRow(table, row);
  };
  sink.tableDone = [&converter](Table table) { converter.TableDone(table); };
  sink.progress = std::move(progress);
  return sink;
}

}  // namespace uls
