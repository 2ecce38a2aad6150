// UTF-8 text as the callbook files hold it: the check for valid characters,
// the Windows-1252 reading of text that is not UTF-8, and the upper-casing of
// Latin letters. Shared by the binding (what scripts get) and the FCC
// importer (what it writes).
#ifndef JOV_TEXT_UTF8_H
#define JOV_TEXT_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace jovtext {

// The length (1 to 4) of the valid UTF-8 character that begins at `at`, or 0
// when the bytes there are not one (RFC 3629: no overlong form, no
// surrogate, nothing above U+10FFFF; and no NUL).
int Utf8CharacterLength(const unsigned char *at, const unsigned char *end);

// Whether every byte of the text belongs to a valid UTF-8 character.
bool IsValidUtf8(const char *text, size_t length);

// The code point of the valid character of `length` bytes at `at`.
uint32_t CodePointOf(const unsigned char *at, int length);

void AppendUtf8(std::string &out, uint32_t point);

// The character a Windows-1252 byte stands for; the five bytes the code page
// leaves unassigned stand for the control characters of their values.
uint32_t Windows1252CodePoint(unsigned char byte);

// The capital of a small Latin letter (ASCII, Latin-1 and Latin Extended-A),
// or the code point itself. A letter without a one-letter capital (sharp s)
// stays as it is.
uint32_t LatinUpper(uint32_t point);

}  // namespace jovtext

#endif  // JOV_TEXT_UTF8_H
