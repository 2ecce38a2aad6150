// The callbook's file format: what the builder writes and the engine reads.
// jovmkdb, the engine, the test fixtures, the fuzz harnesses and the
// benchmarks take these numbers from here, so that the writer and the reader
// cannot drift apart.
//
// A database is a pair of files. <name>.idx holds a header and then one entry
// per data block: the key of the line at which a search of that block starts,
// cut or padded with NUL bytes to the entry width. <name>.dat holds one text
// line per licensee, sorted by the kind's key.
#ifndef JOVLIB_FORMAT_H
#define JOVLIB_FORMAT_H

namespace jovformat {

// ---------------------------------------------------------------------------
// The index header: decimal numbers as text, each padded with NUL bytes
// within its byte range [begin, end).

constexpr int kHeaderSize = 48;

struct HeaderField {
  int begin, end;
  constexpr int size() const { return end - begin; }
};
// A title for people, or the stamp of stamp.h that ties the index to its
// data file; no number is read from it.
constexpr HeaderField kTitleField = {0, 16};
constexpr HeaderField kBlockSizeField = {16, 24};
constexpr HeaderField kCountField = {24, 32};
constexpr HeaderField kWidthField = {32, kHeaderSize};

constexpr long kBlockSizeMax = 32767;

// ---------------------------------------------------------------------------
// The data lines: fifteen comma-separated fields, numbered from 0.

constexpr int kRecordFields = 15;
enum RecordField : int {
  kCallField = 0,
  kLastNameField = 1,
  kMiddleInitialField = 2,
  kFirstNameField = 3,
  kSuffixField = 4,
  kBirthDateField = 5,
  kEffectiveDateField = 6,
  kExpiryDateField = 7,
  kStreetField = 8,
  kCityField = 9,
  kStateField = 10,
  kZipField = 11,
  kClassField = 12,
  kPriorCallField = 13,
  kPriorClassField = 14,  // only its first character counts
};

// The thirteen fields a record hands out (fields 2 and 4 it does not), in
// their order in the line: X(field number, member of JOV, getter of JOV).
#define JOV_RECORD_FIELDS(X)                  \
  X(kCallField, call, GetCall)                \
  X(kLastNameField, lname, GetLname)          \
  X(kFirstNameField, fname, GetFname)         \
  X(kBirthDateField, dob, GetDOB)             \
  X(kEffectiveDateField, efdate, GetEFdate)   \
  X(kExpiryDateField, expdate, GetEXPdate)    \
  X(kStreetField, street, GetStreet)          \
  X(kCityField, city, GetCity)                \
  X(kStateField, state, GetState)             \
  X(kZipField, zip, GetZIP)                   \
  X(kClassField, opclass, GetOPclass)         \
  X(kPriorCallField, priorcall, GetPriorCall) \
  X(kPriorClassField, priorclass, GetPriorClass)

// A line of at most this many characters is a cross-reference: a callsign, a
// comma and the callsign it refers to. Longer lines are record lines.
constexpr long kCrossRefMax = 14;

// ---------------------------------------------------------------------------
// Keys: what each kind sorts by and its index entries begin with.

// A callsign key: six characters, read from the first six bytes of a line.
constexpr int kCallKeyLength = 6;
// A name key keeps this many characters of the last name and of the first.
constexpr long kNameMax = 16;
// "LAST FIRST": the two names and the blank between them.
constexpr long kNameKeyMax = 2 * kNameMax + 1;
// A state key: the two-letter state, then the city; at most this many count.
constexpr long kStateChars = 2;
constexpr long kStateKeyMax = 12;
// A ZIP key: the first five characters.
constexpr long kZipChars = 5;
// A name count compares the record's LAST,FIRST cut to this many characters.
constexpr long kNameRunMax = 39;

// The narrowest entries the searches can use, by kind (c, n, s, z): narrower
// ones would let an index comparison read into the next entry, or cut two
// different name keys to one entry.
constexpr char kKinds[] = "cnsz";
constexpr long kLeastEntryWidth[4] = {kCallKeyLength, kNameKeyMax, kStateKeyMax, kZipChars};

}  // namespace jovformat

#endif  // JOVLIB_FORMAT_H
