// Texts, dates and ZIP codes as a record line holds them.
#include "clean.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "utf8.h"

namespace fcc {

namespace {

std::string DateText(uint32_t date) {
  if (date == 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", date / 10000, date / 100 % 100, date % 100);
  return text;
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

}  // namespace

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

std::string_view RowAsUtf8(std::string_view row, std::string *buffer) {
  if (IsPlainAscii(row) || jovtext::IsValidUtf8(row.data(), row.size())) return row;
  buffer->clear();
  buffer->reserve(row.size() * 2);
  for (char c : row) jovtext::AppendUtf8(*buffer, jovtext::Windows1252CodePoint((unsigned char)c));
  return *buffer;
}

void DropCutCharacter(std::string &text) {
  size_t start = text.size();
  while (start > 0 && ((unsigned char)text[start - 1] & 0xC0) == 0x80) --start;
  if (start == 0) return;
  --start;
  auto *at = reinterpret_cast<const unsigned char *>(text.data()) + start;
  if (jovtext::Utf8CharacterLength(at, at + (text.size() - start)) == 0) text.resize(start);
}

// ASCII, nearly all of a real file, takes the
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

void AppendZip(std::string &out, std::string_view text) {
  const size_t start = out.size();
  AppendClean(out, text);
  const size_t length = out.size() - start;
  if (length == 9 && std::all_of(out.begin() + (long)start, out.end(), IsDigit))
    out.insert(start + 5, 1, '-');
}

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

}  // namespace fcc
