// ADIF logs (.adi): the header, then records of fields <NAME:LENGTH[:TYPE]>DATA,
// each record ended by <EOR>. The reader keeps every byte where it lies: a
// log is its text and the positions of what was found in it, so that writing
// it back with changes to a few fields leaves all else byte for byte (text
// between fields, line ends, field order, unknown fields, type indicators).
//
//   adif::Log log = adif::Read(text);
//   for (const adif::Record &record : log.records) {
//     const adif::Field *call = log.Find(record, "CALL");
//     ...
//     adif::WriteRecord(log, record, changes, out);
//   }
//
// Tags are case-insensitive and lengths count bytes. A record with a fault (a
// field whose length runs past the end of the text, a malformed tag, no
// <EOR> before the end) is kept whole, from its start to its next <EOR> or
// the end, marked damaged: it is to be written back as it stands.
#ifndef JOV_ADIF_ADIF_H
#define JOV_ADIF_ADIF_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace adif {

struct Field {
  size_t tagStart = 0;    // the '<' of its tag
  size_t nameLength = 0;  // the name follows the '<'
  size_t typeStart = 0;   // the type indicator, typeLength bytes; none when 0
  size_t typeLength = 0;
  size_t dataStart = 0;  // just after the tag's '>'
  size_t dataLength = 0;
};

enum class Fault { kNone, kPastEnd, kMalformedTag, kNoEor };

struct Record {
  size_t start = 0;       // where the text after the previous record begins
  size_t end = 0;         // just after its <EOR>, or the end of the text
  size_t eorStart = 0;    // the '<' of its <EOR> (end when damaged without one)
  size_t firstField = 0;  // its fields are Log::fields[firstField, firstField + fieldCount)
  size_t fieldCount = 0;
  Fault fault = Fault::kNone;
  bool damaged() const { return fault != Fault::kNone; }
};

struct Log {
  std::string_view text;
  size_t headerEnd = 0;  // the header and its <EOH>: text[0, headerEnd); 0 without one
  std::vector<Field> fields;
  std::vector<Record> records;
  size_t tailStart = 0;  // text after the last record that holds no tag

  std::string_view Name(const Field &field) const {
    return text.substr(field.tagStart + 1, field.nameLength);
  }
  std::string_view Data(const Field &field) const {
    return text.substr(field.dataStart, field.dataLength);
  }
  // The record's first field of that name (any case), or null. Not for damaged records.
  const Field *Find(const Record &record, std::string_view name) const;
};

// text must outlive the log.
Log Read(std::string_view text);

// A new value for a field of a record: field is an index into Log::fields
// (that field's value is replaced, its tag keeping the name as written and
// its type indicator), or -1 to add the field just before the <EOR>.
struct Change {
  long field = -1;
  std::string_view name;  // for an added field
  std::string_view value;
};

// Appends the record to out with the changes made (given in any order, left
// sorted by place); each added field is followed by one blank. A damaged
// record, or one without changes, as it stands.
void WriteRecord(const Log &log, const Record &record, std::vector<Change> &changes,
                 std::string &out);

// Whether a and b are the same name, letter case aside.
bool SameName(std::string_view a, std::string_view b);

}  // namespace adif

#endif  // JOV_ADIF_ADIF_H
