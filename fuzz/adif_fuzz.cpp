// Fuzz target for the ADIF reader and writer: one input is a log.
//
// The log is read; written back without changes it must be the input byte
// for byte, its records tiling the text after the header. Each whole record
// is then written with every field replaced and a field added, and read
// again on its own: one whole record, its fields in place with the new
// values. A broken promise aborts with a message, which libFuzzer reports as
// a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adif.h"

namespace {

[[noreturn]] void Broken(const char *what) {
  std::fprintf(stderr, "adif_fuzz: %s\n", what);
  std::abort();
}

void CheckChangedRecord(const adif::Log &log, const adif::Record &record) {
  std::vector<adif::Change> changes;
  std::vector<std::string> values;
  values.reserve(record.fieldCount);
  for (size_t i = 0; i < record.fieldCount; ++i)
    values.push_back(std::string(i % 3, '<') + "v" + std::to_string(i));
  for (size_t i = 0; i < record.fieldCount; ++i)
    changes.push_back({(long)(record.firstField + i), "", values[i]});
  changes.push_back({-1, "ADDED", "<EOR>"});
  std::string out;
  adif::WriteRecord(log, record, changes, out);
  const adif::Log again = adif::Read(out);
  if (again.records.size() != 1 || again.records[0].damaged())
    Broken("a changed record does not read back as one whole record");
  const adif::Record &back = again.records[0];
  if (back.fieldCount != record.fieldCount + 1) Broken("a changed record lost or gained fields");
  for (size_t i = 0; i < record.fieldCount; ++i) {
    const adif::Field &before = log.fields[record.firstField + i];
    const adif::Field &after = again.fields[back.firstField + i];
    if (again.Name(after) != log.Name(before)) Broken("a changed field lost its name");
    if (again.Data(after) != values[i]) Broken("a changed field does not hold its new value");
    if (again.text.substr(after.typeStart, after.typeLength) !=
        log.text.substr(before.typeStart, before.typeLength))
      Broken("a changed field lost its type indicator");
  }
  const adif::Field &added = again.fields[back.firstField + record.fieldCount];
  if (again.Name(added) != "ADDED" || again.Data(added) != "<EOR>")
    Broken("the added field is not the last, with its value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const adif::Log log = adif::Read(text);
  std::string out(text, 0, log.headerEnd);
  size_t pos = log.headerEnd;
  std::vector<adif::Change> none;
  for (const adif::Record &record : log.records) {
    if (record.start != pos || record.end <= record.start || record.end > size)
      Broken("the records do not tile the text");
    if (!record.damaged()) {
      if (record.eorStart + 5 != record.end) Broken("a whole record does not end with <EOR>");
      CheckChangedRecord(log, record);
    }
    adif::WriteRecord(log, record, none, out);
    pos = record.end;
  }
  if (log.tailStart != pos) Broken("the tail does not follow the last record");
  if (log.text.substr(log.tailStart).find('<') != std::string::npos) Broken("a tag in the tail");
  out.append(text, log.tailStart, std::string::npos);
  if (out != text) Broken("the log written back differs from the input");
  return 0;
}
