// Filling the empty fields of an ADIF log's QSO records: name, town, state
// and address from the callbook, entity, zones and continent from the
// country file.
//
//   adiffill::Filler filler(callbook, countries, options);
//   std::string out = filler.Fill(text, summary);
//
// The callbook record is that of the call's home call, as jov::basecall
// gives it (jovcalls::BaseCall),
// or, for a former call, of the call it now refers to; the country answers
// count DXCC entities only, with the record's state deciding a US call's
// entity. Only fields that are absent or empty are filled, unless
// overwrite; an absent field is added just before the record's <EOR>.
// Everything else, damaged records included, is written back as it stands.
#ifndef JOV_TOOLS_ADIF_FILL_H
#define JOV_TOOLS_ADIF_FILL_H

#include <string>
#include <string_view>
#include <vector>

#include "adif.h"
#include "countries.h"
#include "jovlib.h"

namespace adiffill {

enum FillField { kName, kQth, kState, kAddress, kCountry, kDxcc, kCqz, kItuz, kCont, kFillFields };
// The ADIF names, in the order above.
extern const char *const kFieldNames[kFillFields];
constexpr int kFromCallbook = kAddress + 1;  // the first kFromCallbook fields

struct Options {
  bool overwrite = false;
  bool fill[kFillFields] = {true, true, true, true, true, true, true, true, true};
};

struct Summary {
  long records = 0;        // QSO records, damaged ones included
  long filled = 0;         // records with at least one field filled
  long damaged = 0;        // left unchanged because damaged
  long notFound = 0;       // calls in neither the callbook nor the country file
  long notInCallbook = 0;  // calls without a callbook record
  long fields[kFillFields] = {};
};

// The values a call gives, by FillField; empty where it gives none.
using Values = std::string[kFillFields];

class Filler {
 public:
  // callbook: an open callsign database, or null for none.
  Filler(JOV *callbook, const country::Countries &countries, const Options &options)
      : callbook_(callbook), countries_(countries), options_(options) {}

  std::string Fill(std::string_view text, Summary &summary);

  // What the call gives (for the tests and the record's fill); false when
  // neither the callbook nor the country file knows it. inCallbook tells
  // whether it had a record.
  bool ValuesOf(std::string_view call, Values &values, bool &inCallbook);

 private:
  bool FindHomeRecord(const std::string &home);
  void FillRecord(const adif::Log &log, const adif::Record &record, Summary &summary,
                  std::string &out);

  JOV *callbook_;
  const country::Countries &countries_;
  Options options_;
  Values values_;                      // reused from record to record
  std::vector<adif::Change> changes_;  // likewise
};

}  // namespace adiffill

#endif  // JOV_TOOLS_ADIF_FILL_H
