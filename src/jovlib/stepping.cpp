// Sequential reading: the record lines after the current one, in file order.
#include "format.h"
#include "jovlib.h"
#include "records.h"
#include "window.h"

int JOV::nextrec() {
  if (!dataBlock) return 0;
  for (;;) {
    if (jovwindow::RefillWhenDue(*this) != jovwindow::Refill::kFilled) return 0;
    if (jovwindow::TakeNextLine(*this) > jovformat::kCrossRefMax) return 1;
  }
}

int JOV::NextRecord() {
  if (!nextrec()) {
    found = 0;
    jovrecords::ClearFields(*this);
    return 0;
  }
  return ReadRec();
}
