// Reading an ADIF log into positions, and writing a record back with changes
// (see adif.h).
#include "adif.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace adif {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// What one tag is.
enum class Tag { kField, kEor, kEoh, kMalformed, kPastEnd };

struct ParsedTag {
  Tag kind = Tag::kMalformed;
  Field field;
  size_t next = 0;  // where the text after the tag (and its data) begins
};

constexpr size_t kLongestLengthDigits = 9;

// The tag whose '<' is at `at`.
ParsedTag ParseTag(std::string_view text, size_t at) {
  ParsedTag tag;
  const size_t close = text.find('>', at + 1);
  if (close == std::string_view::npos) return tag;
  const std::string_view inside = text.substr(at + 1, close - at - 1);
  tag.next = close + 1;
  if (SameName(inside, "EOR")) {
    tag.kind = Tag::kEor;
    return tag;
  }
  if (SameName(inside, "EOH")) {
    tag.kind = Tag::kEoh;
    return tag;
  }
  const size_t colon = inside.find(':');
  if (colon == 0 || colon == std::string_view::npos) return tag;
  for (size_t i = 0; i < colon; ++i)
    if (IsBlank(inside[i]) || inside[i] == '<') return tag;
  const size_t typeColon = inside.find(':', colon + 1);
  const std::string_view digits = inside.substr(
      colon + 1, (typeColon == std::string_view::npos ? inside.size() : typeColon) - colon - 1);
  if (digits.empty() || digits.size() > kLongestLengthDigits) return tag;
  size_t length = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return tag;
    length = length * 10 + (size_t)(c - '0');
  }
  Field &field = tag.field;
  field.tagStart = at;
  field.nameLength = colon;
  if (typeColon != std::string_view::npos) {
    const std::string_view type = inside.substr(typeColon + 1);
    if (type.empty()) return tag;
    for (char c : type)
      if (IsBlank(c) || c == ':' || c == '<') return tag;
    field.typeStart = at + 1 + typeColon + 1;
    field.typeLength = type.size();
  }
  field.dataStart = close + 1;
  field.dataLength = length;
  if (length > text.size() - field.dataStart) {
    tag.kind = Tag::kPastEnd;
    return tag;
  }
  tag.kind = Tag::kField;
  tag.next = field.dataStart + length;
  return tag;
}

// Just after the first <EOR> (any case) at or after `from`, as text; npos when none.
size_t AfterNextEor(std::string_view text, size_t from) {
  for (size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (at + 5 <= text.size() && SameName(text.substr(at + 1, 4), "EOR>")) return at + 5;
  }
  return std::string_view::npos;
}

// The end of the header: just after its <EOH>, or 0 when the log has none. A
// log whose first byte is '<' has no header; within one, tags that are not
// fields (a '<' of its free text) are passed over.
size_t HeaderEnd(std::string_view text) {
  if (text.empty() || text[0] == '<') return 0;
  size_t at = text.find('<');
  while (at != std::string_view::npos) {
    ParsedTag tag = ParseTag(text, at);
    if (tag.kind == Tag::kEoh) return tag.next;
    const size_t next = tag.kind == Tag::kField ? tag.next : at + 1;
    at = text.find('<', next);
  }
  return 0;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

const Field *Log::Find(const Record &record, std::string_view name) const {
  for (size_t i = record.firstField; i < record.firstField + record.fieldCount; ++i)
    if (fields[i].nameLength == name.size() && SameName(Name(fields[i]), name)) return &fields[i];
  return nullptr;
}

Log Read(std::string_view text) {
  Log log;
  log.text = text;
  log.headerEnd = HeaderEnd(text);
  size_t pos = log.headerEnd;
  while (true) {
    size_t at = text.find('<', pos);
    if (at == std::string_view::npos) break;  // the rest holds no tag: the tail
    Record record;
    record.start = pos;
    record.firstField = log.fields.size();
    while (true) {
      ParsedTag tag = at == std::string_view::npos ? ParsedTag{} : ParseTag(text, at);
      if (at == std::string_view::npos) {
        record.fault = Fault::kNoEor;
      } else if (tag.kind == Tag::kEor) {
        record.eorStart = at;
        record.end = tag.next;
        break;
      } else if (tag.kind == Tag::kField) {
        log.fields.push_back(tag.field);
        at = text.find('<', tag.next);
        continue;
      } else {
        record.fault = tag.kind == Tag::kPastEnd ? Fault::kPastEnd : Fault::kMalformedTag;
      }
      // Damaged: the record runs to its next <EOR>, or to the end.
      const size_t after =
          at == std::string_view::npos ? std::string_view::npos : AfterNextEor(text, at + 1);
      record.end = after == std::string_view::npos ? text.size() : after;
      record.eorStart = record.end;
      log.fields.resize(record.firstField);
      break;
    }
    record.fieldCount = log.fields.size() - record.firstField;
    log.records.push_back(record);
    pos = record.end;
  }
  log.tailStart = pos;
  return log;
}

void WriteRecord(const Log &log, const Record &record, std::vector<Change> &changes,
                 std::string &out) {
  const std::string_view text = log.text;
  if (record.damaged() || changes.empty()) {
    out.append(text.data() + record.start, record.end - record.start);
    return;
  }
  // Replacements in the order of their fields, then the added ones.
  std::stable_sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) {
    const size_t ka = a.field < 0 ? (size_t)-1 : (size_t)a.field;
    const size_t kb = b.field < 0 ? (size_t)-1 : (size_t)b.field;
    return ka < kb;
  });
  char digits[24];
  size_t pos = record.start;
  for (const Change &change : changes) {
    const int n = std::snprintf(digits, sizeof digits, "%zu", change.value.size());
    if (change.field >= 0) {
      const Field &field = log.fields[(size_t)change.field];
      out.append(text.data() + pos, field.tagStart + 1 + field.nameLength - pos);
      out += ':';
      out.append(digits, (size_t)n);
      if (field.typeLength) {
        out += ':';
        out.append(text.data() + field.typeStart, field.typeLength);
      }
      out += '>';
      out.append(change.value.data(), change.value.size());
      pos = field.dataStart + field.dataLength;
    } else {
      out.append(text.data() + pos, record.eorStart - pos);
      pos = record.eorStart;
      out += '<';
      out.append(change.name.data(), change.name.size());
      out += ':';
      out.append(digits, (size_t)n);
      out += '>';
      out.append(change.value.data(), change.value.size());
      out += ' ';
    }
  }
  out.append(text.data() + pos, record.end - pos);
}

}  // namespace adif
