// The frame that all four searches run: the index scan picks an entry, the
// window is filled at a block chosen from it, and the lines are judged from
// there on until one decides. What differs is held by one small policy per
// kind (callsign_search.cpp; field_searches.cpp for name, state and ZIP):
//  - Refused(): whether the key can match no line, so nothing is read;
//  - StartBlock(db): where reading starts, from the index scan;
//  - kMarksSkippedLine: whether the line skipped at the window's start is
//    taken as the one last delimited, as sequential reading takes it;
//  - NextLine(db): how the cursor comes to the next line, and its end
//    (nullptr: no line left to judge);
//  - Judged(line, eol) and Judge(line, eol): which lines are judged, and how;
//  - Take(db, eol, split): how a match is taken, and what is left behind
//    (LeaveBehind()).
#ifndef JOVLIB_SEARCH_FRAME_H
#define JOVLIB_SEARCH_FRAME_H

#include "jovlib.h"
#include "records.h"
#include "window.h"

namespace jovsearch {

// What a line tells the search: pass on, it matches, or no later line can.
enum class Verdict { kPass, kMatch, kStop };

// The lines from the block the policy picks, judged until one decides: what
// Take gives for a match, else 0.
template <class Policy>
int FindFirst(JOV &db, Policy &policy, jovrecords::Split split) {
  char *skipped;
  const long block = policy.StartBlock(db);
  if (!jovwindow::FillAtBlock(db, block, &skipped)) return 0;
  if (Policy::kMarksSkippedLine) jovwindow::MarkSkippedLine(db, skipped);

  while (char *eol = policy.NextLine(db)) {
    if (policy.Judged(db.recPtr, eol)) {
      const Verdict verdict = policy.Judge(db.recPtr, eol);
      if (verdict == Verdict::kMatch) return policy.Take(db, eol, split);
      if (verdict == Verdict::kStop) return 0;
    }
    jovwindow::StepPast(db, eol);
  }
  return 0;
}

// A whole search: found and the index cursor start over, and the lines are
// read only on a valid object, for a key the policy does not refuse.
template <class Policy>
int Find(JOV &db, Policy &&policy, jovrecords::Split split) {
  db.found = 0;
  db.idxPtr = db.idxData;
  if (!db.valid || policy.Refused()) return 0;
  const int result = FindFirst(db, policy, split);
  policy.LeaveBehind();
  return result;
}

}  // namespace jovsearch

#endif  // JOVLIB_SEARCH_FRAME_H
