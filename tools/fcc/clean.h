// The cleaning of the FCC's texts, dates and ZIP codes into the forms a
// record line holds.
#ifndef JOV_TOOLS_FCC_CLEAN_H
#define JOV_TOOLS_FCC_CLEAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fcc {

// The ASCII classes the FCC's fields are checked by.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Text as a record field holds it: upper case, a comma or control character
// made a blank, blanks trimmed and runs of them made one.
std::string CleanText(std::string_view text);
// The same, appended to `out`.
void AppendClean(std::string &out, std::string_view text);

// Digits of a ZIP code as 12345 or 12345-6789; other texts cleaned as they are.
std::string ZipText(std::string_view text);
void AppendZip(std::string &out, std::string_view text);

// "mm/dd/yyyy" as "yyyy-mm-dd"; empty stays empty. False for anything else.
bool IsoDate(std::string_view text, std::string *out);
// yyyymmdd of "mm/dd/yyyy" (0 for an empty text), or false.
bool DateNumber(std::string_view text, uint32_t *out);
// yyyymmdd as the characters of yyyy-mm-dd into out (16 bytes); their
// number, 0 for no date.
size_t FormatDate(uint32_t date, char *out);

// The row as UTF-8: as it is when it is valid UTF-8, else read as
// Windows-1252 (the code page of older FCC files) into `buffer`.
std::string_view RowAsUtf8(std::string_view row, std::string *buffer);

// Shortens a text cut at a byte count to its last whole character.
void DropCutCharacter(std::string &text);

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_CLEAN_H
