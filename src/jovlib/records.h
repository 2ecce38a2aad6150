// The current record: the line in `record` and its fields.
//
// Invariant: whenever a new line lands in `record`, the field pointers are
// first pointed back at the empty text. A split record therefore always has
// `call == record`, which is how ReadRec knows not to split it again.
#ifndef JOVLIB_RECORDS_H
#define JOVLIB_RECORDS_H

#include <cstddef>

#include "jovlib.h"

namespace jovrecords {

// Points every field at the empty text: no record is current.
void ClearFields(JOV &db);

// How a line taken as the current record is left: whole, for ReadRec to
// split later, or split at once.
enum class Split { kLater, kNow };

// Takes the text [text, text + length) as the current record, cut to fit,
// and splits it at once when asked and db.found is 1.
void SetCurrentLine(JOV &db, const char *text, size_t length, Split split);

}  // namespace jovrecords

#endif  // JOVLIB_RECORDS_H
