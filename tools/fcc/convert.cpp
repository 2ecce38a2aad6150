// The converter: rows to licences, the licences kept, their record lines.
//
// Only the fields a record line uses are kept per licence, already cleaned
// (rows.h), in chunks of text, and only for licences that may be kept, so
// that the national file (about 1.5 million licences) takes a little more
// memory than its lines.
#include "convert.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>

#include "callsign_key.h"
#include "clean.h"
#include "format.h"
#include "jovlib.h"
#include "parallel_sort.h"

namespace fcc {

namespace {

const size_t kLineMax = JOV_RECORD_SIZE - 1;          // the longest line the engine holds
const size_t kCrossRefMax = jovformat::kCrossRefMax;  // longer lines are record lines
const size_t kCallWidth = jovformat::kCallKeyLength;  // callsigns are padded to this

// The text as a C string: in `buffer` when it fits, else in `spill`.
const char *CString(std::string_view text, char (&buffer)[32], std::string *spill) {
  if (text.size() < sizeof buffer) {
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return buffer;
  }
  spill->assign(text);
  return spill->c_str();
}

// The rank of a callsign's key: what orders and identifies it, as the
// callsign search ranks it.
uint64_t CallRank(std::string_view call) {
  char buffer[32];
  std::string spill;
  return jovcallkey::CallRank(Composite(CString(call, buffer, &spill)));
}

// Letters and digits only, and a shape the callsign search looks up.
bool LookupCallsign(std::string_view call) {
  if (call.empty() ||
      !std::all_of(call.begin(), call.end(), [](char c) { return IsUpper(c) || IsDigit(c); }))
    return false;
  char buffer[32];
  std::string spill;
  return jovcallkey::Searchable(CString(call, buffer, &spill));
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

// Counts by reason, the reasons being texts that live as long as the
// program: a few kinds, counted often.
class ReasonCounts {
 public:
  void Add(const char *reason, long n = 1) {
    for (auto &count : counts_)
      if (count.first == reason) {
        count.second += n;
        return;
      }
    counts_.emplace_back(reason, n);
  }
  void AddTo(Tally &tally) const {
    for (const auto &count : counts_) tally[count.first] += count.second;
  }

 private:
  std::vector<std::pair<const char *, long>> counts_;
};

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
  std::unique_ptr<RowBatch> one;  // AddRow's
  std::string scratch;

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
           LookupCallsign(texts.Text(licence.call)) &&
           (options.keepInactive || licence.status == 'A');
  }
  void AddEntity(uint32_t usi, std::string_view entity);
  void AddAmateur(uint32_t usi, std::string_view amateur);
  void AddHeader(const RowBatch::Row &row, std::string_view call);
  struct Chosen;
  struct Reference;
  Chosen ChooseLicences();
  std::vector<Reference> CrossReferences(const Chosen &chosen);
  void EmitRecordLine(Licence &licence, const LineFn &emit);
  void EmitCrossReferences(const std::vector<uint32_t> &order,
                           const std::vector<Reference> &references, const LineFn &emit);
  ReasonCounts crossRefsSkipped;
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
  if (!s.one || s.one->table() != table) s.one.reset(new RowBatch(table));
  s.one->Clear();
  s.one->Parse(row);
  AddRows(*s.one);
}

void Converter::AddRows(const RowBatch &rows) {
  State &s = *state_;
  if (s.result.inputs.empty()) BeginInput("");
  const Table table = rows.table();
  s.result.inputs[s.input].rows[table] += (long)rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    const RowBatch::Row &row = rows[i];
    if (row.skipped) {
      s.SkipRow(table, row.skipped);
      continue;
    }
    switch (table) {
      case kEN:
        s.AddEntity(row.usi, rows.Text(row));
        break;
      case kAM:
        s.AddAmateur(row.usi, rows.Text(row));
        break;
      default:
        s.AddHeader(row, rows.Text(row));
        break;
    }
  }
}

