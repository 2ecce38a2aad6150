// The database builder: record lines checked as the engine reads them, the
// four sort orders, the data files, the index entries and the header, handed
// to the output folder's staged files (output.h).
#include "dbbuild.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "call_list_file.h"
#include "call_list_format.h"
#include "callsign_key.h"
#include "cores.h"
#include "jovlib.h"
#include "output.h"
#include "parallel_sort.h"
#include "stamp.h"
#include "text.h"

namespace jovbuild {

int KindIndex(char kind) { return (int)(std::strchr(kKinds, kind) - kKinds); }

const char kBlockSizeError[] = "-b: block size must be a number from 1 to 32767";

bool ParseBlockSize(const char *text, long *out) {
  char *end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kBlockSizeMax) return false;
  *out = value;
  return true;
}

namespace {

const size_t kCallWidth = jovformat::kCallKeyLength;  // a line's callsign key is read from 6 bytes
const size_t kNameMax = jovformat::kNameMax;          // the name search cuts each name to this
// The entry count must end before the width field at byte 32: seven digits.
const long kCountMax = 9999999;
// An item's place in callsign order, and its mark of a long key.
const uint32_t kLong = 0x80000000u, kPlace = 0x7fffffffu;

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Orders. Text keys are compared as the searches compare them: ASCII letters
// folded to lower case, bytes unsigned, a shorter text before its extensions.

// Field `field` of a line, without its comma; empty when the line has fewer.
std::string_view FieldOf(std::string_view line, int field) {
  const char *eol = line.data() + line.size();
  const char *start = jovtext::FieldStart(line.data(), eol, field);
  if (!start) return {};
  const char *end = static_cast<const char *>(std::memchr(start, ',', (size_t)(eol - start)));
  return std::string_view(start, (size_t)((end ? end : eol) - start));
}

// The key of a line in the form its kind's index entries take: the callsign
// key; the last name and, when there is one, a blank and the first name, each
// cut to the length the name search keeps; the state directly followed by the
// city; the ZIP code.
void EntryKeyOf(char kind, std::string_view line, std::string *key) {
  key->clear();
  switch (kind) {
    case 'c':
      key->assign(Composite(std::string(line.substr(0, kCallWidth)).c_str()));
      return;
    case 'n': {
      static_assert(jovformat::kFirstNameField == jovformat::kLastNameField + 2, "LAST,x,FIRST");
      std::string_view last = FieldOf(line, jovformat::kLastNameField);
      key->append(last.substr(0, kNameMax));
      // The first name two fields on, found from the last name's end.
      std::string_view rest;
      if (last.data()) rest = line.substr((size_t)(last.data() - line.data()) + last.size());
      std::string_view first = rest.empty() ? rest : FieldOf(rest, 2).substr(0, kNameMax);
      if (!first.empty()) key->append(" ").append(first);
      return;
    }
    case 's': {
      static_assert(jovformat::kStateField == jovformat::kCityField + 1, "CITY,STATE");
      std::string_view city = FieldOf(line, jovformat::kCityField);
      std::string_view state;
      if (city.data()) {
        std::string_view rest = line.substr((size_t)(city.data() - line.data()) + city.size());
        state = FieldOf(rest, 1);
      }
      key->append(state).append(city);
      return;
    }
    default:
      key->append(FieldOf(line, jovformat::kZipField));
  }
}

void FoldedKeyOf(char kind, std::string_view line, std::string *key) {
  EntryKeyOf(kind, line, key);
  for (char &c : *key) c = (char)jovtext::Fold((unsigned char)c);
}

// The rank of a line's callsign key, as the callsign search ranks lines.
uint64_t LineRank(std::string_view text) {
  return jovcallkey::HeadRank(jovcallkey::SixBytes(text.data()));
}

// The lines in callsign key order; fails on two callsigns with one key.
std::vector<uint32_t> CallsignOrder(const std::string &source, const LineStore &lines) {
  std::vector<std::pair<uint64_t, uint32_t>> ranked(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ranked[i] = {LineRank(lines.Text(i)), (uint32_t)i};
  jovtools::ParallelSort(ranked.begin(), ranked.end());
  std::vector<uint32_t> sorted(ranked.size());
  for (size_t i = 0; i < ranked.size(); ++i) {
    sorted[i] = ranked[i].second;
    if (i == 0 || ranked[i - 1].first != ranked[i].first) continue;
    // Both lines have one key: the earlier is named as the first.
    uint32_t first = ranked[i - 1].second, second = ranked[i].second;
    Fail(InputError(source, (long)second + 1,
                    "callsign \"" + lines.Call(second) + "\" has the same key as callsign \"" +
                        lines.Call(first) + "\" on line " + std::to_string(first + 1) +
                        " (a key ignores letter case and keeps at most three suffix characters)"));
  }
  return sorted;
}

// Each line's place in callsign order.
std::vector<uint32_t> PlacesOf(const std::vector<uint32_t> &callOrder) {
  std::vector<uint32_t> places(callOrder.size());
  for (size_t k = 0; k < callOrder.size(); ++k) places[callOrder[k]] = (uint32_t)k;
  return places;
}

// The record lines in the order of a name, state or ZIP database: by the
// folded entry key, ties in callsign order. Sorted first by the key's first
// sixteen bytes, then, within each run of one such prefix, by the whole key.
// The keys are read in the order the lines are stored, which the memory
// reads ahead of; read in callsign order, each line would be a wait.
std::vector<uint32_t> KeyOrder(char kind, const LineStore &lines,
                               const std::vector<uint32_t> &callOrder,
                               const std::vector<uint32_t> &callPlaces) {
  // A line stands by its key's first 16 bytes and its place in callsign
  // order: 20 bytes an item, a national file's million lines in 22 MB. Only
  // a run of one prefix that holds a longer key is sorted again by the whole
  // keys; most keys fit.
#pragma pack(push, 4)
  struct Item {
    uint64_t high, low;
    uint32_t call;  // the line's place in callOrder; the top bit: a key over 16 bytes
    bool SamePrefix(const Item &o) const { return high == o.high && low == o.low; }
    bool operator<(const Item &o) const {
      if (high != o.high) return high < o.high;
      if (low != o.low) return low < o.low;
      return (call & kPlace) < (o.call & kPlace);
    }
  };
#pragma pack(pop)
  size_t records = 0;
  for (size_t i = 0; i < lines.size(); ++i) records += !lines.CrossRef(i);
  std::vector<Item> items;
  items.reserve(records);
  std::string key;
  auto bytes = [&](size_t from) {
    uint64_t word = 0;
    for (size_t b = from; b < from + 8; ++b)
      word = word << 8 | (b < key.size() ? (unsigned char)key[b] : 0);
    return word;
  };
  // The bytes past the 16 of each longer key, back to back, each after its
  // length in two bytes; where each begins, by line. Lines are at most 511
  // bytes long.
  std::string rests;
  std::vector<uint32_t> restAt(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.CrossRef(i)) continue;
    FoldedKeyOf(kind, lines.Text(i), &key);
    const bool longKey = key.size() > 16;
    items.push_back({bytes(0), bytes(8), callPlaces[i] | (longKey ? kLong : 0)});
    if (!longKey) continue;
    restAt[i] = (uint32_t)rests.size();
    const size_t length = key.size() - 16;
    rests += (char)(length & 0xff);
    rests += (char)(length >> 8);
    rests.append(key, 16, std::string::npos);
  }
  auto restOf = [&](uint32_t line) {
    const char *at = rests.data() + restAt[line];
    return std::string_view(at + 2,
                            (size_t)(unsigned char)at[0] | (size_t)(unsigned char)at[1] << 8);
  };
  std::sort(items.begin(), items.end());
  std::vector<uint32_t> sorted(items.size());
  struct Rest {
    std::string_view rest;  // of the key, past the run's common 16 bytes
    uint32_t place;
  };
  std::vector<Rest> run;
  for (size_t begin = 0; begin < items.size();) {
    size_t end = begin + 1;
    bool anyLong = (items[begin].call & kLong) != 0;
    for (; end < items.size() && items[end].SamePrefix(items[begin]); ++end)
      anyLong |= (items[end].call & kLong) != 0;
    if (anyLong && end - begin > 1) {
      // Every key of the run is 16 bytes long or longer: a shorter one would
      // end in a NUL within the prefix, which no key holds. A key of exactly
      // 16 has nothing past them.
      run.clear();
      for (size_t i = begin; i < end; ++i) {
        const uint32_t place = items[i].call & kPlace;
        run.push_back(
            {items[i].call & kLong ? restOf(callOrder[place]) : std::string_view(), place});
      }
      // By the whole key, then callsign order.
      std::sort(run.begin(), run.end(), [](const Rest &a, const Rest &b) {
        const int byKey = a.rest.compare(b.rest);
        return byKey != 0 ? byKey < 0 : a.place < b.place;
      });
      for (size_t i = begin; i < end; ++i) items[i].call = run[i - begin].place;
    }
    for (size_t i = begin; i < end; ++i) sorted[i] = callOrder[items[i].call & kPlace];
    begin = end;
  }
  return sorted;
}

// ---------------------------------------------------------------------------
// The files.

// The bytes of the data file in `order`: each line followed by its newline.
// A line may begin exactly at a block's start: the scans of the block before
// examine a line that begins blockSize bytes into their window.
uint64_t DataSize(const LineStore &lines, const std::vector<uint32_t> &order) {
  uint64_t size = 0;
  for (uint32_t i : order) size += lines.Bytes(i).size();
  return size;
}

// The first and the last min(blockSize, size) bytes of the data file, for
// its stamp.
jovstamp::Stamp StampOf(const LineStore &lines, const std::vector<uint32_t> &order, uint64_t size,
                        long blockSize) {
  const size_t end = jovstamp::EndBlockLength(size, blockSize);
  std::string first, last;
  for (size_t k = 0; k < order.size() && first.size() < end; ++k) first += lines.Bytes(order[k]);
  for (size_t k = order.size(); k > 0 && last.size() < end; --k)
    last.insert(0, lines.Bytes(order[k - 1]));
  jovstamp::Checksum sum;
  sum.Add(first.data(), end);
  sum.Add(last.data() + last.size() - end, end);
  return {(uint32_t)size, sum.Value()};
}

// Writes the data file and gathers one index entry per block: the key of the
// line at which a search of that block starts scanning (block 0: the first
// line; a later block: the line after the first newline at or after its
// start), cut or padded with NUL bytes to the width. Trailing blocks in which
// no line starts that way get no entry.
std::string WriteData(char kind, const LineStore &lines, const std::vector<uint32_t> &order,
                      size_t blockSize, size_t width, Writer &dat) {
  std::string entries, key;
  auto addEntries = [&](std::string_view line, uint64_t count) {
    if (count == 0) return;
    EntryKeyOf(kind, line, &key);
    key.resize(width, '\0');
    for (uint64_t n = 0; n < count; ++n) entries += key;
  };
  uint64_t offset = 0, pending = 1;  // block 0 takes the first line
  for (uint32_t i : order) {
    std::string_view bytes = lines.Bytes(i);
    addEntries(lines.Text(i), pending);
    dat.Append(bytes.data(), bytes.size());
    // The block starts within this line, its newline included, take the next.
    const uint64_t newline = offset + bytes.size() - 1;
    pending = newline / blockSize - (offset == 0 ? 0 : (offset - 1) / blockSize);
    offset += bytes.size();
  }
  return entries;
}

// The header: the stamp that ties the index to its data file in the 16 bytes
// the engine reads no number from, then block size, entry count and entry
// width as decimal text, NUL-padded within their fields (bytes 16, 24 and 32
// to 47).
std::string Header(const jovstamp::Stamp &stamp, long blockSize, long count, long width) {
  std::string header(jovformat::kHeaderSize, '\0');
  auto put = [&](jovformat::HeaderField field, const std::string &text) {
    header.replace((size_t)field.begin, text.size(), text);
  };
  jovstamp::Write(stamp, &header[0]);
  put(jovformat::kBlockSizeField, std::to_string(blockSize));
  put(jovformat::kCountField, std::to_string(count));
  put(jovformat::kWidthField, std::to_string(width));
  return header;
}

// One kind's pair: its order, the size checks, the data file and the index.
void BuildKind(const BuildOptions &options, const std::string &source, char kind,
               const LineStore &lines, const std::vector<uint32_t> &callOrder,
               const std::vector<uint32_t> &callPlaces, StagedFiles &staged, size_t idxFile,
               size_t datFile) {
  std::vector<uint32_t> order =
      kind == 'c' ? callOrder : KeyOrder(kind, lines, callOrder, callPlaces);
  const uint64_t size = DataSize(lines, order);
  if (size > (uint64_t)INT32_MAX)
    Fail(source + ": the " + std::string(1, kind) + " data file would be " + std::to_string(size) +
         " bytes; the engine reads at most " + std::to_string(INT32_MAX));
  const size_t blockSize = (size_t)options.blockSize;
  const size_t width = (size_t)options.width[KindIndex(kind)];
  size_t blocks = (size_t)((size + blockSize - 1) / blockSize);
  if (blocks > (size_t)kCountMax || blocks * width > (size_t)INT32_MAX - jovformat::kHeaderSize)
    Fail(source + ": " + std::to_string(blocks) + " blocks of " + std::to_string(blockSize) +
         " bytes are too many for one index; use a larger block size");
  std::string entries;
  staged.Fill(datFile,
              [&](Writer &dat) { entries = WriteData(kind, lines, order, blockSize, width, dat); });
  const long count = (long)(entries.size() / width);
  const jovstamp::Stamp stamp = StampOf(lines, order, size, options.blockSize);
  std::vector<uint32_t>().swap(order);
  staged.Fill(idxFile, [&](Writer &idx) {
    std::string header = Header(stamp, options.blockSize, count, (long)width);
    idx.Append(header.data(), header.size());
    idx.Append(entries.data(), entries.size());
  });
}

// The callsign of every record line, blanks trimmed, for the call list.
std::vector<std::string> RecordCalls(const LineStore &lines) {
  std::vector<std::string> calls;
  calls.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines.CrossRef(i)) continue;
    const std::string call = lines.Call(i);
    size_t first = call.find_first_not_of(' ');
    size_t last = call.find_last_not_of(' ');
    if (first != std::string::npos) calls.push_back(call.substr(first, last - first + 1));
  }
  return calls;
}

}  // namespace