void Converter::State::AddEntity(uint32_t usi, std::string_view entity) {
  Licence &licence = LicenceOf(usi);
  licence.hasEN = true;
  // Once every header and amateur row is in, the texts of a licence that
  // cannot be kept are not needed: only that it has its EN row.
  if (done[kHD] && done[kAM] && !MayBeKept(licence)) {
    licence.entity = {};
    return;
  }
  licence.entity = entities.Add(entity);
}

void Converter::State::AddAmateur(uint32_t usi, std::string_view amateur) {
  Licence &licence = LicenceOf(usi);
  licence.hasAM = true;
  licence.amateur = texts.Add(amateur);
}

void Converter::State::AddHeader(const RowBatch::Row &row, std::string_view call) {
  Licence &licence = LicenceOf(row.usi);
  licence.hasHD = true;
  licence.status = row.status;
  licence.grant = row.grant;
  licence.expiry = row.expiry;
  licence.call = texts.Add(call);
}

const char *Converter::State::MissingPart(const Licence &licence) const {
  if (!licence.hasEN) return "no licensee row (EN, entity type L)";
  if (!licence.hasHD) return "no licence header row (HD)";
  if (!licence.hasAM) return "no amateur row (AM)";
  if (licence.call.size == 0) return "no callsign";
  if (!LookupCallsign(texts.Text(licence.call))) return "a callsign that cannot be looked up";
  return nullptr;
}

// The licences kept, one for each callsign key, in the order of their
// identifiers, with the ranks of their callsigns.
struct Converter::State::Chosen {
  std::vector<uint32_t> order;        // licences
  std::vector<uint64_t> ranks;        // of their callsigns, in that order
  std::vector<uint64_t> sortedRanks;  // the same, ascending
};