void WriteDatabases(const BuildOptions &options, LineStore &lines, const std::string &source) {
  if (lines.size() == 0) Fail(InputError(source, 1, "the file is empty"));
  bool anyRecord = false;
  for (size_t i = 0; i < lines.size() && !anyRecord; ++i) anyRecord = !lines.CrossRef(i);
  if (!anyRecord)
    Fail(InputError(source, (long)lines.size(),
                    "the file holds no record line, only cross-reference lines"));
  const std::vector<uint32_t> callOrder = CallsignOrder(source, lines);
  const std::vector<uint32_t> callPlaces = PlacesOf(callOrder);

  // Each index goes into place before its data file: a reader that comes
  // between the two finds the new index's stamp unfitting and opens nothing,
  // even where the index there before had no stamp.
  StagedFiles staged(options.dir);
  std::string kinds;
  for (char kind : std::string(kKinds))
    if (options.kinds.find(kind) != std::string::npos) kinds += kind;
  std::vector<std::pair<size_t, size_t>> files;
  for (char kind : kinds) {
    size_t idx = staged.Reserve(options.base + kind + ".idx");
    files.emplace_back(idx, staged.Reserve(options.base + kind + ".dat"));
  }
  // The call list goes in last, beside the callsign database.
  const bool callList = options.kinds.find('c') != std::string::npos;
  const size_t callListFile = callList ? staged.Reserve(options.base + jovcalls::kFileSuffix) : 0;

  // The kinds side by side, each failure kept for its kind: the first kind's
  // is the one reported, as when they are built one after the other.
  auto buildKind = [&](int k) {
    BuildKind(options, source, kinds[(size_t)k], lines, callOrder, callPlaces, staged,
              files[(size_t)k].first, files[(size_t)k].second);
  };
  jovtools::SideBySide((int)kinds.size(), buildKind,
                       options.threads > 0 ? options.threads : jovtools::UsableCores());
  // After the kinds, from the callsigns alone: the list's own sorting then
  // never adds to the lines and the kinds' orders at the peak.
  std::vector<std::string> calls;
  if (callList) calls = RecordCalls(lines);
  lines.Release();
  if (callList) {
    std::string image = CallListFile(source, std::move(calls));
    staged.Fill(callListFile, [&](Writer &out) { out.Append(image.data(), image.size()); });
  }
  staged.Commit();
}

}  // namespace jovbuild