// The licence kept for each callsign key; the others counted by the reason
// they are left out.
Converter::State::Chosen Converter::State::ChooseLicences() {
  std::vector<std::pair<uint64_t, uint32_t>> candidates;  // callsign rank, licence
  ReasonCounts leftOut;
  for (uint32_t i = 0; i < licences.size(); ++i) {
    const Licence &licence = licences[i];
    if (const char *missing = MissingPart(licence)) {
      leftOut.Add(missing);
      continue;
    }
    if (!options.keepInactive && licence.status != 'A') {
      leftOut.Add(StatusReason(licence.status));
      continue;
    }
    candidates.emplace_back(CallRank(texts.Text(licence.call)), i);
  }
  jovtools::ParallelSort(candidates.begin(), candidates.end());
  // In callsign order, then in the order of identifiers.
  struct Kept {
    uint32_t usi, licence;
    uint64_t rank;
  };
  std::vector<Kept> kept;
  Chosen chosen;
  for (size_t begin = 0; begin < candidates.size();) {
    size_t end = begin + 1;
    uint32_t best = candidates[begin].second;
    for (; end < candidates.size() && candidates[end].first == candidates[begin].first; ++end)
      if (Prefer(licences[candidates[end].second], licences[best])) best = candidates[end].second;
    if (end - begin > 1)
      leftOut.Add("another licence of the same callsign is kept", (long)(end - begin - 1));
    kept.push_back({licences[best].usi, best, candidates[begin].first});
    begin = end;
  }
  std::vector<std::pair<uint64_t, uint32_t>>().swap(candidates);
  leftOut.AddTo(result.leftOut);
  chosen.sortedRanks.reserve(kept.size());
  for (const Kept &k : kept) chosen.sortedRanks.push_back(k.rank);
  jovtools::ParallelSort(kept.begin(), kept.end(),
                         [](const Kept &a, const Kept &b) { return a.usi < b.usi; });
  chosen.order.reserve(kept.size());
  chosen.ranks.reserve(kept.size());
  for (const Kept &k : kept) {
    chosen.order.push_back(k.licence);
    chosen.ranks.push_back(k.rank);
  }
  return chosen;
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

struct Converter::State::Reference {
  uint32_t position;  // of the first licence naming the prior callsign: its text
  uint32_t referrer;  // the licence Prefer puts first
};

// One cross-reference for each prior callsign that no kept licence holds,
// from the licence that Prefer puts first among those naming it, in the
// order in which the kept licences first name them.
std::vector<Converter::State::Reference> Converter::State::CrossReferences(const Chosen &chosen) {
  const std::vector<uint32_t> &order = chosen.order;
  ReasonCounts &skipped = crossRefsSkipped;
  struct Naming {
    uint64_t rank;
    uint32_t position, licence;  // position: in `order`
  };
  std::vector<Naming> namings;
  for (uint32_t position = 0; position < order.size(); ++position) {
    const Licence &licence = licences[order[position]];
    std::string_view prior = PartOf(texts.Text(licence.amateur), 1);
    if (prior.empty()) continue;
    if (!LookupCallsign(prior)) {
      skipped.Add("prior callsign cannot be looked up");
      continue;
    }
    uint64_t rank = CallRank(prior);
    if (rank == chosen.ranks[position]) {
      skipped.Add("prior callsign is the licence's own");
      continue;
    }
    namings.push_back({rank, position, order[position]});
  }
  jovtools::ParallelSort(namings.begin(), namings.end(), [](const Naming &a, const Naming &b) {
    return a.rank != b.rank ? a.rank < b.rank : a.position < b.position;
  });
  // The namings of callsigns that kept licences hold, found walking the two
  // ascending lists side by side, go.
  size_t unheld = 0;
  auto held = chosen.sortedRanks.begin();
  for (const Naming &naming : namings) {
    while (held != chosen.sortedRanks.end() && *held < naming.rank) ++held;
    if (held != chosen.sortedRanks.end() && *held == naming.rank) {
      skipped.Add("prior callsign held by a kept licence");
      continue;
    }
    namings[unheld++] = naming;
  }
  namings.resize(unheld);
  std::vector<Reference> references;
  for (size_t begin = 0; begin < namings.size();) {
    size_t end = begin + 1;
    uint32_t best = namings[begin].licence;
    for (; end < namings.size() && namings[end].rank == namings[begin].rank; ++end)
      if (Prefer(licences[namings[end].licence], licences[best])) best = namings[end].licence;
    if (end - begin > 1)
      skipped.Add("prior callsign also named by another licence", (long)(end - begin - 1));
    references.push_back({namings[begin].position, best});
    begin = end;
  }
  std::sort(references.begin(), references.end(),
            [](const Reference &a, const Reference &b) { return a.position < b.position; });
  return references;
}

// The cross-reference lines, after the record lines.
void Converter::State::EmitCrossReferences(const std::vector<uint32_t> &order,
                                           const std::vector<Reference> &references,
                                           const LineFn &emit) {
  ReasonCounts &skipped = crossRefsSkipped;
  std::string line;
  for (const Reference &reference : references) {
    std::string_view prior = PartOf(texts.Text(licences[order[reference.position]].amateur), 1);
    std::string_view call = texts.Text(licences[reference.referrer].call);
    if (std::max(prior.size(), kCallWidth) + 1 + call.size() > kCrossRefMax) {
      skipped.Add("too long for a cross-reference line");
      continue;
    }
    line.assign(prior).append(",").append(call);
    emit(line);
    ++result.crossReferences;
  }
  skipped.AddTo(result.crossRefsSkipped);
}

Result Converter::Finish(const LineFn &emit) {
  State &s = *state_;
  // Rows are all in: the identifiers are not looked up again.
  s.index.Clear();
  State::Chosen chosen = s.ChooseLicences();
  // Found before the record lines are made, the callsigns' ranks are gone
  // before the lines take their room.
  const std::vector<State::Reference> references = s.CrossReferences(chosen);
  const std::vector<uint32_t> order = std::move(chosen.order);
  chosen = State::Chosen();
  // Each entity chunk is freed once the last kept licence in it has its line.
  for (uint32_t i : order) s.entities.Retain(s.licences[i].entity);
  s.entities.FreeUnretained();
  for (uint32_t i : order) s.EmitRecordLine(s.licences[i], emit);
  s.result.licencesKept = (long)order.size();
  s.EmitCrossReferences(order, references, emit);
  std::deque<Licence>().swap(s.licences);
  s.texts = TextArena();
  return std::move(s.result);
}

}  // namespace fcc
